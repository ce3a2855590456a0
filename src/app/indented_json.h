// Compact JSON text made indented, byte for byte as service::JSONWriter(true) writes what its
// compact writer wrote: --list (app/list_mode.cpp) prints a saved list answer that way rather
// than making the list again from the scan.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// The deepest nesting taken: the font list nests six deep. Deeper text is refused, since every
// line break costs two spaces a level and a file of brackets alone would grow as its square.
inline constexpr size_t kMaxIndentedDepth = 32;

// Writes text, fed in pieces, indented: a line break and two spaces a level after each opening
// bracket of a container that is not empty, after each comma and before each closing bracket;
// ": " after each key; nothing else changes, and text within strings is copied as it is. The
// pieces are the compact text in order, as JSONWriter writes it (nothing outside strings that
// is white space). Text whose brackets do not balance, that nests past kMaxIndentedDepth or ends
// within a string gives none.
class JSONIndenter {
 public:
  // room: the bytes to make room for up front.
  explicit JSONIndenter(size_t bytes = 0) { room(bytes); }

  void feed(std::string_view text);
  // The indented text; none when what was fed is not whole, balanced JSON text.
  std::optional<std::string> take() &&;

 private:
  // Room for bytes more after the text.
  void room(size_t bytes);
  void feedPiece(std::string_view text);

  // out_[0, size_) is the text; the rest of out_ is room, not yet written.
  std::string out_;
  size_t size_ = 0;
  size_t depth_ = 0;
  bool inString_ = false;
  bool escaped_ = false;  // the byte before, within a string, was a backslash that escapes
  bool opened_ = false;   // the byte before was an opening bracket
  bool broken_ = false;
};

// compact indented (JSONIndenter over it alone).
std::optional<std::string> IndentedJSON(std::string_view compact);

}  // namespace app
