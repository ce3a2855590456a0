// The few sealed files of the shared bodies in use, each made once, kept beside a weak
// reference to its bytes: when the bytes go (their scan state was replaced and its last answer
// sent), the file goes at the next call.
#include "service/shared_body.h"

#include <array>
#include <mutex>

#include "platform/sealed_file.h"

namespace service {

namespace {

struct Sealed {
  std::weak_ptr<const std::string> bytes;
  const std::string* at = nullptr;                     // which bytes, while they live
  std::shared_ptr<const platform::ReadOnlyFile> file;  // none: could not be made
};

// A new scan state replaces the one before; a few at once are kept for answers of the older
// state still under way and for a ?fresh answer beside the held one.
constexpr size_t kKept = 4;

std::mutex mu;
std::array<Sealed, kKept> kept;
size_t nextSlot = 0;

}  // namespace

std::optional<fonts::FileRange> SealedRangeOf(const std::shared_ptr<const std::string>& bytes) {
  if (!bytes || bytes->size() < kLeastSealedBody) return std::nullopt;
  try {
    std::lock_guard lock(mu);
    const Sealed* found = nullptr;
    for (auto& s : kept) {
      if (s.at && s.bytes.expired()) s = Sealed{};
      if (s.at == bytes.get() && !found) found = &s;
    }
    if (!found) {
      Sealed made{bytes, bytes.get(), platform::SealedFileOf(*bytes)};
      // An empty slot if there is one, else the next in turn.
      Sealed* slot = &kept[nextSlot];
      for (auto& s : kept)
        if (!s.at) slot = &s;
      if (slot == &kept[nextSlot]) nextSlot = (nextSlot + 1) % kKept;
      *slot = std::move(made);
      found = slot;
    }
    if (!found->file) return std::nullopt;
    return fonts::FileRange{found->file, 0, static_cast<int64_t>(bytes->size())};
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace service
