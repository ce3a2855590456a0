// Face ids: the short text by which the site's pages name one face in /v1/record/<id>,
// /v1/features/<id> and /v1/file/<id>. An id depends on the face's path and its position in the
// file alone, so it stays the same from scan to scan and from run to run. ListOf calls FaceID
// for every face it lists.
#pragma once

#include <string>

#include "fonts/face.h"

namespace service {

// The text that is hashed: Path exactly as stored, "#", then Index in decimal when it is 0 or
// more (nothing for a whole-file face).
std::string FaceKey(const fonts::Face& face);

// The first 16 lower-case hex digits (8 bytes) of the SHA-256 of FaceKey.
std::string FaceID(const fonts::Face& face);

}  // namespace service
