// The saved catalogue's writer, its one reader, and the store that loads and saves it.
#include "catalogue/saved_catalogue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "catalogue/saved_bytes.h"
#include "fonts/collection.h"
#include "fonts/directory.h"
#include "platform/allocation_burst.h"
#include "platform/allocator.h"
#include "platform/file_writes.h"
#include "platform/read_only_file.h"
#include "platform/small_files.h"
#include "platform/this_program.h"

namespace catalogue {

// The saved form holds every field of these records, so a face or a Result read back is the one
// a scan made. A field added to one of them changes its size and stops the build here: write and
// read the new field (and raise kSavedFormat), then update the size.
static_assert(sizeof(fonts::Face) == 432 && sizeof(fonts::Table) == 48 &&
                  sizeof(fonts::Maker) == 128,
              "a face field the saved catalogue does not write");
static_assert(sizeof(FileEntry) == 88 && sizeof(platform::FileStamp) == 40,
              "a file entry field the saved catalogue does not write");
static_assert(sizeof(LastScan) == 288 && sizeof(Result) == 80 && sizeof(Family) == 120 &&
                  sizeof(Skipped) == 40 && sizeof(Hidden) == 16 && sizeof(Env) == 88 &&
                  sizeof(OSLists) == 56 && sizeof(WindowsLists) == 48,
              "a last scan field the saved catalogue does not write");

namespace {

constexpr std::string_view kMagic{"MHFCAT\r\n", 8};
constexpr size_t kHeadFixed = 8 + 4 + 8;  // magic, format, whole length
constexpr size_t kHashBytes = 8;
// The fewest bytes each thing takes in the saved form (every field at its shortest), which bound
// the counts a file may claim for the bytes it has.
constexpr size_t kMinTableBytes = 3;
constexpr size_t kMinFaceBytes = 21;
constexpr size_t kMinEntryBytes = 10;
constexpr size_t kMinFamilyBytes = 5;
// Entries go in blocks of this many (the last one fewer), each with its count and length in an
// index before them, so that a start reads the blocks in several tasks at once: at 50,000
// entries one task takes longer than fontconfig's whole listing.
constexpr size_t kBlockEntries = 1024;
constexpr size_t kMinBlockIndexBytes = 2;
// The most tasks that read blocks.
constexpr unsigned kMaxReadingTasks = 8;

size_t varintSize(uint64_t x) {
  size_t n = 1;
  for (; x >= 0x80; x >>= 7) ++n;
  return n;
}

uint64_t rotl(uint64_t x, int r) {
  return (x << r) | (x >> (64 - r));
}

uint64_t load64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

using Writer = SavedWriter;
using Reader = SavedReader;

void writeFace(Writer& w, const std::string& path, const fonts::Face& face) {
  if (face.Path == path) {
    w.v(0);
  } else {
    w.v(face.Path.size() + 1);
    w.out.append(face.Path);
  }
  w.z(face.Index);
  w.u8(static_cast<uint8_t>(face.Kind));
  w.z(face.Dir);
  w.z(face.Base);
  w.z(face.End);
  w.v(face.Version);
  w.v(face.Tables.size());
  for (const fonts::Table& table : face.Tables) {
    w.s(table.Tag);
    w.z(table.Offset);
    w.z(table.Length);
  }
  w.u8(static_cast<uint8_t>((face.Damaged ? 1 : 0) | (face.Italic ? 2 : 0) |
                            (face.Variable ? 4 : 0)));
  w.s(face.Family);
  w.s(face.Style);
  w.s(face.FullName);
  w.s(face.PostscriptName);
  w.z(face.Weight);
  w.z(face.FsType);
  w.s(face.Maker.Code);
  w.s(face.Maker.Manufacturer);
  w.s(face.Maker.URL);
  w.s(face.Maker.Words);
  w.u8(static_cast<uint8_t>(face.Origin));
  w.s(face.Source);
}

void writeEntry(Writer& w, const std::string& path, const FileEntry& entry) {
  w.s(path);
  w.v(static_cast<uint64_t>(entry.stamp.size));
  w.z(entry.stamp.modified);
  w.z(entry.stamp.changed);
  w.v(entry.stamp.file);
  w.v(entry.stamp.volume);
  w.v(entry.place);
  w.u8(static_cast<uint8_t>((entry.isFont ? 1 : 0) | (entry.reason ? 2 : 0)));
  if (entry.reason) w.u8(static_cast<uint8_t>(*entry.reason));
  w.v(entry.faces.size());
  for (const FacePtr& face : entry.faces) writeFace(w, path, *face);
}

// An enum stored as its number: only the values it has.
template <class E>
std::optional<E> enumOf(std::optional<uint8_t> v, E last) {
  if (!v || *v > static_cast<uint8_t>(last)) return std::nullopt;
  return static_cast<E>(*v);
}

// Reads one face into face, a new object made in its shared place (a face is a few hundred
// bytes, and tens of thousands are read at a start); false when the bytes are not a face.
bool readFace(Reader& r, const std::string& path, fonts::Face& face) {
  std::optional<uint64_t> pathLength = r.v();
  if (!pathLength) return false;
  if (*pathLength == 0) {
    face.Path = path;
  } else {
    std::optional<std::string> own = r.bytes(*pathLength - 1);
    if (!own) return false;
    face.Path = std::move(*own);
  }
  auto index = r.z();
  auto kind = enumOf(r.u8(), fonts::Kind::Dfont);
  auto dir = r.z(), base = r.z(), end = r.z();
  auto version = r.v();
  if (!index || !kind || !dir || !base || !end || !version || *version > UINT32_MAX) return false;
  face.Index = *index;
  face.Kind = *kind;
  face.Dir = *dir;
  face.Base = *base;
  face.End = *end;
  face.Version = static_cast<uint32_t>(*version);
  std::optional<size_t> tables = r.count(kMinTableBytes);
  if (!tables || *tables > fonts::kMaxTables) return false;
  face.Tables.reserve(*tables);
  for (size_t i = 0; i < *tables; ++i) {
    auto tag = r.s();
    auto offset = r.z(), length = r.z();
    if (!tag || !offset || !length) return false;
    face.Tables.push_back({std::move(*tag), *offset, *length});
  }
  std::optional<uint8_t> flags = r.u8();
  if (!flags || *flags > 7) return false;
  face.Damaged = *flags & 1;
  face.Italic = *flags & 2;
  face.Variable = *flags & 4;
  for (std::string* text : {&face.Family, &face.Style, &face.FullName, &face.PostscriptName}) {
    auto got = r.s();
    if (!got) return false;
    *text = std::move(*got);
  }
  auto weight = r.z(), fsType = r.z();
  if (!weight || !fsType || *weight < 1 || *weight > 1000 || *fsType < -1 || *fsType > 0xFFFF)
    return false;
  face.Weight = *weight;
  face.FsType = *fsType;
  for (std::string* text :
       {&face.Maker.Code, &face.Maker.Manufacturer, &face.Maker.URL, &face.Maker.Words}) {
    auto got = r.s();
    if (!got) return false;
    *text = std::move(*got);
  }
  auto origin = enumOf(r.u8(), fonts::Origin::System);
  auto source = r.s();
  if (!origin || !source) return false;
  face.Origin = *origin;
  face.Source = std::move(*source);
  return true;
}

std::optional<std::pair<std::string, std::shared_ptr<FileEntry>>> readEntry(Reader& r) {
  auto path = r.s();
  if (!path || path->empty()) return std::nullopt;
  auto entry = std::make_shared<FileEntry>();
  auto size = r.v();
  auto modified = r.z(), changed = r.z();
  auto file = r.v(), volume = r.v(), place = r.v();
  auto flags = r.u8();
  if (!size || *size > INT64_MAX || !modified || !changed || !file || !volume || !place ||
      *place > SIZE_MAX || !flags || *flags > 3)
    return std::nullopt;
  entry->place = static_cast<size_t>(*place);
  entry->stamp = {static_cast<int64_t>(*size), *modified, *changed, *file, *volume};
  entry->settled = true;
  entry->isFont = *flags & 1;
  if (*flags & 2) {
    auto reason = enumOf(r.u8(), fonts::SkipReason::Unreadable);
    if (!reason) return std::nullopt;
    entry->reason = *reason;
  }
  std::optional<size_t> faces = r.count(kMinFaceBytes);
  if (!faces || *faces > fonts::kMaxFaces) return std::nullopt;
  entry->faces.reserve(*faces);
  for (size_t i = 0; i < *faces; ++i) {
    auto face = std::make_shared<fonts::Face>();
    if (!readFace(r, *path, *face)) return std::nullopt;
    entry->faces.push_back(std::move(face));
  }
  return std::pair{std::move(*path), std::move(entry)};
}

// A face of the last scan's Result: which entry (in written order) and which of its faces.
using FacePlaces = std::unordered_map<const fonts::Face*, std::pair<size_t, size_t>>;

void writeTexts(Writer& w, const auto& texts) {
  w.v(texts.size());
  for (const std::string& text : texts) w.s(text);
}

// False when a face of the Result is none of the entries'.
bool writeLast(Writer& w, const LastScan& last, const FacePlaces& places) {
  w.u8(static_cast<uint8_t>(last.how));
  writeTexts(w, last.listed);
  if (!last.lists) {
    w.u8(0);
  } else if (!last.lists->Windows) {
    w.u8(1);
  } else {
    w.u8(2);
    writeTexts(w, last.lists->Windows->System);
    writeTexts(w, last.lists->Windows->Optional);
  }
  w.u8(static_cast<uint8_t>(last.env.OS));
  w.s(last.env.Home);
  w.v(last.env.Vars.size());
  for (const auto& [name, value] : last.env.Vars) {
    w.s(name);
    w.s(value);
  }
  const Result& result = last.result;
  w.u8(static_cast<uint8_t>(result.OS));
  w.u8(static_cast<uint8_t>(result.How));
  w.z(result.Files);
  w.z(result.Hidden.Families);
  w.z(result.Hidden.Fonts);
  w.v(result.Skipped.size());
  for (const Skipped& skipped : result.Skipped) {
    w.s(skipped.Path);
    w.u8(static_cast<uint8_t>(skipped.Reason));
  }
  w.v(result.Families.size());
  for (const Family& family : result.Families) {
    w.s(family.Name);
    w.s(family.Key);
    w.u8(static_cast<uint8_t>(family.Origin));
    writeTexts(w, family.Sources);
    w.v(family.Faces.size());
    for (const FacePtr& face : family.Faces) {
      auto it = places.find(face.get());
      if (it == places.end()) return false;
      w.v(it->second.first);
      w.v(it->second.second);
    }
  }
  return true;
}

std::optional<std::vector<std::string>> readTexts(Reader& r) {
  std::optional<size_t> n = r.count();
  if (!n) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(*n);
  for (size_t i = 0; i < *n; ++i) {
    auto text = r.s();
    if (!text) return std::nullopt;
    out.push_back(std::move(*text));
  }
  return out;
}

// What the last scan was made from: how the files were listed, the site's lists and the Env.
bool readScanInput(Reader& r, LastScan& last) {
  auto how = enumOf(r.u8(), ReadFrom::Folders);
  auto listed = readTexts(r);
  auto lists = r.u8();
  if (!how || !listed || !lists || *lists > 2) return false;
  last.how = *how;
  // Written from the set, so in its order: each name goes in at the end, moved, not copied
  // (at 50,000 files these are as many texts as the entries' faces have names).
  for (std::string& name : *listed) last.listed.emplace_hint(last.listed.end(), std::move(name));
  if (*lists >= 1) last.lists.emplace();
  if (*lists == 2) {
    auto system = readTexts(r);
    auto optional = readTexts(r);
    if (!system || !optional) return false;
    last.lists->Windows = WindowsLists{std::move(*system), std::move(*optional)};
  }
  auto os = enumOf(r.u8(), OS::Linux);
  auto home = r.s();
  auto vars = r.count(2);
  if (!os || !home || !vars) return false;
  last.env.OS = *os;
  last.env.Home = std::move(*home);
  for (size_t i = 0; i < *vars; ++i) {
    auto name = r.s();
    auto value = r.s();
    if (!name || !value) return false;
    last.env.Vars.insert_or_assign(std::move(*name), std::move(*value));
  }
  return true;
}

// Each face of the last scan's families as written: its entry's place (below the entry count)
// and its place among that entry's faces, in the families' order.
using FacePlacesRead = std::vector<std::pair<size_t, size_t>>;

// The families of the last scan, each with its faces still none; their written places go to
// places, to be looked up once the entries are read (placedFaces).
bool readFamilies(Reader& r, size_t entries, Result& result, FacePlacesRead& places) {
  auto families = r.count(kMinFamilyBytes);
  if (!families) return false;
  result.Families.reserve(*families);
  places.reserve(*families);  // most families have one face
  for (size_t i = 0; i < *families; ++i) {
    Family family;
    auto name = r.s(), key = r.s();
    auto origin = enumOf(r.u8(), fonts::Origin::System);
    auto sources = readTexts(r);
    auto faces = r.count(2);
    if (!name || !key || !origin || !sources || !faces || *faces == 0) return false;
    family.Name = std::move(*name);
    family.Key = std::move(*key);
    family.Origin = *origin;
    family.Sources = std::move(*sources);
    family.Faces.resize(*faces);
    for (size_t k = 0; k < *faces; ++k) {
      auto entry = r.v(), face = r.v();
      if (!entry || !face || *entry >= entries || *face >= fonts::kMaxFaces) return false;
      places.emplace_back(static_cast<size_t>(*entry), static_cast<size_t>(*face));
    }
    result.Families.push_back(std::move(family));
  }
  return true;
}

// The faces of the families, found by their places among the entries as read; false when a
// place names no face. Allocates nothing: each family has its room already.
bool placedFaces(const FacePlacesRead& places, const std::vector<const FileEntry*>& entries,
                 Result& result) {
  size_t next = 0;
  for (Family& family : result.Families) {
    for (FacePtr& placed : family.Faces) {
      if (next == places.size()) return false;
      const auto& [entry, face] = places[next++];
      if (entry >= entries.size() || face >= entries[entry]->faces.size()) return false;
      placed = entries[entry]->faces[face];
    }
  }
  return next == places.size();
}

// The last scan, its families' faces still to be placed (placedFaces): it is read while the
// entries are, which it names only by place. entries is how many the file holds.
std::optional<LastScan> readLast(Reader& r, size_t entries, FacePlacesRead& places) {
  LastScan last;
  if (!readScanInput(r, last)) return std::nullopt;
  Result& result = last.result;
  auto resultOS = enumOf(r.u8(), OS::Linux);
  auto resultHow = enumOf(r.u8(), ReadFrom::Folders);
  auto files = r.z(), hiddenFamilies = r.z(), hiddenFonts = r.z();
  auto skipped = r.count(2);
  if (!resultOS || !resultHow || !files || !hiddenFamilies || !hiddenFonts || !skipped)
    return std::nullopt;
  result.OS = *resultOS;
  result.How = *resultHow;
  result.Files = *files;
  result.Hidden = {*hiddenFamilies, *hiddenFonts};
  result.Skipped.reserve(*skipped);
  for (size_t i = 0; i < *skipped; ++i) {
    auto path = r.s();
    auto reason = enumOf(r.u8(), fonts::SkipReason::Unreadable);
    if (!path || !reason) return std::nullopt;
    result.Skipped.push_back({std::move(*path), *reason});
  }
  if (!readFamilies(r, entries, result, places)) return std::nullopt;
  return last;
}

}  // namespace

namespace {

// The hash that closes a whole saved catalogue, as written there: it stands for the file's
// bytes, so what the file holds is known without hashing it again (at 50,000 files a hash of
// the whole takes about 10 ms).
uint64_t sealOf(std::string_view whole) {
  return load64(reinterpret_cast<const unsigned char*>(whole.data() + whole.size() - kHashBytes));
}

}  // namespace

uint64_t SavedHash(std::string_view bytes) {
  constexpr uint64_t k1 = 0x9E3779B185EBCA87ull, k2 = 0xC2B2AE3D27D4EB4Full;
  constexpr uint64_t k3 = 0x165667B19E3779F9ull;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  // Four lanes of 8 bytes each: independent multiplications, so the loop runs at memory speed.
  std::array<uint64_t, 4> lanes = {k1 + k2, k2, 0, 0 - k1};
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    for (size_t j = 0; j < 4; ++j) lanes[j] = rotl(lanes[j] + load64(p + i + 8 * j) * k2, 31) * k1;
  }
  uint64_t h = rotl(lanes[0], 1) + rotl(lanes[1], 7) + rotl(lanes[2], 12) + rotl(lanes[3], 18);
  h ^= n * k3;
  for (; i + 8 <= n; i += 8) h = rotl(h ^ (rotl(load64(p + i) * k2, 31) * k1), 27) * k1 + k3;
  for (; i < n; ++i) h = rotl(h ^ (p[i] * k3), 11) * k1;
  h ^= h >> 33;
  h *= k2;
  h ^= h >> 29;
  h *= k3;
  h ^= h >> 32;
  return h;
}

