// The saved catalogue: what is written reads back field for field; anything that is not one
// whole file of this format, build and user reads as none; a start from it opens no unchanged
// file and answers what a start without it answers.
#include "catalogue/saved_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>

#include "catalogue/scan.h"
#include "fixtures/files.h"
#include "fixtures/print_enums.h"
#include "fixtures/same_face.h"
#include "fixtures/sfnt_builder.h"
#include "fonts/collection.h"
#include "fonts/directory.h"
#include "fonts/font_file.h"

namespace catalogue {
namespace {

const SavedOwner kOwner{"0.1.3/1234:5678", "uid:1000"};

// A face with every field away from its default, so a field the format drops shows.
fonts::Face fullFace(const std::string& path, int64_t index) {
  fonts::Face f;
  f.Path = path;
  f.Index = index;
  f.Kind = index < 0 ? fonts::Kind::Otf : fonts::Kind::Dfont;
  f.Dir = 12 + index;
  f.Base = 256;
  f.End = (int64_t{1} << 40) + 3;
  f.Version = 0x4F54544F;
  f.Tables = {
      {"name", 1000, 20}, {"OS/2", -5, 1ll << 33}, {"\xc3\xbf\x01 x", 7, 0}, {"name", 1000, 20}};
  f.Damaged = true;
  f.Italic = true;
  f.Variable = true;
  f.Family = "Zoë Sans";
  f.Style = "Bold Italic";
  f.FullName = "Zoë Sans Bold Italic";
  f.PostscriptName = "ZoeSans-BoldItalic";
  f.Weight = 1000;
  f.FsType = 0xFFFF;
  f.Maker = {"ZOE", "Zoë Type", "https://zoe.example/", "zoë type\nhttps://zoe.example/"};
  f.Origin = fonts::Origin::Optional;
  f.Source = "Adobe Fonts";
  return f;
}

FileEntry entryWith(std::vector<fonts::Face> faces, std::optional<fonts::SkipReason> reason = {},
                    bool isFont = true) {
  FileEntry e;
  e.stamp = {int64_t{1} << 41, -17, int64_t{1} << 62, ~uint64_t{0}, 42};
  e.settled = true;
  e.isFont = isFont;
  e.reason = reason;
  for (auto& f : faces) e.faces.push_back(std::make_shared<const fonts::Face>(std::move(f)));
  return e;
}

SavedEntries withPlaces(SavedEntries entries) {
  for (size_t i = 0; i < entries.size(); ++i) entries[i].second.place = 1000 * i + 3;
  return entries;
}

SavedEntries sampleEntries() {
  fonts::Face plain = fullFace("/f/a.otf", -1);
  fonts::Face defaults;  // every field at its default, the path aside
  defaults.Path = "/f/b.ttf";
  fonts::Face elsewhere = fullFace("/another/path", 3);  // a face whose path is not its file's
  return withPlaces({
      {"/f/a.otf", entryWith({plain})},
      {"/f/b.ttf", entryWith({defaults})},
      {"/f/c.dfont", entryWith({fullFace("/f/c.dfont", 0), fullFace("/f/c.dfont", 2), elsewhere})},
      {"/f/d.woff2", entryWith({}, fonts::SkipReason::Woff)},
      {"/f/e.ttf", entryWith({}, fonts::SkipReason::Unreadable)},
      {"/f/notes.txt", entryWith({}, std::nullopt, false)},
  });
}

// A last scan over entries: its families hold faces of the entries, in another order.
std::shared_ptr<const LastScan> lastOf(const SavedEntries& e) {
  auto last = std::make_shared<LastScan>();
  last->how = ReadFrom::Registry;
  last->listed = {"A-PS", "Zoe-PS"};
  last->lists = OSLists{WindowsLists{{"arial", "segoeui"}, {"zoesans"}}};
  last->env = {OS::Windows,
               "C:\\Users\\Zoë",
               {{"WINDIR", "C:\\Windows"}, {"LOCALAPPDATA", "C:\\Users\\Zoë\\AppData\\Local"}}};
  Result& r = last->result;
  r.OS = OS::Windows;
  r.How = ReadFrom::Registry;
  r.Files = 6;
  r.Hidden = {1, 2};
  r.Skipped = {{"/f/d.woff2", fonts::SkipReason::Woff},
               {"/f/e.ttf", fonts::SkipReason::Unreadable}};
  r.Families = {
      {"Zoë Sans",
       "zoë sans",
       fonts::Origin::Optional,
       {"Adobe Fonts", "Another folder"},
       {e[2].second.faces[1], e[0].second.faces[0], e[2].second.faces[0]}},
      {"b", "b", fonts::Origin::None, {"Windows"}, {e[1].second.faces[0]}},
  };
  return last;
}

std::string sample() {
  const SavedEntries entries = sampleEntries();
  return SavedCatalogueOf(entries, kOwner, lastOf(entries));
}

// What sample() is, as the native build wrote it.
constexpr size_t kSampleSize = 1369;
constexpr uint64_t kSampleHash = 9445717348468031460ull;

// The file's length field and hash made right again after a change, so the reader's other
// checks are what decides.
std::string resealed(std::string bytes) {
  for (int i = 0; i < 8; ++i) bytes[12 + i] = static_cast<char>((bytes.size() >> (8 * i)) & 0xFF);
  const uint64_t hash = SavedHash(std::string_view(bytes).substr(0, bytes.size() - 8));
  for (int i = 0; i < 8; ++i)
    bytes[bytes.size() - 8 + i] = static_cast<char>((hash >> (8 * i)) & 0xFF);
  return bytes;
}

TEST(SavedCatalogueTest, ReadsBackEveryFieldOfEveryEntry) {
  const SavedEntries written = sampleEntries();
  std::optional<SavedCatalogue> read = ReadSavedCatalogue(sample(), kOwner);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->entries.size(), written.size());
  for (const auto& [path, entry] : written) {
    ASSERT_TRUE(read->entries.contains(path)) << path;
    const FileEntry& got = *read->entries.at(path);
    EXPECT_EQ(got.place, entry.place) << path;
    EXPECT_EQ(got.stamp, entry.stamp) << path;
    EXPECT_TRUE(got.settled);
    EXPECT_EQ(got.isFont, entry.isFont) << path;
    EXPECT_EQ(got.reason, entry.reason) << path;
    ASSERT_EQ(got.faces.size(), entry.faces.size()) << path;
    for (size_t i = 0; i < got.faces.size(); ++i)
      EXPECT_EQ(fixtures::FaceDifference(*got.faces[i], *entry.faces[i]), "");
  }
}

TEST(SavedCatalogueTest, ReadsBackTheLastScanWithTheEntriesOwnFaces) {
  const SavedEntries written = sampleEntries();
  const std::shared_ptr<const LastScan> last = lastOf(written);
  std::optional<SavedCatalogue> read =
      ReadSavedCatalogue(SavedCatalogueOf(written, kOwner, last), kOwner);
  ASSERT_TRUE(read.has_value());
  ASSERT_NE(read->last, nullptr);
  EXPECT_EQ(read->last->how, last->how);
  EXPECT_EQ(read->last->listed, last->listed);
  ASSERT_TRUE(read->last->lists && read->last->lists->Windows);
  EXPECT_EQ(read->last->lists->Windows->System, last->lists->Windows->System);
  EXPECT_EQ(read->last->lists->Windows->Optional, last->lists->Windows->Optional);
  EXPECT_EQ(read->last->env.OS, last->env.OS);
  EXPECT_EQ(read->last->env.Home, last->env.Home);
  EXPECT_EQ(read->last->env.Vars, last->env.Vars);
  EXPECT_EQ(fixtures::ResultDifference(read->last->result, last->result), "");
  // The Result's faces are the very objects of the entries, so a rescan keeps them.
  const auto& families = read->last->result.Families;
  ASSERT_EQ(families.size(), 2u);
  EXPECT_EQ(families[0].Faces[0], read->entries.at("/f/c.dfont")->faces[1]);
  EXPECT_EQ(families[0].Faces[1], read->entries.at("/f/a.otf")->faces[0]);
  EXPECT_EQ(families[1].Faces[0], read->entries.at("/f/b.ttf")->faces[0]);

  // Lists without Windows lists, and none, come back as they were.
  for (const std::optional<OSLists>& lists :
       {std::optional<OSLists>(OSLists{}), std::optional<OSLists>()}) {
    auto other = std::make_shared<LastScan>(*last);
    other->lists = lists;
    auto got = ReadSavedCatalogue(SavedCatalogueOf(written, kOwner, other), kOwner);
    ASSERT_TRUE(got && got->last);
    EXPECT_EQ(got->last->lists.has_value(), lists.has_value());
    if (lists) {
      EXPECT_FALSE(got->last->lists->Windows.has_value());
    }
  }
}

// A last scan with a face that none of the entries has (its file was left out) is not saved.
TEST(SavedCatalogueTest, ALastScanWithAFaceOfNoEntryIsLeftOut) {
  SavedEntries written = sampleEntries();
  const std::shared_ptr<const LastScan> last = lastOf(written);
  written.erase(written.begin());  // /f/a.otf, whose face the first family holds
  std::optional<SavedCatalogue> read =
      ReadSavedCatalogue(SavedCatalogueOf(written, kOwner, last), kOwner);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->entries.size(), 5u);
  EXPECT_EQ(read->last, nullptr);
}

