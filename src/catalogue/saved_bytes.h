// The bytes of the files the serving loop saves in the data folder (saved_catalogue.h,
// saved_answer.h): SavedWriter appends their pieces (little-endian fixed-width integers, LEB128
// varints, zigzag-coded signed varints, length-prefixed texts) and SavedReader is the one reader
// of them, every read checked against the bytes left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace catalogue {

// Appends the saved form's pieces.
class SavedWriter {
 public:
  std::string out;

  void u8(uint8_t v) { out.push_back(static_cast<char>(v)); }
  void fixed(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void v(uint64_t x) {
    while (x >= 0x80) {
      out.push_back(static_cast<char>((x & 0x7F) | 0x80));
      x >>= 7;
    }
    out.push_back(static_cast<char>(x));
  }
  void z(int64_t x) { v((static_cast<uint64_t>(x) << 1) ^ static_cast<uint64_t>(x >> 63)); }
  void s(std::string_view text) {
    v(text.size());
    out.append(text);
  }
  void patch(size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
};

// The one reader: every read checks that its bytes are there and gives none when they are not.
class SavedReader {
 public:
  explicit SavedReader(std::string_view bytes) : bytes_(bytes) {}

  size_t left() const { return bytes_.size() - at_; }

  std::optional<uint8_t> u8() {
    if (left() < 1) return std::nullopt;
    return static_cast<uint8_t>(bytes_[at_++]);
  }
  std::optional<uint64_t> fixed(int bytes) {
    if (left() < static_cast<size_t>(bytes)) return std::nullopt;
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
      value = (value << 8) | static_cast<uint8_t>(bytes_[at_ + static_cast<size_t>(i)]);
    at_ += static_cast<size_t>(bytes);
    return value;
  }
  std::optional<uint64_t> v() {
    // Most values (lengths, counts, flags) take one byte: a start reads a few million of them.
    if (at_ < bytes_.size() && static_cast<uint8_t>(bytes_[at_]) < 0x80)
      return static_cast<uint8_t>(bytes_[at_++]);
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      std::optional<uint8_t> b = u8();
      if (!b) return std::nullopt;
      // The tenth byte may carry only the top bit of 64.
      if (shift == 63 && (*b & 0x7E)) return std::nullopt;
      value |= uint64_t{*b & 0x7Fu} << shift;
      if (!(*b & 0x80)) return value;
    }
    return std::nullopt;
  }
  std::optional<int64_t> z() {
    std::optional<uint64_t> x = v();
    if (!x) return std::nullopt;
    return static_cast<int64_t>((*x >> 1) ^ (~(*x & 1) + 1));
  }
  // A count of things that take at least each bytes apiece: never more than the bytes left can
  // hold, so no reservation can be sized by a count the data cannot back.
  std::optional<size_t> count(size_t each = 1) {
    std::optional<uint64_t> n = v();
    if (!n || *n > left() / each) return std::nullopt;
    return static_cast<size_t>(*n);
  }
  std::optional<std::string> s() {
    std::optional<size_t> n = count();
    if (!n) return std::nullopt;
    std::string text(bytes_.substr(at_, *n));
    at_ += *n;
    return text;
  }
  // The next n bytes as they are, for a reader of their own.
  std::optional<std::string_view> view(size_t n) {
    if (n > left()) return std::nullopt;
    std::string_view part = bytes_.substr(at_, n);
    at_ += n;
    return part;
  }
  std::optional<std::string> bytes(size_t n) {
    if (n > left()) return std::nullopt;
    std::string text(bytes_.substr(at_, n));
    at_ += n;
    return text;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

}  // namespace catalogue