SavedOwner CurrentOwner(std::string_view version) {
  const std::string stamp = platform::ExecutableStamp();
  if (stamp.empty()) return {{}, platform::CurrentUserIdentity()};
  return {std::string(version) + "/" + stamp, platform::CurrentUserIdentity()};
}

namespace {

// The last scan's part of the file: a 1 and the scan, its faces named by their entries' places
// in entries (as they will be written), or a 0 when there is none or it cannot be written.
Writer lastScanOf(const SavedEntries& entries, const std::shared_ptr<const LastScan>& last) {
  Writer lastScan;
  if (last) {
    FacePlaces places;
    for (size_t i = 0; i < entries.size(); ++i)
      for (size_t k = 0; k < entries[i].second.faces.size(); ++k)
        places.emplace(entries[i].second.faces[k].get(), std::pair{i, k});
    lastScan.u8(1);
    if (!writeLast(lastScan, *last, places)) lastScan.out.clear();
  }
  if (lastScan.out.empty()) lastScan.u8(0);
  return lastScan;
}

}  // namespace

// Longer than most, and kept whole: what fits under limit is decided to the byte from the head,
// the block index and the body as they grow together, and the lambdas that decide it share them.
std::string SavedCatalogueOf(SavedEntries entries, const SavedOwner& owner,
                             const std::shared_ptr<const LastScan>& last, size_t limit) {
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  Writer w;
  w.out.append(kMagic);
  w.fixed(kSavedFormat, 4);
  w.fixed(0, 8);  // the whole length, once known
  w.s(owner.build);
  w.s(owner.user);
  // The last scan refers to the entries by their written place, so it is made first; and the
  // count goes before the entries, so it is the number that fit under the cap: the entries go
  // into a body of their own.
  Writer lastScan = lastScanOf(entries, last);
  Writer body;
  size_t count = 0;
  // The index of the blocks that the first entryCount entries make, given where the last block
  // (the one that entry entryCount - 1 is in) begins: its bytes are known exactly, so that what
  // fits is decided to the byte.
  size_t closedIndexBytes = 0;  // the index lines of the blocks before the last
  size_t blockStart = 0;
  auto indexBytes = [&](size_t entryCount) {
    if (entryCount == 0) return varintSize(0);
    const size_t blocks = (entryCount + kBlockEntries - 1) / kBlockEntries;
    const size_t inLast = entryCount - (blocks - 1) * kBlockEntries;
    return varintSize(blocks) + closedIndexBytes + varintSize(inLast) +
           varintSize(body.out.size() - blockStart);
  };
  auto fits = [&](size_t entryCount, size_t lastBytes) {
    return w.out.size() + varintSize(entryCount) + indexBytes(entryCount) + body.out.size() +
               lastBytes + kHashBytes <=
           limit;
  };
  std::vector<std::pair<size_t, size_t>> blocks;  // (entries, bytes)
  for (const auto& [path, entry] : entries) {
    if (count > 0 && count % kBlockEntries == 0) {
      blocks.emplace_back(kBlockEntries, body.out.size() - blockStart);
      closedIndexBytes += varintSize(kBlockEntries) + varintSize(blocks.back().second);
      blockStart = body.out.size();
    }
    const size_t before = body.out.size();
    writeEntry(body, path, entry);
    if (!fits(count + 1, 1)) {
      body.out.resize(before);
      break;
    }
    ++count;
  }
  if (count > blocks.size() * kBlockEntries)
    blocks.emplace_back(count - blocks.size() * kBlockEntries, body.out.size() - blockStart);
  // The last scan only with every entry it refers to, and only when it fits too.
  if (count != entries.size() || !fits(count, lastScan.out.size())) {
    lastScan.out.clear();
    lastScan.u8(0);
  }
  w.v(count);
  w.v(blocks.size());
  for (const auto& [inBlock, bytes] : blocks) {
    w.v(inBlock);
    w.v(bytes);
  }
  w.out.append(body.out);
  w.out.append(lastScan.out);
  w.patch(12, w.out.size() + kHashBytes, 8);
  w.fixed(SavedHash(w.out), 8);
  return std::move(w.out);
}