// The last scan is read beside the entries and names their faces by place, looked up only
// once the entries are in: a place past the entries, or past its entry's faces, is refused.
// sample()'s last family ends with its one face, entry 1's face 0, just before the hash.
TEST(SavedCatalogueTest, ALastScanFaceIsLookedUpByItsPlace) {
  const std::string bytes = sample();
  const size_t entryAt = bytes.size() - 10, faceAt = bytes.size() - 9;
  ASSERT_EQ(bytes[entryAt], 1);
  ASSERT_EQ(bytes[faceAt], 0);
  const struct {
    int entry, face;
    const char* path;  // the face's file, or none when the file is refused
  } cases[] = {
      {1, 0, "/f/b.ttf"},    // as written
      {2, 2, "/f/c.dfont"},  // the last face of the entry with three
      {1, 1, nullptr},       // past the faces of an entry with one
      {2, 3, nullptr},       // past the faces of the entry with three
      {3, 0, nullptr},       // an entry with no face
      {6, 0, nullptr},       // past the entries
  };
  for (const auto& c : cases) {
    std::string spoilt = bytes;
    spoilt[entryAt] = static_cast<char>(c.entry);
    spoilt[faceAt] = static_cast<char>(c.face);
    const std::optional<SavedCatalogue> read = ReadSavedCatalogue(resealed(spoilt), kOwner);
    ASSERT_EQ(read.has_value(), c.path != nullptr) << c.entry << "/" << c.face;
    if (!read) continue;
    ASSERT_NE(read->last, nullptr);
    const FacePtr& got = read->last->result.Families.back().Faces.back();
    EXPECT_EQ(got, read->entries.at(c.path)->faces[static_cast<size_t>(c.face)]);
  }
}

