// The one JSON form of every answer the program writes: the font list, the service's answers and
// --list. Compact (or, for --list only, indented by two spaces per level), object keys in the
// order they were added, and texts made safe to place inside an HTML page: "<", ">" and "&" as
// \u003c, \u003e and \u0026, U+2028 and U+2029 escaped, and bytes that are not valid UTF-8
// replaced by U+FFFD. Callers build a JSON value and hand it here; nothing else dumps JSON.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace service {

// An object keeps its keys in insertion order, which is the field order of the records.
using JSON = nlohmann::ordered_json;

// The compact form: no spaces or line breaks between tokens.
std::string WriteJSON(const JSON& value);

// The indented form of --list: two spaces per level, ": " after keys, no final line break.
std::string WriteIndentedJSON(const JSON& value);

}  // namespace service
