/*
 * Computes a SHA-256 digest in one call, with no state kept between calls. The whole 64-byte
 * blocks are compressed straight from the caller's bytes, then a padded copy of the rest, and the
 * eight state words are written out as the digest. Both passes go through one dispatcher, which
 * picks the processor's SHA instructions or the plain rounds. The two ways take and leave the
 * state in the same a to h order, so they are interchangeable. The choice is checked against the
 * processor before the first block, since running the instructions where they are lacking would
 * crash the program.
 */
#include "platform/sha256.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
// Set just for GCC and Clang on x86-64, whose cpuid.h and target attribute the code below uses;
// other builds have the plain rounds alone.
#define MH_SHA_EXTENSIONS 1
#endif

namespace platform {

namespace {

// One constant per round. The SHA instructions' loop loads them four at a time, so they must stay
// contiguous and in round order.
constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<uint32_t, 8> kStart = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must be from 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
constexpr uint32_t rotr(uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

// The bytes are widened before the shift, because a plain uint8_t becomes a signed int, which a
// byte of 0x80 or more shifted by 24 would overflow. 61 62 63 80 gives 0x61626380.
uint32_t bigEndianAt(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Mixes one block of exactly 64 readable bytes into state, in place. Additions wrap modulo 2^32,
// as the algorithm wants, so the words must stay unsigned.
void compress(std::array<uint32_t, 8>& state, const uint8_t* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = bigEndianAt(block + 4 * i);
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                        kRound[static_cast<size_t>(i)] + w[i];
    const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The state from before the block is added back in, so the next block builds on both.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

#ifdef MH_SHA_EXTENSIONS
// The same blocks by the processor's SHA instructions, where it has them: at 50,000 face ids of
// 60 bytes the plain rounds above took 28 ms, three times OpenSSL's. The state is held as the
// instructions take it, ABEF and CDGH; each step makes four words of the schedule and four
// rounds.
__attribute__((target("sha,sse4.1"))) void compressWithShaExtensions(std::array<uint32_t, 8>& state,
                                                                     const uint8_t* data,
                                                                     size_t blocks) {
  // Reverses the bytes within each 32-bit word, since the message is big-endian and the processor
  // little-endian.
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // The names list the words from the highest lane to the lowest: loading a, b, c, d from memory
  // gives dcba. These two shuffles and the two merges after them regroup the words into abef and
  // cdgh.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[4];
    for (int i = 0; i < 16; ++i) {
      // w is a ring of the last 16 schedule words, and each step overwrites the oldest four. Step
      // 5 replaces words 4 to 7 in w[1] with words 20 to 23.
      __m128i& words = w[i % 4];
      if (i < 4) {
        words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)),
                                 swap);
      } else {
        // words holds w[i-16..i-13]; the others w[i-12..], w[i-8..] and w[i-4..i-1].
        const __m128i& w12 = w[(i + 1) % 4];
        const __m128i& w8 = w[(i + 2) % 4];
        const __m128i& w4 = w[(i + 3) % 4];
        words = _mm_sha256msg2_epu32(
            _mm_add_epi32(_mm_sha256msg1_epu32(words, w12), _mm_alignr_epi8(w4, w8, 4)), w4);
      }
      const __m128i sum = _mm_add_epi32(
          words,
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * static_cast<size_t>(i)])));
      // Each call does two rounds with the two low words of sum and returns the new ABEF, while
      // the old ABEF becomes the new CDGH. The roles therefore swap after the first call and are
      // back in place after the second, for which 0x0E moves the two high words down.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sum);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(sum, 0x0E));
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  // Undoes the regrouping, so state leaves in a to h order.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

// The processor's own answer (cpuid): SHA in leaf 7's EBX bit 29, SSSE3 and SSE4.1 in leaf 1's
// ECX bits 9 and 19. Not every compiler's __builtin_cpu_supports knows "sha".
bool haveShaExtensions() {
  static const bool have = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    // The byte shuffle and the align come from SSSE3, the blend from SSE4.1, so the SHA bit alone
    // is not enough.
    const bool sse = (c & (1u << 9)) && (c & (1u << 19));
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return sse && (b & (1u << 29));
  }();
  return have;
}
#endif

void compressAll(std::array<uint32_t, 8>& state, const uint8_t* data, size_t blocks,
                 bool extensions) {
#ifdef MH_SHA_EXTENSIONS
  if (extensions) return compressWithShaExtensions(state, data, blocks);
#else
  (void)extensions;
#endif
  for (; blocks > 0; --blocks, data += 64) compress(state, data);
}

}  // namespace

bool ShaExtensionsUsable() {
#ifdef MH_SHA_EXTENSIONS
  return haveShaExtensions();
#else
  return false;
#endif
}

Sha256Digest PortableSha256(std::string_view bytes) {
#ifdef MH_SHA_EXTENSIONS
  return PortableSha256(bytes, haveShaExtensions());
#else
  return PortableSha256(bytes, false);
#endif
}

Sha256Digest PortableSha256(std::string_view bytes, bool extensions) {
  // Asking for the instructions where they are lacking falls back to the plain rounds.
  extensions = extensions && ShaExtensionsUsable();
  std::array<uint32_t, 8> state = kStart;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t left = bytes.size();
  compressAll(state, data, left / 64, extensions);
  data += left / 64 * 64;
  left %= 64;
  // The last bytes, the 0x80 that ends the message and its length in bits, in one block or two.
  uint8_t tail[128] = {};
  // An empty view may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (left > 0) std::memcpy(tail, data, left);
  tail[left] = 0x80;
  // The marker takes 1 byte and the length 8: 55 left bytes fill 64 exactly, 56 need a second
  // block.
  const size_t tailSize = left < 56 ? 64 : 128;
  const uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
  // Big-endian at the very end of the last block: 3 bytes are 24 bits, so tail[63] is 24 and the
  // seven before it are 0.
  for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  compressAll(state, tail, tailSize / 64, extensions);
  Sha256Digest digest;
  for (size_t i = 0; i < 8; ++i) {
    digest[4 * i] = static_cast<uint8_t>(state[i] >> 24);
    digest[4 * i + 1] = static_cast<uint8_t>(state[i] >> 16);
    digest[4 * i + 2] = static_cast<uint8_t>(state[i] >> 8);
    digest[4 * i + 3] = static_cast<uint8_t>(state[i]);
  }
  return digest;
}

}  // namespace platform
