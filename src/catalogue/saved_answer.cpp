// The saved list answer's writer, its one reader, and the store that reads and saves it.
#include "catalogue/saved_answer.h"

#include <system_error>
#include <thread>
#include <utility>

#include "catalogue/saved_bytes.h"
#include "catalogue/scan.h"

namespace catalogue {
namespace {

constexpr std::string_view kMagic = "MHANSWER";
// format, answer length, magic and hash: the trailer's fixed end.
constexpr size_t kFixedEnd = 4 + 8 + kMagic.size() + 8;

// A text as the trailer holds it: a u32 length, then its bytes (not the catalogue's varint).
void putText(SavedWriter& w, std::string_view text) {
  w.fixed(text.size(), 4);
  w.out.append(text);
}

std::optional<std::string_view> readText(SavedReader& r) {
  const std::optional<uint64_t> length = r.fixed(4);
  if (!length) return std::nullopt;
  return r.view(static_cast<size_t>(*length));
}

}  // namespace

std::string SavedAnswerOf(std::string_view text, uint64_t key, int64_t families,
                          const std::vector<std::string>& files, const SavedOwner& owner) {
  size_t trailer = 4 + owner.build.size() + 4 + owner.user.size() + 8 + 8 + 4 + kFixedEnd;
  for (const std::string& file : files) trailer += 4 + file.size();
  if (files.size() > UINT32_MAX || text.size() > kMaxSavedBytes ||
      kMaxSavedBytes - text.size() < trailer)
    return {};
  SavedWriter w;
  w.out.reserve(text.size() + trailer);
  w.out += text;
  putText(w, owner.build);
  putText(w, owner.user);
  w.fixed(key, 8);
  w.fixed(static_cast<uint64_t>(families), 8);
  w.fixed(files.size(), 4);
  for (const std::string& file : files) putText(w, file);
  w.fixed(kSavedAnswerFormat, 4);
  w.fixed(text.size(), 8);
  w.out += kMagic;
  w.fixed(SavedHash(w.out), 8);
  return std::move(w.out);
}

namespace {

// A saved answer's trailer, read before its closing hash is checked: the answer's fields, its
// text's length and the hash the file closes with.
struct Unsealed {
  SavedAnswer answer;  // without its text
  size_t length = 0;
  uint64_t hash = 0;
};

// The trailer of all, read within its own bytes; none when it is not one of this format written
// by owner. Nothing here vouches for the bytes yet: every read is bounded.
std::optional<Unsealed> unsealedOf(std::string_view all, const SavedOwner& owner) {
  if (owner.build.empty() || owner.user.empty()) return std::nullopt;
  if (all.size() < kFixedEnd || all.size() > kMaxSavedBytes) return std::nullopt;
  const size_t end = all.size() - kFixedEnd;
  SavedReader fixed(all.substr(end));
  const auto format = fixed.fixed(4);
  const auto length = fixed.fixed(8);
  const auto magic = fixed.view(kMagic.size());
  const auto hash = fixed.fixed(8);
  if (!format || *format != kSavedAnswerFormat || !length || *length > end || magic != kMagic ||
      !hash)
    return std::nullopt;
  // The trailer's fields are read within the trailer alone: a field that ran on into the fixed
  // end would leave no room to measure a count against.
  SavedReader trailer(all.substr(*length, end - *length));
  const auto build = readText(trailer);
  const auto user = readText(trailer);
  const auto key = trailer.fixed(8);
  const auto families = trailer.fixed(8);
  const auto count = trailer.fixed(4);
  if (!build || !user || !key || !families || !count) return std::nullopt;
  if (*build != owner.build || *user != owner.user) return std::nullopt;
  if (*families > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  // Each file takes four bytes at least: a count past what is left is refused before any room
  // is made for it.
  if (*count > trailer.left() / 4) return std::nullopt;
  Unsealed out{
      {*key, static_cast<int64_t>(*families), nullptr, {}}, static_cast<size_t>(*length), *hash};
  out.answer.files.reserve(static_cast<size_t>(*count));
  for (uint64_t i = 0; i < *count; ++i) {
    const auto file = readText(trailer);
    if (!file) return std::nullopt;
    out.answer.files.emplace_back(*file);
  }
  // The trailer's fields end where its fixed end begins, to the byte.
  if (trailer.left() != 0) return std::nullopt;
  return out;
}

// Whether all closes with the hash of all its other bytes.
bool sealedWith(std::string_view all, uint64_t hash) {
  return hash == SavedHash(all.substr(0, all.size() - 8));
}

// The answer of unsealed, its text bytes' own buffer cut to its length.
SavedAnswer withText(Unsealed unsealed, std::string bytes) {
  bytes.resize(unsealed.length);
  unsealed.answer.text = std::make_shared<const std::string>(std::move(bytes));
  return std::move(unsealed.answer);
}

// From this size on the store checks the closing hash in a task of its own, beside its files'
// stamps: the hash of 4.6 MB (10,000 fonts) took about 3 ms, a task's start a tenth of one.
constexpr size_t kHashBesideFrom = size_t{1} << 20;

}  // namespace

std::optional<SavedAnswer> ReadSavedAnswer(std::string bytes, const SavedOwner& owner) {
  std::optional<Unsealed> unsealed = unsealedOf(bytes, owner);
  if (!unsealed || !sealedWith(bytes, unsealed->hash)) return std::nullopt;
  return withText(std::move(*unsealed), std::move(bytes));
}

AnswerMatch MatchOf(const StampedAnswer& answer, const InstalledFiles& installed,
                    const std::optional<OSLists>& lists, const Env& env) {
  if (answer.saved.files != installed.files) return {};
  const uint64_t key =
      ScanKeyOf(InputsKey(installed.how, installed.listed, lists, env), answer.filesKey);
  return {true, key == answer.saved.key};
}

namespace {

// The answer at path, read as owner's, with its files' stamps; none when there is no usable file.
std::optional<StampedAnswer> readStamped(const std::string& path, const SavedOwner& owner) {
  std::optional<std::string> bytes = ReadSavedFile(path);
  if (!bytes) return std::nullopt;
  std::optional<Unsealed> unsealed = unsealedOf(*bytes, owner);
  if (!unsealed) return std::nullopt;
  // The files' stamps need no hash: a large answer's is checked beside them, and an answer
  // whose hash disagrees reads as none all the same.
  std::optional<bool> sealed;
  std::jthread hashing;  // joined before what it reads goes
  if (bytes->size() >= kHashBesideFrom) {
    try {
      hashing = std::jthread([&] { sealed = sealedWith(*bytes, unsealed->hash); });
    } catch (const std::system_error&) {
      // No task to be had: hashed here, after the stamps.
    }
  }
  StampedAnswer out{{}, StampsOf(unsealed->answer.files), 0};
  out.filesKey = FilesKey(unsealed->answer.files, out.stamps);
  if (hashing.joinable()) hashing.join();
  if (!sealed) sealed = sealedWith(*bytes, unsealed->hash);
  if (!*sealed) return std::nullopt;
  out.saved = withText(std::move(*unsealed), std::move(*bytes));
  return out;
}

}  // namespace

AnswerStore::AnswerStore(std::string path, SavedOwner owner)
    : path_(std::move(path)),
      owner_(std::move(owner)),
      reading_([path = path_, owner = owner_] { return readStamped(path, owner); }),
      writer_([this](Pending next) { write(std::move(next)); }) {}

std::optional<StampedAnswer> AnswerStore::take(std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(mu_);
    if (taken_) return std::nullopt;
    taken_ = true;
  }
  if (!reading_.wait(limit)) return std::nullopt;
  std::optional<StampedAnswer> read = reading_.take();
  if (!read) return std::nullopt;
  std::lock_guard lock(mu_);
  // A write handed over meanwhile tells the file's key itself.
  if (!onDisk_ && !writer_.busy()) onDisk_ = read->saved.key;
  return read;
}

void AnswerStore::save(uint64_t key, std::shared_ptr<const std::string> text, int64_t families,
                       std::shared_ptr<const std::vector<std::string>> files) {
  if (owner_.build.empty() || owner_.user.empty() || !text || !files) return;
  {
    std::lock_guard lock(mu_);
    if (onDisk_ == key && !writer_.busy()) return;
  }
  writer_.hand(Pending{key, families, std::move(text), std::move(files)});
}

void AnswerStore::write(Pending next) {
  {
    std::lock_guard lock(mu_);
    if (onDisk_ == next.key) return;
  }
  const std::string bytes = SavedAnswerOf(*next.text, next.key, next.families, *next.files, owner_);
  const uint64_t key = next.key;
  next = {};  // the answer's own text is the scan's state's: not held past here
  const bool wrote = !bytes.empty() && WriteSavedFile(path_, bytes).has_value();
  std::lock_guard lock(mu_);
  onDisk_ = wrote ? std::optional(key) : std::nullopt;
  if (wrote) ++writes_;
}

bool AnswerStore::idle(std::chrono::milliseconds limit) {
  return writer_.idle(limit);
}

int64_t AnswerStore::writes() const {
  std::lock_guard lock(mu_);
  return writes_;
}

}  // namespace catalogue
