#include "service/id_table.h"

#include <algorithm>
#include <bit>

namespace service {

IDTable::IDTable(size_t faces, std::shared_ptr<const catalogue::Result> scan)
    : scan_(std::move(scan)) {
  if (faces == 0) return;
  // Half full at most, so that a look for an id that is not there ends within a few slots.
  const size_t count = std::bit_ceil(2 * faces);
  slots_.resize(count);
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(count));
}

size_t IDTable::homeOf(uint64_t key) const {
  // The keys are hash bytes already; the multiply spreads them all the same, so that the table
  // does not rest on where they come from.
  return shift_ >= 64 ? 0 : static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
}

void IDTable::Put(const FaceIDText& id, const catalogue::FacePtr& face) {
  if (2 * (size_ + 1) > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  for (size_t at = homeOf(id.key());; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (!slot.face) {
      slot = {id.key(), &face};
      ++size_;
      return;
    }
    if (slot.key == id.key()) {
      slot.face = &face;
      return;
    }
  }
}

void IDTable::grow() {
  const size_t count = std::max<size_t>(2, 2 * slots_.size());
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(count));
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots_.size()));
  const size_t mask = slots_.size() - 1;
  for (const Slot& moved : old) {
    if (!moved.face) continue;
    size_t at = homeOf(moved.key);
    while (slots_[at].face) at = (at + 1) & mask;
    slots_[at] = moved;
  }
}

const catalogue::FacePtr* IDTable::find(std::string_view id) const {
  if (id.size() != 16 || slots_.empty()) return nullptr;
  uint64_t key = 0;
  for (char c : id) {
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else
      return nullptr;  // upper case too: an id is written in lower case only
    key = key << 4 | digit;
  }
  const size_t mask = slots_.size() - 1;
  for (size_t at = homeOf(key);; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (!slot.face) return nullptr;
    if (slot.key == key) return slot.face;
  }
}

}  // namespace service