// The form is the same bytes on every build (fixed little-endian integers, no padding or
// struct copies), so this number is the same natively and under Wine: a file one build writes
// reads on the other.
TEST(SavedCatalogueTest, TheSameBytesOnEveryBuild) {
  const std::string bytes = sample();
  EXPECT_EQ(bytes.size(), kSampleSize);
  EXPECT_EQ(SavedHash(bytes), kSampleHash);
}

// More entries than one block holds: they come back whole and in place across the blocks,
// the last scan's faces are the entries' own whichever block they are in, and the cap keeps
// the first entries by path to the byte at a block's end as anywhere else.
TEST(SavedCatalogueTest, EntriesOfManyBlocksReadBackAndAreCappedToTheByte) {
  constexpr size_t kMany = 2 * 1024 + 5;
  SavedEntries entries;
  for (size_t i = 0; i < kMany; ++i) {
    char path[32];
    std::snprintf(path, sizeof path, "/many/%05zu.ttf", i);
    entries.emplace_back(path, entryWith({fullFace(path, -1)}));
  }
  entries = withPlaces(std::move(entries));
  auto last = std::make_shared<LastScan>();
  last->result.Files = static_cast<int64_t>(kMany);
  last->result.Families = {{"Zoë Sans",
                            "zoë sans",
                            fonts::Origin::Optional,
                            {"Adobe Fonts"},
                            {entries[kMany - 1].second.faces[0], entries[0].second.faces[0],
                             entries[1500].second.faces[0]}}};
  std::optional<SavedCatalogue> read =
      ReadSavedCatalogue(SavedCatalogueOf(entries, kOwner, last), kOwner);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->entries.size(), kMany);
  for (const auto& [path, entry] : entries) {
    const FileEntry& got = *read->entries.at(path);
    EXPECT_EQ(got.place, entry.place) << path;
    ASSERT_EQ(got.faces.size(), 1u) << path;
    EXPECT_EQ(got.faces[0]->Path, path);
  }
  ASSERT_TRUE(read->last);
  const auto& faces = read->last->result.Families.at(0).Faces;
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_EQ(faces[0], read->entries.at(entries[kMany - 1].first)->faces[0]);
  EXPECT_EQ(faces[1], read->entries.at(entries[0].first)->faces[0]);
  EXPECT_EQ(faces[2], read->entries.at(entries[1500].first)->faces[0]);

  for (size_t kept : {size_t{1024}, size_t{1025}, size_t{2048}, kMany - 1}) {
    SCOPED_TRACE(kept);
    const SavedEntries first(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(kept));
    const size_t exact = SavedCatalogueOf(first, kOwner).size();
    EXPECT_EQ(SavedCatalogueOf(entries, kOwner, nullptr, exact), SavedCatalogueOf(first, kOwner));
    std::optional<SavedCatalogue> under =
        ReadSavedCatalogue(SavedCatalogueOf(entries, kOwner, nullptr, exact - 1), kOwner);
    ASSERT_TRUE(under.has_value());
    EXPECT_EQ(under->entries.size(), kept - 1);
  }
}

