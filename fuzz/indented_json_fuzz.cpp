// The indenting of a saved list answer for --list, over any bytes: the answer's text comes from
// the data folder, whose hash finds a cut file but not one made to measure.
//
// Promises checked: whatever the bytes, the indenter ends, and its text is at most the growth
// the depth limit allows; what it gives for text a strict reader takes is the same value; for
// text with no white space outside strings (as the writer makes it) taking the indenting's white
// space out again gives the bytes back; and the bytes fed in two pieces, cut anywhere, give what
// they give whole.
//
// Seeds: fuzz/seeds-indented_json_fuzz.sh writes a list answer's text of a MiB, the -max_len of
// the runs, and brackets at the depth limit and one past it.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/indented_json.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Whether bytes hold white space outside strings (taken as JSON text).
bool spacedOutsideStrings(std::string_view bytes) {
  bool inString = false, escaped = false;
  for (const char c : bytes) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      return true;
    }
  }
  return false;
}

// text without the indenting: each line break with the spaces after it, and the space after
// each ":", outside strings.
std::string unindented(std::string_view text) {
  std::string out;
  bool inString = false, escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      out += c;
      continue;
    }
    if (c == '\n') {
      while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      continue;
    }
    out += c;
    if (c == '"') inString = true;
    if (c == ':' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> indented = app::IndentedJSON(bytes);

  if (indented) {
    check(indented->size() <= bytes.size() * (2 + 2 * app::kMaxIndentedDepth));
    if (!spacedOutsideStrings(bytes)) check(unindented(*indented) == bytes);
  }
  if (nlohmann::json::accept(bytes) && indented)
    check(nlohmann::json::parse(*indented) == nlohmann::json::parse(bytes));

  const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  app::JSONIndenter pieces;
  pieces.feed(bytes.substr(0, cut));
  pieces.feed(bytes.substr(cut));
  check(std::move(pieces).take() == indented);
  return 0;
}
