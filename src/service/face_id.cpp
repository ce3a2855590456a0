#include "service/face_id.h"

#include "platform/crypto.h"

namespace service {

std::string FaceKey(const fonts::Face& face) {
  std::string key = face.Path;
  key += '#';
  if (face.Index >= 0) key += std::to_string(face.Index);
  return key;
}

std::string FaceID(const fonts::Face& face) {
  static constexpr char digits[] = "0123456789abcdef";
  const platform::Sha256Digest digest = platform::Sha256(FaceKey(face));
  std::string id(16, '0');
  for (size_t i = 0; i < 8; ++i) {
    id[2 * i] = digits[digest[i] >> 4];
    id[2 * i + 1] = digits[digest[i] & 15];
  }
  return id;
}

}  // namespace service
