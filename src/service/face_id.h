// Face ids: the short text by which the site's pages name one face in /v1/record/<id>,
// /v1/features/<id> and /v1/file/<id>. An id depends on the face's path and its position in the
// file alone, so it stays the same from scan to scan and from run to run. ListOf calls FaceIDOf
// for every face it lists; the id table (id_table.h) finds a face again by the id's key.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fonts/face.h"

namespace service {

// One face id, held in place: its 16 digits and the 8 bytes they spell. A list of tens of
// thousands of faces keeps one for each, and a std::string of 16 characters is one past what a
// string holds without an allocation of its own.
class FaceIDText {
 public:
  FaceIDText() = default;
  // The id whose 8 bytes, read as a big-endian number, are key.
  explicit FaceIDText(uint64_t key);

  std::string_view view() const { return {digits_.data(), digits_.size()}; }
  std::string text() const { return std::string(view()); }
  // The 8 bytes as one number (the first byte highest), which the id table is keyed by.
  uint64_t key() const { return key_; }

  bool operator==(const FaceIDText& other) const { return key_ == other.key_; }

 private:
  uint64_t key_ = 0;
  std::array<char, 16> digits_{'0', '0', '0', '0', '0', '0', '0', '0',
                               '0', '0', '0', '0', '0', '0', '0', '0'};
};

// The text that is hashed: Path exactly as stored, "#", then Index in decimal when it is 0 or
// more (nothing for a whole-file face).
std::string FaceKey(const fonts::Face& face);

// The first 16 lower-case hex digits (8 bytes) of the SHA-256 of FaceKey; made without an
// allocation for any path shorter than a few hundred bytes.
FaceIDText FaceIDOf(const fonts::Face& face);

// FaceIDOf as text.
std::string FaceID(const fonts::Face& face);

}  // namespace service