// The blocks' index must say exactly what follows it: every other count, a length a byte
// short or long, or no blocks for the entries, is not our writer's.
TEST(SavedCatalogueTest, ABlockIndexThatDoesNotFitItsEntriesIsRefused) {
  const std::string bytes = sample();
  // The index follows the head, the owner's two texts and the entry count (one byte: 6).
  const size_t index = 20 + 1 + kOwner.build.size() + 1 + kOwner.user.size() + 1;
  ASSERT_EQ(bytes[index - 1], 6);
  ASSERT_EQ(bytes[index], 1);      // one block
  ASSERT_EQ(bytes[index + 1], 6);  // of six entries
  const struct {
    const char* what;
    size_t at;
    int by;
  } cases[] = {
      {"no blocks", index, -1},        {"two blocks", index, +1},
      {"five entries", index + 1, -1}, {"seven entries", index + 1, +1},
      {"a byte short", index + 2, -1}, {"a byte long", index + 2, +1},
  };
  ASSERT_TRUE(ReadSavedCatalogue(bytes, kOwner).has_value());
  for (const auto& c : cases) {
    std::string changed = bytes;
    changed[c.at] = static_cast<char>(changed[c.at] + c.by);
    EXPECT_FALSE(ReadSavedCatalogue(resealed(changed), kOwner).has_value()) << c.what;
  }
}

TEST(SavedCatalogueTest, TheSameEntriesInAnyOrderGiveTheSameBytes) {
  const SavedEntries entries = sampleEntries();
  SavedEntries reversed = entries;
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(SavedCatalogueOf(reversed, kOwner, lastOf(entries)),
            SavedCatalogueOf(entries, kOwner, lastOf(entries)));
}

