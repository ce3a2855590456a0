#include "app/indented_json.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace app {

namespace {

// The spaces of the deepest indent, copied whole for every line break (a copy of a fixed size
// takes a few stores; one of the indent's own size, a call) and then cut to the indent.
constexpr size_t kMostIndent = 2 * kMaxIndentedDepth;
constexpr char kSpaces[kMostIndent + 1] =
    "                                                                ";
static_assert(sizeof kSpaces == kMostIndent + 1 && kSpaces[kMostIndent - 1] == ' ');

// The most that one byte outside strings writes: the line break and indent that an opening
// bracket before it left to write, the byte, and a line break and indent of its own, each
// indent written whole.
constexpr size_t kMostPerByte = 4 + 2 * kMostIndent;

// The text is indented in pieces of this many bytes, with room made for the most each could
// write, so that no byte is written with a look at the room left. Small, so that this room past
// the text stays well within what the caller reserved for the whole: a buffer that grows is
// copied into fresh pages, each of which faults on its first touch.
constexpr size_t kPiece = 256;

char* lineBreak(char* out, size_t depth) {
  *out++ = '\n';
  std::memcpy(out, kSpaces, kMostIndent);
  return out + 2 * depth;
}

}  // namespace

void JSONIndenter::room(size_t bytes) {
  if (out_.size() - size_ >= bytes) return;
  // At least double, so that the text is copied a bounded number of times while it grows; the
  // new room is left unwritten, as every byte of it is written before it is text.
  const size_t want = std::max(size_ + bytes, 2 * out_.size());
  out_.resize_and_overwrite(want, [](char*, size_t n) { return n; });
}

void JSONIndenter::feed(std::string_view text) {
  for (size_t at = 0; at < text.size() && !broken_; at += kPiece)
    feedPiece(text.substr(at, kPiece));
}

void JSONIndenter::feedPiece(std::string_view text) {
  room(text.size() * kMostPerByte);
  // The state in locals: the writes through out may alias any member, which would otherwise be
  // read again after each of them.
  char* out = out_.data() + size_;
  const char* in = text.data();
  const char* const end = in + text.size();
  bool inString = inString_, escaped = escaped_, opened = opened_;
  size_t depth = depth_;
  while (in < end) {
    if (inString) {
      // Up to the closing quote: strings are most of a list's bytes.
      while (in < end) {
        const char c = *in++;
        *out++ = c;
        if (escaped) {
          escaped = false;
        } else if (c == '\\') {
          escaped = true;
        } else if (c == '"') {
          inString = false;
          break;
        }
      }
      continue;
    }
    const char c = *in++;
    if (opened) {
      opened = false;
      // An empty container stays on its line, as the writer leaves it.
      if (c == '}' || c == ']') {
        *out++ = c;
        continue;
      }
      if (++depth > kMaxIndentedDepth) {
        broken_ = true;
        break;
      }
      out = lineBreak(out, depth);
    }
    switch (c) {
      case '{':
      case '[':
        *out++ = c;
        opened = true;
        break;
      case '}':
      case ']':
        if (depth == 0) {
          broken_ = true;
          in = end;
          break;
        }
        out = lineBreak(out, --depth);
        *out++ = c;
        break;
      case ',':
        *out++ = ',';
        out = lineBreak(out, depth);
        break;
      case ':':
        *out++ = ':';
        *out++ = ' ';
        break;
      case '"':
        *out++ = '"';
        inString = true;
        break;
      default:
        *out++ = c;
    }
  }
  size_ = static_cast<size_t>(out - out_.data());
  inString_ = inString;
  escaped_ = escaped;
  opened_ = opened;
  depth_ = depth;
}

std::optional<std::string> JSONIndenter::take() && {
  if (broken_ || inString_ || opened_ || depth_ != 0) return std::nullopt;
  out_.resize(size_);
  return std::move(out_);
}

std::optional<std::string> IndentedJSON(std::string_view compact) {
  JSONIndenter indenter(compact.size() + compact.size() / 2);
  indenter.feed(compact);
  return std::move(indenter).take();
}

}  // namespace app
