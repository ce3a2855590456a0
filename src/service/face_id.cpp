#include "service/face_id.h"

#include <charconv>
#include <cstring>

#include "platform/crypto.h"
#include "platform/hex.h"

namespace service {
namespace {

// The most a key adds to its path: "#" and an index of up to 19 digits.
constexpr size_t kAfterPath = 1 + 19;

// Writes FaceKey into out, which has room for the path and kAfterPath more; gives its length.
size_t keyInto(const fonts::Face& face, char* out) {
  std::memcpy(out, face.Path.data(), face.Path.size());
  size_t n = face.Path.size();
  out[n++] = '#';
  if (face.Index >= 0)
    n = static_cast<size_t>(std::to_chars(out + n, out + n + 19, face.Index).ptr - out);
  return n;
}

}  // namespace

FaceIDText::FaceIDText(uint64_t key) : key_(key) {
  for (size_t i = 0; i < digits_.size(); ++i)
    digits_[i] = platform::HexDigit(static_cast<unsigned>(key >> (60 - 4 * i)));
}

std::string FaceKey(const fonts::Face& face) {
  std::string key(face.Path.size() + kAfterPath, '\0');
  key.resize(keyInto(face, key.data()));
  return key;
}

FaceIDText FaceIDOf(const fonts::Face& face) {
  // Font paths are nearly always shorter than this; a longer one takes a string of its own.
  char small[512];
  std::string large;
  char* key = small;
  if (face.Path.size() + kAfterPath > sizeof small) {
    large.resize(face.Path.size() + kAfterPath);
    key = large.data();
  }
  const platform::Sha256Digest digest = platform::Sha256({key, keyInto(face, key)});
  uint64_t bits = 0;
  for (size_t i = 0; i < 8; ++i) bits = bits << 8 | digest[i];
  return FaceIDText(bits);
}

std::string FaceID(const fonts::Face& face) {
  return FaceIDOf(face).text();
}

}  // namespace service
