// The one bounds-checked reader of font bytes. Every integer of the font formats is big-endian;
// u16, u24 and u32 read one at a position, latin1 turns bytes into text one character per byte.
//
// A read that does not fit the data gives none instead of touching memory outside it, so callers
// never do pointer arithmetic on file data: they ask a Bytes, and a "none" means the data is
// shorter than the format promises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace fonts {

class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::span<const uint8_t> data) : data_(data) {}

  size_t size() const { return data_.size(); }
  std::span<const uint8_t> span() const { return data_; }

  // True when n bytes starting at at lie inside the data (no overflow for any inputs).
  bool has(size_t at, size_t n) const { return at <= data_.size() && n <= data_.size() - at; }

  std::optional<uint8_t> u8(size_t at) const {
    if (!has(at, 1)) return std::nullopt;
    return data_[at];
  }
  std::optional<uint16_t> u16(size_t at) const {
    if (!has(at, 2)) return std::nullopt;
    return static_cast<uint16_t>(data_[at] << 8 | data_[at + 1]);
  }
  std::optional<uint32_t> u24(size_t at) const {
    if (!has(at, 3)) return std::nullopt;
    return uint32_t{data_[at]} << 16 | uint32_t{data_[at + 1]} << 8 | data_[at + 2];
  }
  std::optional<uint32_t> u32(size_t at) const {
    if (!has(at, 4)) return std::nullopt;
    return uint32_t{data_[at]} << 24 | uint32_t{data_[at + 1]} << 16 |
           uint32_t{data_[at + 2]} << 8 | data_[at + 3];
  }
  // The n bytes at at, or none when they do not all lie inside.
  std::optional<Bytes> sub(size_t at, size_t n) const {
    if (!has(at, n)) return std::nullopt;
    return Bytes(data_.subspan(at, n));
  }
  // n bytes at at as Latin-1 text (each byte the character of the same number, as UTF-8).
  std::optional<std::string> latin1(size_t at, size_t n) const {
    if (!has(at, n)) return std::nullopt;
    std::string out;
    out.reserve(n * 2);
    for (size_t i = at; i < at + n; ++i) {
      uint8_t c = data_[i];
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    return out;
  }

 private:
  std::span<const uint8_t> data_;
};

}  // namespace fonts
