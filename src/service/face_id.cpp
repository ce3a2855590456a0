#include "service/face_id.h"

#include "platform/crypto.h"
#include "platform/hex.h"

namespace service {

std::string FaceKey(const fonts::Face& face) {
  std::string key = face.Path;
  key += '#';
  if (face.Index >= 0) key += std::to_string(face.Index);
  return key;
}

std::string FaceID(const fonts::Face& face) {
  const platform::Sha256Digest digest = platform::Sha256(FaceKey(face));
  std::string id(16, '0');
  for (size_t i = 0; i < 8; ++i) {
    id[2 * i] = platform::HexDigit(digest[i] >> 4);
    id[2 * i + 1] = platform::HexDigit(digest[i]);
  }
  return id;
}

}  // namespace service
