// Written by hand rather than through nlohmann's dump: the font list is the program's largest
// answer, and building a tree of 10,000 faces only to print it cost thirty times the budget. The
// escaping lives in one function so that every answer escapes alike.
#include "service/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/hex.h"
#include "platform/utf8.h"

namespace service {
namespace {

// Bytes that need a look: controls, '"', '\\', the HTML three, and every byte of a multi-byte
// sequence. Runs of other bytes are copied in one append.
constexpr auto kSpecial = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  for (int c = 0x80; c < 0x100; ++c) t[c] = true;
  for (unsigned char c : {'"', '\\', '<', '>', '&'}) t[c] = true;
  return t;
}();

// Eight bytes at a time: whether a word holds a byte that needs a look (the bytes of kSpecial).
// Each test is exact about whether some byte matches (a borrow can only make a byte above a
// true match look like one), which is all the scan asks: a word that may hold one is looked at
// byte by byte. Nearly every name of a font list is plain ASCII, which this passes over in a
// few operations a word rather than a look-up a byte.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

constexpr uint64_t hasZeroByte(uint64_t w) {
  return (w - kOnes) & ~w & kHighs;
}

constexpr uint64_t hasByte(uint64_t w, unsigned char c) {
  return hasZeroByte(w ^ (kOnes * c));
}

constexpr bool mayNeedALook(uint64_t w) {
  // At or above 0x80, or below 0x20 (a byte below 0x20 less 0x20 borrows into its high bit,
  // which the byte itself does not have).
  const uint64_t high = w & kHighs;
  const uint64_t control = (w - kOnes * 0x20) & ~w & kHighs;
  return (high | control | hasByte(w, '"') | hasByte(w, '\\') | hasByte(w, '<') | hasByte(w, '>') |
          hasByte(w, '&')) != 0;
}

// The first position at or after i of a byte that needs a look, or the text's size.
size_t nextSpecial(std::string_view s, size_t i) {
  const char* const data = s.data();
  const size_t size = s.size();
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    std::memcpy(&w, data + i, sizeof w);  // the order of the bytes does not matter here
    if (mayNeedALook(w)) break;
  }
  while (i < size && !kSpecial[static_cast<unsigned char>(data[i])]) ++i;
  return i;
}

// The escape of one ASCII byte that needs one: '"', '\\', a control or one of the HTML three.
void appendAsciiEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '<':
      out += "\\u003c";
      break;
    case '>':
      out += "\\u003e";
      break;
    case '&':
      out += "\\u0026";
      break;
    default: {
      const char u[] = {'\\', 'u', '0', '0', platform::HexDigit(c >> 4), platform::HexDigit(c)};
      out.append(u, sizeof u);
    }
  }
}

}  // namespace

void AppendJSONString(std::string& out, std::string_view s) {
  out += '"';
  size_t done = 0;  // s[done, i) is waiting to be copied as it is
  size_t i = 0;
  auto flush = [&] { out.append(s.data() + done, i - done); };
  const size_t size = s.size();
  while (i < size) {
    i = nextSpecial(s, i);
    if (i == size) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // Each ill-formed sequence (its maximal prefix) becomes one U+FFFD.
      const platform::Utf8Char ch = platform::DecodeUtf8At(s, i);
      if (ch.valid && ch.code != 0x2028 && ch.code != 0x2029) {
        i += ch.length;
        continue;
      }
      flush();
      // U+2028 and U+2029 end a line in JavaScript source.
      if (!ch.valid)
        out += platform::kReplacementUtf8;
      else
        out += ch.code == 0x2028 ? "\\u2028" : "\\u2029";
      i += ch.length;
      done = i;
      continue;
    }
    flush();
    appendAsciiEscape(out, c);
    ++i;
    done = i;
  }
  flush();
  out += '"';
}

void JSONWriter::newline() {
  put('\n');
  const size_t indent = 2 * counts_.size();
  if (out_.size() - size_ < indent) grow(indent);
  std::memset(out_.data() + size_, ' ', indent);
  size_ += indent;
}

void JSONWriter::close(char bracket) {
  const int count = counts_.empty() ? 0 : counts_.back();
  if (!counts_.empty()) counts_.pop_back();
  if (indented_ && count > 0) newline();
  put(bracket);
}

void JSONWriter::key(std::string_view name) {
  string(name);
  if (indented_) {
    put(": ");
  } else {
    put(':');
  }
  afterKey_ = true;
}

void JSONWriter::string(std::string_view text) {
  beforeValue();
  if (nextSpecial(text, 0) == text.size()) {
    // Nothing to escape, as nearly every name is: the text between quotes, copied at once.
    put('"');
    put(text);
    put('"');
    return;
  }
  std::string escaped;
  AppendJSONString(escaped, text);
  put(escaped);
}

void JSONWriter::integer(int64_t value) {
  beforeValue();
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  put(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void JSONWriter::grow(size_t more) {
  // At least double, so that a text written token by token is copied a bounded number of
  // times. The new room is left unwritten: every byte of it is written before it is text.
  const size_t want = std::max(size_ + more, 2 * out_.size() + 64);
  out_.resize_and_overwrite(want, [](char*, size_t n) { return n; });
}

void JSONWriter::reserve(size_t bytes) {
  if (bytes > out_.size()) out_.resize_and_overwrite(bytes, [](char*, size_t n) { return n; });
}

std::string JSONWriter::take() {
  counts_.clear();
  afterKey_ = false;
  out_.resize(size_);
  size_ = 0;
  return std::exchange(out_, {});
}

}  // namespace service