namespace {

// The entries of one block, in their written order.
using BlockEntries = std::vector<std::pair<std::string, std::shared_ptr<FileEntry>>>;

// The blocks read in several tasks. Each task puts the entries of a block it has read into
// entries (under a lock, so the map is made while the other blocks are still read) and each
// entry's place in the written order into inOrder; the caller's own task first does beside, then
// joins the others. False when a block does not read whole or a path comes twice (our writer
// writes each path once): a repeat is kept aside rather than dropped, since the last scan may
// name its faces, and the caller refuses the file.
bool readBlocks(const std::vector<std::string_view>& blocks, const std::vector<size_t>& inBlocks,
                const std::function<void()>& beside, FileEntries& entries,
                std::vector<const FileEntry*>& inOrder, BlockEntries& repeats) {
  std::atomic<size_t> next{0};
  std::atomic<bool> whole{true};
  std::mutex mu;  // guards entries and repeats
  auto work = [&] {
    for (size_t b = next++; b < blocks.size(); b = next++) {
      try {
        Reader block(blocks[b]);
        BlockEntries got;
        got.reserve(inBlocks[b]);
        for (size_t i = 0; i < inBlocks[b]; ++i) {
          auto entry = readEntry(block);
          if (!entry) break;
          got.push_back(std::move(*entry));
        }
        if (got.size() != inBlocks[b] || block.left() != 0) {
          whole = false;
          continue;
        }
        // Every block before the last holds kBlockEntries entries (the index says so).
        for (size_t i = 0; i < got.size(); ++i)
          inOrder[b * kBlockEntries + i] = got[i].second.get();
        std::lock_guard lock(mu);
        for (auto& [path, entry] : got) {
          // try_emplace moves neither the path nor the entry when the path is there already.
          if (entries.try_emplace(std::move(path), std::move(entry)).second) continue;
          repeats.emplace_back(std::string(), std::move(entry));
          whole = false;
        }
      } catch (const std::bad_alloc&) {
        // Out of memory in a task of the pool, where it would end the process: the block stays
        // unread, so the file reads as none.
        whole = false;
      }
    }
  };
  {
    const unsigned tasks = static_cast<unsigned>(
        std::min<size_t>({blocks.size(), std::max(1u, std::thread::hardware_concurrency()),
                          platform::AllocatingTasks(kMaxReadingTasks)}));
    std::vector<std::jthread> pool;
    try {
      for (unsigned t = 1; t < tasks; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
      // No more threads to be had: the tasks started so far and this one read every block.
    }
    beside();
    work();
  }  // the pool joins here
  return whole;
}

// A check that runs in a task of its own from construction on, beside what the caller does
// meanwhile; passed waits for it. Where no thread can be had it runs in passed instead.
class CheckBeside {
 public:
  explicit CheckBeside(std::function<bool()> check) : check_(std::move(check)) {
    try {
      task_ = std::jthread([this] { run(); });
    } catch (const std::system_error&) {
    }
  }
  bool passed() {
    if (task_.joinable()) {
      task_.join();
    } else if (!ran_) {
      run();
    }
    return passed_;
  }

 private:
  void run() {
    ran_ = true;
    try {
      passed_ = check_();
    } catch (const std::bad_alloc&) {
      passed_ = false;  // in a task of the pool it would end the process
    }
  }

  std::function<bool()> check_;
  bool ran_ = false;
  bool passed_ = false;
  std::jthread task_;  // last: joined before the members it uses go
};

// What follows the head: the owner, the index, the blocks and the last scan. Kept whole: each
// check of the index guards the reads after it.
std::optional<SavedCatalogue> readAfterHead(Reader r, const SavedOwner& owner) {
  if (r.s() != owner.build || r.s() != owner.user) return std::nullopt;
  std::optional<size_t> count = r.count(kMinEntryBytes);
  std::optional<size_t> blockCount = r.count(kMinBlockIndexBytes);
  if (!count || !blockCount) return std::nullopt;
  // The index: every block but the last holds kBlockEntries entries, none is empty, the counts
  // add up to the entries and the lengths to no more than the bytes there are.
  std::vector<std::string_view> blocks;
  std::vector<size_t> inBlocks;
  blocks.reserve(*blockCount);
  inBlocks.reserve(*blockCount);
  size_t entriesSeen = 0, bodyBytes = 0;
  std::vector<size_t> lengths;
  lengths.reserve(*blockCount);
  for (size_t i = 0; i < *blockCount; ++i) {
    std::optional<uint64_t> inBlock = r.v(), length = r.v();
    if (!inBlock || !length || *inBlock == 0 || *inBlock > kBlockEntries ||
        (i + 1 < *blockCount && *inBlock != kBlockEntries) || *length > r.left() ||
        *length < *inBlock * kMinEntryBytes)
      return std::nullopt;
    entriesSeen += static_cast<size_t>(*inBlock);
    bodyBytes += static_cast<size_t>(*length);
    if (bodyBytes > r.left()) return std::nullopt;
    inBlocks.push_back(static_cast<size_t>(*inBlock));
    lengths.push_back(static_cast<size_t>(*length));
  }
  if (entriesSeen != *count) return std::nullopt;
  for (size_t length : lengths) blocks.push_back(*r.view(length));

  // From here on tens of thousands of faces are made, most of them in the reading tasks. The
  // last scan, which follows the blocks, is read meanwhile: it names the entries' faces by
  // place, and they are looked up once the blocks are in.
  const platform::AllocationBurst burst;
  std::optional<LastScan> last;
  FacePlacesRead places;
  bool lastRead = false;
  SavedCatalogue saved;
  saved.entries.reserve(*count);
  std::vector<const FileEntry*> inOrder(*count);
  BlockEntries repeats;
  const bool blocksRead = readBlocks(
      blocks, inBlocks,
      [&] {
        std::optional<uint8_t> hasLast = r.u8();
        if (!hasLast || *hasLast > 1) return;
        if (*hasLast == 1) {
          last = readLast(r, *count, places);
          if (!last) return;
        }
        lastRead = r.left() == 0;
      },
      saved.entries, inOrder, repeats);
  if (!lastRead || !blocksRead) return std::nullopt;
  if (last) {
    if (!placedFaces(places, inOrder, last->result)) return std::nullopt;
    saved.last = std::make_shared<const LastScan>(std::move(*last));
  }
  return saved;
}

}  // namespace

std::optional<SavedCatalogue> ReadSavedCatalogue(std::string_view bytes, const SavedOwner& owner) {
  if (owner.build.empty() || owner.user.empty()) return std::nullopt;
  if (bytes.size() < kHeadFixed + kHashBytes || bytes.size() > kMaxSavedBytes) return std::nullopt;
  Reader head(bytes);
  if (head.bytes(kMagic.size()) != kMagic) return std::nullopt;
  if (head.fixed(4) != kSavedFormat) return std::nullopt;
  if (head.fixed(8) != bytes.size()) return std::nullopt;
  const std::string_view covered = bytes.substr(0, bytes.size() - kHashBytes);
  const std::optional<uint64_t> sealed = Reader(bytes.substr(covered.size())).fixed(8);
  // The hash of the whole (some 10 ms at 50,000 files) is taken while the rest is read: the
  // reader takes any bytes safely, and a file whose hash differs reads as none all the same.
  CheckBeside hashed([&] { return sealed == SavedHash(covered); });
  std::optional<SavedCatalogue> saved = readAfterHead(Reader(covered.substr(kHeadFixed)), owner);
  if (!hashed.passed()) return std::nullopt;
  return saved;
}

std::optional<std::string> ReadSavedFile(const std::string& path) {
  auto file = platform::ReadOnlyFile::Open(path);
  if (!file) return std::nullopt;
  const int64_t size = (*file)->size();
  if (size <= 0 || static_cast<uint64_t>(size) > kMaxSavedBytes) return std::nullopt;
  // Room left unwritten: the read writes every byte of it, and filling it first would touch
  // each of its pages once more (some 1,100 at 10,000 files).
  std::string bytes;
  bool read = false;
  bytes.resize_and_overwrite(static_cast<size_t>(size), [&](char* room, size_t n) {
    read = (*file)->readAt(0, std::span(reinterpret_cast<uint8_t*>(room), n)).has_value();
    return read ? n : 0;
  });
  if (!read) return std::nullopt;
  return bytes;
}

std::expected<void, std::string> WriteSavedFile(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".new";
  auto done = [&]() -> std::expected<void, std::string> {
    auto file = platform::NewFile::Create(temporary);
    if (!file) return std::unexpected(file.error());
    if (auto wrote =
            file->write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        !wrote)
      return wrote;
    if (auto closed = file->close(); !closed) return closed;
    return platform::RenameOver(temporary, path);
  }();
  if (!done) (void)platform::RemoveFile(temporary);
  return done;
}

std::optional<SavedCatalogue> CatalogueStore::read(const std::shared_future<void>& parseAfter) {
  std::optional<std::string> bytes = ReadSavedFile(path_);
  if (!bytes) return std::nullopt;
  if (parseAfter.valid()) (void)parseAfter.wait_for(std::chrono::seconds(5));
  std::optional<SavedCatalogue> saved = ReadSavedCatalogue(*bytes, owner_);
  if (!saved) return std::nullopt;
  std::lock_guard lock(mu_);
  onDisk_ = sealOf(*bytes);
  return saved;
}

void CatalogueStore::fill(FileCache& cache, SavedCatalogue saved) {
  cache.keep(std::move(saved.entries));
  cache.keepLast(saved.last);
  std::lock_guard lock(mu_);
  handed_ = std::move(saved.last);
}

bool CatalogueStore::load(FileCache& cache) {
  std::optional<SavedCatalogue> saved = read();
  if (!saved) return false;
  fill(cache, std::move(*saved));
  return true;
}

BackgroundLoad::BackgroundLoad(std::shared_ptr<CatalogueStore> store,
                               std::shared_future<void> parseAfter)
    : store_(std::move(store)), reading_([store = store_, parseAfter = std::move(parseAfter)] {
        return store->read(parseAfter);
      }) {}

bool BackgroundLoad::fill(FileCache& cache, std::chrono::milliseconds limit) {
  if (!reading_.wait(limit)) return false;
  std::optional<SavedCatalogue> saved = reading_.take();
  if (!saved) return false;
  store_->fill(cache, std::move(*saved));
  return true;
}

bool BackgroundLoad::pending() const {
  return reading_.pending();
}

SharedResult ScanAfterLoad(const InstalledFiles& installed, const std::optional<OSLists>& lists,
                           const Env& env, FileCache& cache, BackgroundLoad* loading,
                           std::chrono::milliseconds limit,
                           std::optional<std::vector<std::optional<platform::FileStamp>>> given) {
  // While the reading goes on, or once the cache holds entries: stamps taken for an empty cache
  // would be the scan's own work done twice (every file is then opened anyway). With entries
  // the scan would stat every file itself, in fewer tasks than StampsOf's.
  std::vector<std::optional<platform::FileStamp>> stamps;
  bool taken = given.has_value();
  if (taken) {
    stamps = std::move(*given);
  } else if (loading && loading->pending()) {
    stamps = StampsOf(installed.files);
    taken = true;
  }
  if (loading) (void)loading->fill(cache, limit);
  if (!taken && cache.size() > 0) {
    stamps = StampsOf(installed.files);
    taken = true;
  }
  return ScanShared(installed, lists, env, {.cache = &cache, .stamps = taken ? &stamps : nullptr});
}

void CatalogueStore::save(const FileCache& cache) {
  if (owner_.build.empty() || owner_.user.empty()) return;
  {
    // The very Result handed over last time (or loaded) was given again: nothing changed.
    std::lock_guard lock(mu_);
    if (handed_ && cache.peekLast() == handed_) return;
  }
  FileCache::Copy copy = cache.copySettled();
  {
    std::lock_guard lock(mu_);
    handed_ = copy.last;
  }
  writer_.hand(std::move(copy));
}

void CatalogueStore::write(FileCache::Copy copy) {
  std::optional<uint64_t> onDisk;
  {
    std::lock_guard lock(mu_);
    onDisk = onDisk_;
  }
  const std::string bytes = SavedCatalogueOf(std::move(copy.entries), owner_, copy.last);
  const uint64_t hash = sealOf(bytes);
  if (onDisk == hash) return;
  const bool wrote = WriteSavedFile(path_, bytes).has_value();
  std::lock_guard lock(mu_);
  onDisk_ = wrote ? std::optional(hash) : std::nullopt;
  if (wrote) ++writes_;
}

bool CatalogueStore::idle(std::chrono::milliseconds limit) {
  return writer_.idle(limit);
}

int64_t CatalogueStore::writes() const {
  std::lock_guard lock(mu_);
  return writes_;
}

}  // namespace catalogue
