// The one JSON form of every answer the program writes: the font list, the service's answers and
// --list. Compact (or, for --list only, indented by two spaces per level), object keys in the
// order they are written, and texts made safe to place inside an HTML page: "<", ">" and "&" as
// \u003c, \u003e and \u0026, U+2028 and U+2029 escaped, and bytes that are not valid UTF-8
// replaced by U+FFFD. Nothing else in the program turns values into JSON text.
//
// JSONWriter streams straight into one string, so the font list of a large machine is written
// without building a tree first; WriteJSON takes a tree (nlohmann's) for the small answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace service {

// An object keeps its keys in insertion order, which is the field order of the records.
using JSON = nlohmann::ordered_json;

// Writes one JSON value token by token. The caller keeps the nesting right (a key before each
// value inside an object, every begin closed); the writer places commas, ": " and line breaks.
class JSONWriter {
 public:
  explicit JSONWriter(bool indented = false) : indented_(indented) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view name);
  void string(std::string_view text);
  void integer(int64_t value);
  void boolean(bool value);
  void null();
  // A number token already in JSON form (floating-point values of a tree).
  void number(std::string_view token);

  // Room for bytes of output, so that a large answer is not copied while it grows.
  void reserve(size_t bytes);

  // The text written so far; the writer is empty afterwards.
  std::string take();

 private:
  void beforeValue();
  void open(char bracket);
  void close(char bracket);
  void newline();

  std::string out_;
  std::vector<int> counts_;  // values written so far in each open container
  bool indented_;
  bool afterKey_ = false;
};

// text as a JSON string, quotes included, with the escapes above.
void AppendJSONString(std::string& out, std::string_view text);

// The compact form: no spaces or line breaks between tokens.
std::string WriteJSON(const JSON& value);

// The indented form of --list: two spaces per level, ": " after keys, no final line break.
std::string WriteIndentedJSON(const JSON& value);

}  // namespace service
