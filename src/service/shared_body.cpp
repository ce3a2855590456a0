// The few sealed files of the shared bodies in use, each made once, kept beside a weak
// reference to its bytes: when the bytes go (their scan state was replaced and its last answer
// sent), the file goes at the next call. A file is made outside the lock, so that an answer
// that only asks whether one is made never waits the milliseconds the copy of a large list
// takes.
#include "service/shared_body.h"

#include <array>
#include <mutex>

#include "platform/sealed_file.h"

namespace service {

namespace {

struct Sealed {
  std::weak_ptr<const std::string> bytes;
  const std::string* at = nullptr;                     // which bytes, while they live
  std::shared_ptr<const platform::ReadOnlyFile> file;  // none: being made, or could not be made
  bool making = false;                                 // a call is making the file now
};

// A new scan state replaces the one before; a few at once are kept for answers of the older
// state still under way and for a ?fresh answer beside the held one.
constexpr size_t kKept = 4;

std::mutex mu;
std::array<Sealed, kKept> kept;
size_t nextSlot = 0;

// The slot of bytes, or none; lets the slots of bytes that are gone go. Under mu.
Sealed* slotOf(const std::string* bytes) {
  Sealed* found = nullptr;
  for (auto& s : kept) {
    if (s.at && !s.making && s.bytes.expired()) s = Sealed{};
    if (s.at == bytes && !found) found = &s;
  }
  return found;
}

std::optional<fonts::FileRange> rangeOf(const Sealed& slot, size_t size) {
  if (!slot.file) return std::nullopt;
  return fonts::FileRange{slot.file, 0, static_cast<int64_t>(size)};
}

}  // namespace

std::optional<fonts::FileRange> SealedRangeOf(const std::shared_ptr<const std::string>& bytes) {
  if (!bytes || bytes->size() < kLeastSealedBody) return std::nullopt;
  try {
    {
      std::lock_guard lock(mu);
      if (const Sealed* found = slotOf(bytes.get())) return rangeOf(*found, bytes->size());
      // An empty slot if there is one, else the next in turn that no call is filling.
      Sealed* slot = nullptr;
      for (auto& s : kept)
        if (!s.at) slot = &s;
      for (size_t i = 0; !slot && i < kKept; ++i) {
        Sealed& s = kept[(nextSlot + i) % kKept];
        if (!s.making) {
          slot = &s;
          nextSlot = (nextSlot + i + 1) % kKept;
        }
      }
      if (!slot) return std::nullopt;  // every slot is being filled: sent as they stand
      *slot = Sealed{bytes, bytes.get(), nullptr, true};
    }
    std::shared_ptr<const platform::ReadOnlyFile> file;
    try {
      file = platform::SealedFileOf(*bytes);
    } catch (...) {
      // No room to hold it: as though it could not be made, so that the slot is not left filling.
    }
    std::lock_guard lock(mu);
    // The slot is still ours: a slot being filled is neither let go nor taken by another call.
    Sealed* slot = slotOf(bytes.get());
    slot->file = std::move(file);
    slot->making = false;
    return rangeOf(*slot, bytes->size());
  } catch (...) {
    return std::nullopt;
  }
}

Sealing SealingOf(const std::shared_ptr<const std::string>& bytes) {
  if (!bytes || bytes->size() < kLeastSealedBody) return {};
  try {
    std::lock_guard lock(mu);
    const Sealed* found = slotOf(bytes.get());
    if (!found) return {std::nullopt, true};
    return {rangeOf(*found, bytes->size()), false};
  } catch (...) {
    return {};
  }
}

}  // namespace service