TEST(SavedCatalogueTest, WhatIsNotOneWholeFileOfOursReadsAsNone) {
  const std::string good = sample();
  ASSERT_TRUE(ReadSavedCatalogue(good, kOwner));
  auto at = [&](size_t i, char c) {
    std::string b = good;
    b[i] = c;
    return b;
  };
  // Where the first entry's fields lie: after the fixed head, the build, the user and the count.
  const size_t entries = 20 + 1 + kOwner.build.size() + 1 + kOwner.user.size() + 1;
  const struct {
    const char* what;
    std::string bytes;
    SavedOwner owner;
  } cases[] = {
      {"nothing", "", kOwner},
      {"another magic", at(0, 'X'), kOwner},
      {"another format", resealed(at(8, static_cast<char>(kSavedFormat + 1))), kOwner},
      {"another build", good, {"0.1.3/9999:5678", kOwner.user}},
      {"another user", good, {kOwner.build, "uid:0"}},
      {"an owner that cannot tell", good, {"", kOwner.user}},
      {"a byte changed", at(good.size() / 2, good[good.size() / 2] ^ 0x40), kOwner},
      {"a wrong hash", at(good.size() - 1, good.back() ^ 1), kOwner},
      {"a byte more", good + "x", kOwner},
      {"a byte more, resealed", resealed(good.substr(0, good.size() - 8) + "x" + "12345678"),
       kOwner},
      {"an entry count past the entries", resealed(at(entries - 1, 7)), kOwner},
      {"an empty path", resealed(at(entries, 0)), kOwner},
  };
  for (const auto& c : cases) EXPECT_FALSE(ReadSavedCatalogue(c.bytes, c.owner)) << c.what;

  // Cut short anywhere, with or without a hash that fits what is left.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(ReadSavedCatalogue(good.substr(0, n), kOwner)) << "cut at " << n;
    if (n >= 28) {
      EXPECT_FALSE(ReadSavedCatalogue(resealed(good.substr(0, n)), kOwner)) << n;
    }
  }
  // Any single byte changed, even with the file resealed, is refused or reads as some entries:
  // never a crash, never more entries than were written.
  for (size_t i = 20; i + 8 < good.size(); ++i) {
    std::string b = good;
    b[i] = static_cast<char>(b[i] ^ 0xFF);
    EXPECT_FALSE(ReadSavedCatalogue(b, kOwner)) << i;
    if (auto got = ReadSavedCatalogue(resealed(b), kOwner)) {
      EXPECT_LE(got->entries.size(), 6u) << i;
    }
  }
}

// Our writer writes each path once; a file with one twice is refused, also when its last scan
// holds the faces of both (the entries' map is made while the last scan is read, and the entry
// that the map leaves out must still be there for it: the sanitizer build shows one that is not).
TEST(SavedCatalogueTest, APathWrittenTwiceIsRefused) {
  SavedEntries entries = sampleEntries();
  // The repeat comes first in the file, and the last scan reads many families before the one
  // that holds both, so that the map has met the repeat long before.
  entries.emplace_back("/0.otf", entryWith({fullFace("/0.otf", -1)}));
  entries.emplace_back("/0.otf", entryWith({fullFace("/0.otf", -1)}));
  auto last = std::make_shared<LastScan>(*lastOf(entries));
  const FacePtr one = entries[entries.size() - 2].second.faces[0];
  const FacePtr other = entries.back().second.faces[0];
  for (int i = 0; i < 20000; ++i)
    last->result.Families.push_back({"Many", "many", fonts::Origin::Own, {}, {one}});
  last->result.Families.push_back({"Twice", "twice", fonts::Origin::Own, {}, {one, other}});
  for (const std::shared_ptr<const LastScan>& with :
       {std::shared_ptr<const LastScan>(last), std::shared_ptr<const LastScan>()}) {
    const std::string bytes = SavedCatalogueOf(entries, kOwner, with);
    EXPECT_FALSE(ReadSavedCatalogue(bytes, kOwner)) << (with ? "with" : "without") << " last scan";
  }
}

// Values a face never has are refused, so what reaches the service is a face the reader could
// have made.
TEST(SavedCatalogueTest, FieldsOutOfTheirRangeAreRefused) {
  const struct {
    const char* what;
    std::function<void(fonts::Face&)> spoil;
  } cases[] = {
      {"weight 0", [](fonts::Face& f) { f.Weight = 0; }},
      {"weight 1001", [](fonts::Face& f) { f.Weight = 1001; }},
      {"fstype 65536", [](fonts::Face& f) { f.FsType = 0x10000; }},
      {"fstype -2", [](fonts::Face& f) { f.FsType = -2; }},
      {"kind 4", [](fonts::Face& f) { f.Kind = static_cast<fonts::Kind>(4); }},
      {"origin 4", [](fonts::Face& f) { f.Origin = static_cast<fonts::Origin>(4); }},
      {"more tables than a directory may have",
       [](fonts::Face& f) {
         f.Tables.resize(fonts::kMaxTables + 1, {"x", 0, 0});
       }},
  };
  for (const auto& c : cases) {
    fonts::Face f = fullFace("/f/a.otf", -1);
    c.spoil(f);
    SavedEntries entries{{"/f/a.otf", entryWith({f})}};
    EXPECT_FALSE(ReadSavedCatalogue(SavedCatalogueOf(entries, kOwner), kOwner)) << c.what;
  }
  SavedEntries reason{{"/f/a", entryWith({}, static_cast<fonts::SkipReason>(4))}};
  EXPECT_FALSE(ReadSavedCatalogue(SavedCatalogueOf(reason, kOwner), kOwner));
  // As many faces as a collection may give are taken; one more is not.
  for (size_t faces : {size_t{fonts::kMaxFaces}, size_t{fonts::kMaxFaces} + 1}) {
    SavedEntries many{
        {"/f/c.ttc", entryWith(std::vector<fonts::Face>(faces, fullFace("/f/c.ttc", 0)))}};
    EXPECT_EQ(ReadSavedCatalogue(SavedCatalogueOf(many, kOwner), kOwner).has_value(),
              faces == fonts::kMaxFaces)
        << faces;
  }
}

