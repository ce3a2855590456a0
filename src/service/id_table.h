// The id table of one scan's list: face id to the very Face object of the scan, through which the
// per-face routes (handler.cpp: /v1/record, /v1/features, /v1/file) find a face again by the id
// text in their path. ListOf (list_body.h) makes one beside every list.
//
// It is keyed by the id's 8 bytes in one open-addressed array that refers to the faces where the
// scan's Result holds them, so a list of 50,000 faces makes one allocation for its table rather
// than two for each face (a node and a copy of the id's text), which tasks making lists at once
// would queue on the allocator's locks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/records.h"
#include "service/face_id.h"

namespace service {

class IDTable {
  struct Slot {
    uint64_t key = 0;
    const catalogue::FacePtr* face = nullptr;  // none: the slot is empty
  };

 public:
  IDTable() = default;
  // A table with room for faces distinct ids, referring to faces that scan holds (and which the
  // table holds in turn).
  IDTable(size_t faces, std::shared_ptr<const catalogue::Result> scan);

  // Puts face, which must be one the held Result holds, under id; a face already under that id
  // is replaced, so that of two faces with one id the later one put stays. Past the room asked
  // for, the table grows.
  void Put(const FaceIDText& id, const catalogue::FacePtr& face);

  // The face under the id whose text is id; none for an id not in the table and for any text
  // other than 16 lower-case hex digits.
  const catalogue::FacePtr* find(std::string_view id) const;
  // How many distinct ids the table holds.
  size_t size() const { return size_; }

  // Every id with its face, in no particular order (for a range for: `for (auto [id, face] :
  // table)`).
  class Iterator {
   public:
    Iterator() = default;
    std::pair<FaceIDText, const catalogue::FacePtr&> operator*() const {
      return {FaceIDText(at_->key), *at_->face};
    }
    Iterator& operator++() {
      ++at_;
      skipEmpty();
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    friend class IDTable;
    Iterator(const Slot* at, const Slot* end) : at_(at), end_(end) { skipEmpty(); }
    void skipEmpty() {
      while (at_ != end_ && !at_->face) ++at_;
    }
    const Slot* at_ = nullptr;
    const Slot* end_ = nullptr;
  };
  Iterator begin() const { return {slots_.data(), slots_.data() + slots_.size()}; }
  Iterator end() const { return {slots_.data() + slots_.size(), slots_.data() + slots_.size()}; }

 private:
  // The first slot to look in for key.
  size_t homeOf(uint64_t key) const;
  // Twice the slots, the ids put so far kept.
  void grow();

  std::vector<Slot> slots_;  // a power of two of them, at most half full; or none
  unsigned shift_ = 64;      // 64 less the log2 of the slots' count
  size_t size_ = 0;
  std::shared_ptr<const catalogue::Result> scan_;  // where the faces referred to are
};

}  // namespace service
