#include "app/indented_json.h"

#include <utility>

namespace app {

void JSONIndenter::feed(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && !broken_) {
    if (inString_) {
      // Up to the closing quote, copied in one piece: strings are most of a list's bytes.
      size_t j = i;
      for (; j < n; ++j) {
        const char c = text[j];
        if (escaped_) {
          escaped_ = false;
        } else if (c == '\\') {
          escaped_ = true;
        } else if (c == '"') {
          inString_ = false;
          ++j;
          break;
        }
      }
      out_.append(text.substr(i, j - i));
      i = j;
      continue;
    }
    const char c = text[i++];
    if (opened_) {
      opened_ = false;
      // An empty container stays on its line, as the writer leaves it.
      if (c == '}' || c == ']') {
        out_ += c;
        continue;
      }
      if (++depth_ > kMaxIndentedDepth) {
        broken_ = true;
        break;
      }
      newline();
    }
    switch (c) {
      case '{':
      case '[':
        out_ += c;
        opened_ = true;
        break;
      case '}':
      case ']':
        if (depth_ == 0) {
          broken_ = true;
          break;
        }
        --depth_;
        newline();
        out_ += c;
        break;
      case ',':
        out_ += ',';
        newline();
        break;
      case ':':
        out_ += ": ";
        break;
      case '"':
        out_ += '"';
        inString_ = true;
        break;
      default:
        out_ += c;
    }
  }
}

std::optional<std::string> JSONIndenter::take() && {
  if (broken_ || inString_ || opened_ || depth_ != 0) return std::nullopt;
  return std::move(out_);
}

std::optional<std::string> IndentedJSON(std::string_view compact) {
  JSONIndenter indenter(compact.size() + compact.size() / 2);
  indenter.feed(compact);
  return std::move(indenter).take();
}

}  // namespace app