TEST(SavedCatalogueTest, TheCapLeavesOutTheLastScanThenWholeEntries) {
  const SavedEntries entries = sampleEntries();
  const std::string withLast = SavedCatalogueOf(entries, kOwner, lastOf(entries));
  std::optional<SavedCatalogue> fits = ReadSavedCatalogue(
      SavedCatalogueOf(entries, kOwner, lastOf(entries), withLast.size()), kOwner);
  ASSERT_TRUE(fits);
  EXPECT_NE(fits->last, nullptr);
  std::optional<SavedCatalogue> over = ReadSavedCatalogue(
      SavedCatalogueOf(entries, kOwner, lastOf(entries), withLast.size() - 1), kOwner);
  ASSERT_TRUE(over);
  EXPECT_EQ(over->last, nullptr);
  EXPECT_EQ(over->entries.size(), 6u);

  const std::string whole = SavedCatalogueOf(sampleEntries(), kOwner);
  for (size_t limit : {size_t{0}, size_t{60}, whole.size() / 2, whole.size() - 1, whole.size()}) {
    const std::string capped = SavedCatalogueOf(sampleEntries(), kOwner, nullptr, limit);
    std::optional<SavedCatalogue> read = ReadSavedCatalogue(capped, kOwner);
    ASSERT_TRUE(read.has_value()) << limit;
    if (limit >= 60) {
      EXPECT_LE(capped.size(), limit);
    }
    if (limit == whole.size()) {
      EXPECT_EQ(read->entries.size(), 6u);
    } else {
      EXPECT_LT(read->entries.size(), 6u) << limit;
    }
    // The entries kept are the first by path, whole.
    std::optional<SavedCatalogue> all = ReadSavedCatalogue(whole, kOwner);
    for (const auto& [path, entry] : read->entries)
      EXPECT_EQ(entry->faces.size(), all->entries.at(path)->faces.size()) << path;
  }
}

TEST(SavedHashTest, EveryByteAndTheLengthCount) {
  std::string bytes(100, 'a');
  const uint64_t h = SavedHash(bytes);
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string b = bytes;
    b[i] = 'b';
    EXPECT_NE(SavedHash(b), h) << i;
  }
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_NE(SavedHash(std::string_view(bytes).substr(0, n)), h) << n;
  EXPECT_NE(SavedHash(std::string(64, '\0')), SavedHash(std::string(65, '\0')));
}

// Font files in a folder, and a store in another.
class SavedSet {
 public:
  std::string add(const std::string& name, const fixtures::Bytes& bytes) {
    std::string path = fonts_.path() + "/" + name;
    fixtures::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    files_.push_back(path);
    return path;
  }
  InstalledFiles installed() const { return {ReadFrom::Folders, files_, {}}; }
  Env env() const { return {OS::Linux, fonts_.path(), {}}; }
  std::string savedPath() const { return data_.path() + "/fonts.catalogue"; }

 private:
  fixtures::TempFolder fonts_, data_;
  std::vector<std::string> files_;
};

fixtures::Bytes face(const std::string& family) {
  return fixtures::Sfnt(fixtures::NamedFace(family, "Regular"));
}

void addMixed(SavedSet& set) {
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    set.add("f" + n + ".ttf", face("Family " + n));
  }
  set.add("c.ttc", fixtures::Collection(
                       {fixtures::NamedFace("Coll", "A"), fixtures::NamedFace("Coll", "B")}));
  set.add("r.dfont", fixtures::ResourceFileOf({fixtures::NamedFace("Res", "Bold")}));
  set.add("w.woff2", fixtures::Text("wOF2 and then some bytes"));
  set.add("n.txt", fixtures::Text("no font at all"));
  set.add(".hidden.ttf", face(".Hidden"));
}

