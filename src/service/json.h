// The one JSON form of every answer the program writes: the font list, the service's answers and
// --list. Compact (or, for --list only, indented by two spaces per level), object keys in the
// order they are written, and texts made safe to place inside an HTML page: "<", ">" and "&" as
// \u003c, \u003e and \u0026, U+2028 and U+2029 escaped, and bytes that are not valid UTF-8
// replaced by U+FFFD. Nothing else in the program turns values into JSON text.
//
// JSONWriter streams straight into one string, so the font list of a large machine is written
// without building a tree first. The list body (list_body.cpp, for GET /v1/fonts and --list), the
// handler's own answers (handler.cpp), the error answers (error_answer.cpp) and the bridge page's
// values (bridge.cpp) are written with it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// Writes one JSON value token by token. The caller keeps the nesting right (a key before each
// value inside an object, every begin closed); the writer places commas, ": " and line breaks.
//
// The font list of a large machine is some 300,000 tokens, so the small steps are written here
// to be inlined: every token is a check for room and a copy into one buffer.
class JSONWriter {
 public:
  explicit JSONWriter(bool indented = false) : indented_(indented) {}

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }
  void key(std::string_view name);
  void string(std::string_view text);
  // A key or text known to need no escape (the program's own field names and words: ASCII
  // letters, digits, "_", "-", "/", ":", "." and spaces), written without a look at its bytes.
  [[gnu::always_inline]] void plainKey(std::string_view name) {
    beforeValue();
    put('"');
    put(name);
    if (indented_) {
      put("\": ");
    } else {
      put("\":");
    }
    afterKey_ = true;
  }
  [[gnu::always_inline]] void plainString(std::string_view text) {
    beforeValue();
    put('"');
    put(text);
    put('"');
  }
  void integer(int64_t value);
  void boolean(bool value) {
    beforeValue();
    if (value) {
      put("true");
    } else {
      put("false");
    }
  }
  void null() {
    beforeValue();
    put("null");
  }
  // A number token already in JSON form (floating-point values of a tree).
  void number(std::string_view token) {
    beforeValue();
    put(token);
  }

  // Room for bytes of output, so that a large answer is not copied while it grows.
  void reserve(size_t bytes);
  // The bytes written so far.
  size_t size() const { return size_; }

  // A writer for a run of values that stand next in the container this writer has open, so
  // that several runs can be written at once and joined in spliceRoom: it writes as though at
  // this writer's depth, with the commas and line breaks the values would have here. first says
  // that no run of values is spliced between what this writer holds now and this run.
  JSONWriter continuing(bool first) const {
    JSONWriter run(indented_);
    run.counts_ = counts_;
    if (!run.counts_.empty() && !first) run.counts_.back() = 1;
    return run;
  }
  // Room for runs that continuing made, bytes of them in all and values in all: the caller
  // copies them in, in order and each at its place, before anything else is written, so that
  // runs of megabytes are copied in by several tasks at once. Counts their values.
  char* spliceRoom(size_t bytes, int values) {
    if (out_.size() - size_ < bytes) grow(bytes);
    char* room = out_.data() + size_;
    size_ += bytes;
    if (!counts_.empty()) counts_.back() += values;
    return room;
  }

  // The text written so far; the writer is empty afterwards.
  std::string take();

 private:
  [[gnu::always_inline]] void beforeValue() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (counts_.empty()) return;
    if (counts_.back()++ > 0) put(',');
    if (indented_) newline();
  }
  void open(char bracket) {
    beforeValue();
    put(bracket);
    counts_.push_back(0);
  }
  void close(char bracket);
  void newline();

  // out_[0, size_) is the text; the rest of out_ is room, not yet written.
  [[gnu::always_inline]] void put(char c) {
    if (size_ == out_.size()) grow(1);
    out_[size_++] = c;
  }
  [[gnu::always_inline]] void put(std::string_view text) {
    if (out_.size() - size_ < text.size()) grow(text.size());
    std::memcpy(out_.data() + size_, text.data(), text.size());
    size_ += text.size();
  }
  void grow(size_t more);

  std::string out_;
  size_t size_ = 0;
  std::vector<int> counts_;  // values written so far in each open container
  bool indented_;
  bool afterKey_ = false;
};

// text as a JSON string, quotes included, with the escapes above.
void AppendJSONString(std::string& out, std::string_view text);

}  // namespace service
