// The writer is nlohmann/json's, with invalid UTF-8 replaced rather than refused; a second pass
// adds the HTML-safe escapes that nlohmann does not make.
#include "service/json.h"

#include <string_view>

namespace service {
namespace {

// After nlohmann's dump the text is valid UTF-8 and "<", ">", "&" and the bytes of U+2028 and
// U+2029 can stand only inside strings (keys included), so escaping them over the whole text is
// exact.
std::string htmlSafe(std::string text) {
  size_t extra = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '<' || c == '>' || c == '&') {
      extra += 5;
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      extra += 3;
    }
  }
  if (extra == 0) return text;

  std::string out;
  out.reserve(text.size() + extra);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      case '\xE2':
        if (i + 2 < text.size() && text[i + 1] == '\x80' &&
            (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
          out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          i += 2;
          break;
        }
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string write(const JSON& value, int indent) {
  return htmlSafe(value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

std::string WriteJSON(const JSON& value) {
  return write(value, -1);
}

std::string WriteIndentedJSON(const JSON& value) {
  return write(value, 2);
}

}  // namespace service