TEST(CatalogueStoreTest, AStartAfterNothingChangedOpensNoFontFile) {
  SavedSet set;
  addMixed(set);
  const Result plain = Scan(set.installed(), std::nullopt, set.env(), {.threads = 1});
  {
    FileCache cache(0);
    CatalogueStore store(set.savedPath(), kOwner);
    EXPECT_FALSE(store.load(cache));  // nothing saved yet
    (void)Scan(set.installed(), std::nullopt, set.env(), {.cache = &cache});
    store.save(cache);
    ASSERT_TRUE(store.idle(std::chrono::seconds(10)));
    EXPECT_EQ(store.writes(), 1);
  }
  // The next start.
  FileCache cache(0);
  CatalogueStore store(set.savedPath(), kOwner);
  ASSERT_TRUE(store.load(cache));
  EXPECT_EQ(cache.size(), set.installed().files.size());
  const std::shared_ptr<const LastScan> loaded = cache.peekLast();
  ASSERT_NE(loaded, nullptr);
  const int64_t opensBefore = fonts::FontOpens();
  const Result started = Scan(set.installed(), std::nullopt, set.env(), {.cache = &cache});
  EXPECT_EQ(fonts::FontOpens() - opensBefore, 0);
  EXPECT_EQ(fixtures::ResultDifference(started, plain), "");
  // Nothing it was made from changed: the saved Result itself was given, not worked out anew.
  EXPECT_EQ(cache.peekLast(), loaded);
  // What it would write is what the file holds: no write.
  store.save(cache);
  ASSERT_TRUE(store.idle(std::chrono::seconds(10)));
  EXPECT_EQ(store.writes(), 0);
}

TEST(CatalogueStoreTest, AFileOfAnotherOwnerOrDamagedIsIgnoredAndRewritten) {
  SavedSet set;
  addMixed(set);
  {
    FileCache cache(0);
    CatalogueStore store(set.savedPath(), kOwner);
    (void)Scan(set.installed(), std::nullopt, set.env(), {.cache = &cache});
    store.save(cache);
    ASSERT_TRUE(store.idle(std::chrono::seconds(10)));
  }
  const std::string good = fixtures::ContentsOf(set.savedPath());
  ASSERT_FALSE(good.empty());
  const struct {
    const char* what;
    std::string bytes;
    SavedOwner owner;
  } cases[] = {
      {"another build", good, {"0.1.4/1", kOwner.user}},
      {"another user", good, {kOwner.build, "uid:1"}},
      {"cut short", good.substr(0, good.size() / 2), kOwner},
      {"not ours", "plain text", kOwner},
  };
  const Result plain = Scan(set.installed(), std::nullopt, set.env(), {.threads = 1});
  for (const auto& c : cases) {
    fixtures::WriteFile(set.savedPath(), c.bytes);
    FileCache cache(0);
    CatalogueStore store(set.savedPath(), c.owner);
    EXPECT_FALSE(store.load(cache)) << c.what;
    EXPECT_EQ(cache.size(), 0u) << c.what;
    const int64_t opensBefore = fonts::FontOpens();
    const Result got = Scan(set.installed(), std::nullopt, set.env(), {.cache = &cache});
    EXPECT_GT(fonts::FontOpens() - opensBefore, 0) << c.what;
    EXPECT_EQ(fixtures::ResultDifference(got, plain), "") << c.what;
    store.save(cache);
    ASSERT_TRUE(store.idle(std::chrono::seconds(10)));
    EXPECT_EQ(store.writes(), 1) << c.what;
    FileCache again(0);
    EXPECT_TRUE(CatalogueStore(set.savedPath(), c.owner).load(again)) << c.what;
  }
}

// Files written so recently that a coarse clock could hide a change are left out: the next
// start reads them, as a rescan would.
TEST(CatalogueStoreTest, FilesWithinTheRereadWindowAreNotSaved) {
  SavedSet set;
  addMixed(set);
  FileCache cache;  // the default two seconds: every file here is that fresh
  (void)Scan(set.installed(), std::nullopt, set.env(), {.cache = &cache});
  EXPECT_TRUE(cache.copySettled().entries.empty());
  EXPECT_EQ(cache.copySettled().last, nullptr);
  CatalogueStore store(set.savedPath(), kOwner);
  store.save(cache);
  ASSERT_TRUE(store.idle(std::chrono::seconds(10)));
  FileCache next(0);
  ASSERT_TRUE(CatalogueStore(set.savedPath(), kOwner).load(next));
  EXPECT_EQ(next.size(), 0u);
}

