// The one bounds-checked reader of font bytes. Every integer of the font formats is big-endian;
// u16, u24 and u32 read one at a position, latin1 turns bytes into text one character per byte.
//
// A read that does not fit the data gives none instead of touching memory outside it, so callers
// never do pointer arithmetic on file data: they ask a Bytes, and a "none" means the data is
// shorter than the format promises.
//
// Each format struct reads itself: Bytes::fixed<N> checks once that the struct's N bytes are
// there and gives a Fixed<N>, whose field reads take their positions as template arguments and
// are proven inside N when compiled. So no read depends on a size some caller checked earlier,
// and a field placed past its struct's size does not compile. FixedOut is the same for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace fonts {

// Bytes as Latin-1 text: each byte the character of the same number, as UTF-8.
inline std::string Latin1Of(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t c : bytes) platform::AppendUtf8(out, c);
  return out;
}

// N bytes known to be there; see Bytes::fixed.
template <size_t N>
class Fixed {
 public:
  explicit Fixed(std::span<const uint8_t, N> data) : data_(data) {}

  template <size_t At>
  uint8_t u8() const {
    static_assert(At + 1 <= N, "field past the end of its struct");
    return data_[At];
  }
  template <size_t At>
  uint16_t u16() const {
    static_assert(At + 2 <= N, "field past the end of its struct");
    return static_cast<uint16_t>(data_[At] << 8 | data_[At + 1]);
  }
  template <size_t At>
  uint32_t u24() const {
    static_assert(At + 3 <= N, "field past the end of its struct");
    return uint32_t{data_[At]} << 16 | uint32_t{data_[At + 1]} << 8 | data_[At + 2];
  }
  template <size_t At>
  uint32_t u32() const {
    static_assert(At + 4 <= N, "field past the end of its struct");
    return uint32_t{data_[At]} << 24 | uint32_t{data_[At + 1]} << 16 |
           uint32_t{data_[At + 2]} << 8 | data_[At + 3];
  }
  // The Count bytes at At, as raw bytes (a tag compared byte for byte).
  template <size_t At, size_t Count>
  std::span<const uint8_t, Count> bytes() const {
    static_assert(At + Count <= N, "field past the end of its struct");
    return data_.template subspan<At, Count>();
  }

 private:
  std::span<const uint8_t, N> data_;
};

// N bytes known to be there, to be written: the writing side of Fixed, for the few format structs
// the program writes itself (a record's table directory). Positions are template arguments
// proven inside N when compiled, as the reads' are.
template <size_t N>
class FixedOut {
 public:
  explicit FixedOut(std::span<uint8_t, N> data) : data_(data) {}

  template <size_t At>
  void u16(uint16_t v) const {
    static_assert(At + 2 <= N, "field past the end of its struct");
    data_[At] = static_cast<uint8_t>(v >> 8);
    data_[At + 1] = static_cast<uint8_t>(v);
  }
  template <size_t At>
  void u32(uint32_t v) const {
    static_assert(At + 4 <= N, "field past the end of its struct");
    u16<At>(static_cast<uint16_t>(v >> 16));
    u16<At + 2>(static_cast<uint16_t>(v));
  }
  // The Count bytes at At from the first Count characters of text, zero where text is shorter
  // (a tag written byte for byte).
  template <size_t At, size_t Count>
  void chars(std::string_view text) const {
    static_assert(At + Count <= N, "field past the end of its struct");
    for (size_t i = 0; i < Count; ++i)
      data_[At + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
  }

 private:
  std::span<uint8_t, N> data_;
};

// The N bytes at at of data as a FixedOut<N>, or none when they do not all lie inside.
template <size_t N>
std::optional<FixedOut<N>> FixedOutAt(std::span<uint8_t> data, size_t at) {
  if (at > data.size() || N > data.size() - at) return std::nullopt;
  return FixedOut<N>(data.subspan(at).template first<N>());
}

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
  // The N bytes at at as a Fixed<N>, or none when they do not all lie inside.
  template <size_t N>
  std::optional<Fixed<N>> fixed(size_t at) const {
    if (!has(at, N)) return std::nullopt;
    return Fixed<N>(data_.subspan(at).template first<N>());
  }
  // The n bytes at at, or none when they do not all lie inside.
  std::optional<Bytes> sub(size_t at, size_t n) const {
    if (!has(at, n)) return std::nullopt;
    return Bytes(data_.subspan(at, n));
  }
  // n bytes at at as Latin-1 text (each byte the character of the same number, as UTF-8).
  std::optional<std::string> latin1(size_t at, size_t n) const {
    if (!has(at, n)) return std::nullopt;
    return Latin1Of(data_.subspan(at, n));
  }

 private:
  std::span<const uint8_t> data_;
};

}  // namespace fonts