TEST(CatalogueStoreTest, NoUsableOwnerSavesNothing) {
  SavedSet set;
  addMixed(set);
  FileCache cache(0);
  (void)Scan(set.installed(), std::nullopt, set.env(), {.cache = &cache});
  for (const SavedOwner& owner : {SavedOwner{"", "uid:1"}, SavedOwner{"b", ""}}) {
    CatalogueStore store(set.savedPath(), owner);
    store.save(cache);
    ASSERT_TRUE(store.idle(std::chrono::seconds(10)));
    EXPECT_EQ(store.writes(), 0);
    EXPECT_FALSE(std::filesystem::exists(fixtures::PathOf(set.savedPath())));
  }
}

TEST(CatalogueStoreTest, AFolderThatCannotBeWrittenIsPassedOver) {
  SavedSet set;
  addMixed(set);
  FileCache cache(0);
  (void)Scan(set.installed(), std::nullopt, set.env(), {.cache = &cache});
  CatalogueStore store(set.savedPath() + "/no/such/folder/fonts.catalogue", kOwner);
  store.save(cache);
  ASSERT_TRUE(store.idle(std::chrono::seconds(10)));
  EXPECT_EQ(store.writes(), 0);
}

TEST(SavedOwnerTest, ThisProcessHasOne) {
  const SavedOwner owner = CurrentOwner("0.1.3");
  EXPECT_TRUE(owner.build.starts_with("0.1.3/")) << owner.build;
  EXPECT_GT(owner.build.size(), 6u);
  EXPECT_FALSE(owner.user.empty());
}

// A scan of set saved as the serving loop saves it, settled at once (the files are moments old).
void saveScanOf(const SavedSet& set) {
  FileCache cache(0);
  (void)Scan(set.installed(), std::nullopt, set.env(), {.cache = &cache});
  CatalogueStore store(set.savedPath(), kOwner);
  store.save(cache);
  ASSERT_TRUE(store.idle(std::chrono::seconds(10)));
}

TEST(BackgroundLoadTest, FillsTheCacheAsLoadDoes) {
  SavedSet set;
  addMixed(set);
  ASSERT_NO_FATAL_FAILURE(saveScanOf(set));
  auto store = std::make_shared<CatalogueStore>(set.savedPath(), kOwner);
  FileCache cache(0);
  BackgroundLoad loading(store);
  ASSERT_TRUE(loading.fill(cache, std::chrono::seconds(10)));
  EXPECT_EQ(cache.size(), set.installed().files.size());
  EXPECT_NE(cache.peekLast(), nullptr);
  // What was loaded is what the file holds: saving it again writes nothing.
  store->save(cache);
  ASSERT_TRUE(store->idle(std::chrono::seconds(10)));
  EXPECT_EQ(store->writes(), 0);

  auto none = std::make_shared<CatalogueStore>(set.savedPath() + ".missing", kOwner);
  FileCache empty(0);
  EXPECT_FALSE(BackgroundLoad(none).fill(empty, std::chrono::seconds(10)));
  EXPECT_EQ(empty.size(), 0u);
}

// Held until the enumeration has ended, the entries are made only then, and fill them as before.
TEST(BackgroundLoadTest, EntriesWaitForTheirSignal) {
  SavedSet set;
  addMixed(set);
  ASSERT_NO_FATAL_FAILURE(saveScanOf(set));
  std::promise<void> enumerated;
  BackgroundLoad loading(std::make_shared<CatalogueStore>(set.savedPath(), kOwner),
                         enumerated.get_future().share());
  FileCache cache(0);
  // Well within the few seconds the reading waits for its signal.
  EXPECT_FALSE(loading.fill(cache, std::chrono::milliseconds(300)));
  EXPECT_TRUE(loading.pending());
  EXPECT_EQ(cache.size(), 0u);
  enumerated.set_value();
  ASSERT_TRUE(loading.fill(cache, std::chrono::seconds(10)));
  EXPECT_EQ(cache.size(), set.installed().files.size());
}

}  // namespace
}  // namespace catalogue
