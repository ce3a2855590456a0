// Records, feature tags and files of faces as the reader finds them: in files the fixture builder
// writes (plain, collection and resource-fork containers, where table offsets count from different
// places) and in the fonts installed on this machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/print_enums.h"
#include "fixtures/record_fixtures.h"
#include "fixtures/sfnt_builder.h"
#include "fixtures/sfnt_verify.h"
#include "fonts/bytes.h"
#include "fonts/features.h"
#include "fonts/file_of.h"
#include "fonts/font_file.h"
#include "fonts/read_font.h"
#include "fonts/record.h"

namespace fonts {
namespace {

using fixtures::VerifySfnt;

// The record's tables must be the face's own first entries of each tag, as they lie in the file,
// apart from head's checkSumAdjustment and post's cut and version.
void expectTablesOfFile(const fixtures::VerifiedSfnt& record, const Face& face,
                        const std::vector<uint8_t>& file) {
  const Bytes bytes(file);
  for (const auto& t : record.tables) {
    const Table* source = nullptr;
    for (const Table& s : face.Tables) {
      if (s.Tag == t.tag) {
        source = &s;
        break;
      }
    }
    ASSERT_NE(source, nullptr) << t.tag;
    const int64_t length = t.tag == "post" ? 32 : source->Length;
    auto from = bytes.sub(static_cast<size_t>(source->Offset), static_cast<size_t>(length));
    ASSERT_TRUE(from.has_value()) << t.tag;
    std::vector<uint8_t> want(from->span().begin(), from->span().end());
    if (t.tag == "post") want[0] = 0, want[1] = 3, want[2] = 0, want[3] = 0;
    std::vector<uint8_t> got = t.bytes;
    if (t.tag == "head" && got.size() >= 12)
      std::copy(want.begin() + 8, want.begin() + 12, got.begin() + 8);
    EXPECT_EQ(got, want) << t.tag;
  }
}

fixtures::Face fullFace(std::string_view family, std::vector<fixtures::Table> more) {
  fixtures::Face face = fixtures::NamedFace(family);
  face.tables.push_back({"cmap", fixtures::Text("cmap of " + std::string(family)), {}, {}});
  face.tables.push_back({"hhea", fixtures::Bytes(36, 7), {}, {}});
  face.tables.push_back({"maxp", fixtures::Bytes{0, 0, 0x50, 0, 0, 9}, {}, {}});
  for (auto& t : more) face.tables.push_back(std::move(t));
  return face;
}

// A GSUB or GPOS with a feature list of these tags right after its 10-byte header.
fixtures::Bytes layoutTable(const std::vector<std::string>& tags) {
  fixtures::Bytes t;
  fixtures::PutU32(t, 0x00010000);
  fixtures::PutU16(t, 0);   // scriptListOffset
  fixtures::PutU16(t, 10);  // featureListOffset
  fixtures::PutU16(t, 0);   // lookupListOffset
  fixtures::PutU16(t, static_cast<uint32_t>(tags.size()));
  for (const std::string& tag : tags) {
    t.insert(t.end(), tag.begin(), tag.end());
    fixtures::PutU16(t, 0);
  }
  return t;
}

struct ContainerCase {
  const char* name;
  fixtures::Bytes file;
  std::string fileName;
  size_t faces;
};

TEST(ReadFaces, RecordsFeaturesAndFilesInEveryContainer) {
  const fixtures::Face one = fullFace(
      "One", {{"post", fixtures::Bytes(40, 2), {}, {}}, {"GSUB", layoutTable({"liga"}), {}, {}}});
  const fixtures::Face two = fullFace("Two", {{"fvar", fixtures::Bytes(24, 3), {}, {}},
                                              {"cmap", fixtures::Text("a second cmap"), {}, {}},
                                              {"GPOS", layoutTable({"kern", "mark"}), {}, {}}});
  const ContainerCase cases[] = {
      {"plain", fixtures::Sfnt(one), "one.ttf", 1},
      {"collection", fixtures::Collection({one, two}), "both.ttc", 2},
      {"resource fork", fixtures::ResourceFileOf({one, two}), "both.dfont", 2},
  };
  const std::vector<std::string> wantTags[] = {{"liga"}, {"kern", "mark"}};
  for (const ContainerCase& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempFile file(c.file, c.fileName);
    FontRead read = ReadFont(file.path());
    ASSERT_EQ(read.faces.size(), c.faces) << testing::PrintToString(read.reason);
    for (size_t i = 0; i < read.faces.size(); ++i) {
      const Face& face = read.faces[i];
      auto record = RecordOf(face);
      ASSERT_TRUE(record.has_value());
      auto parsed = VerifySfnt(*record);
      ASSERT_TRUE(parsed.has_value()) << parsed.error();
      expectTablesOfFile(*parsed, face, c.file);
      EXPECT_EQ(parsed->find("fvar") != nullptr, i == 1);
      EXPECT_EQ(parsed->find("post") != nullptr, i == 0);
      EXPECT_EQ(FeaturesOf(face), wantTags[i]);
      // A resource face is its own sfnt; any other face gets the whole file.
      auto whole = FileOf(face);
      ASSERT_TRUE(whole.has_value());
      EXPECT_EQ(*whole, face.Kind == Kind::Dfont ? fixtures::Sfnt(i == 0 ? one : two) : c.file);
    }
  }
}

TEST(ReadFaces, AFaceTheReaderFindsFlawedHasNoRecord) {
  struct Case {
    const char* name;
    fixtures::Face face;
    bool features;  // whether a feature list is still given
  };
  fixtures::Face noHhea = fullFace("NoHhea", {});
  std::erase_if(noHhea.tables, [](const fixtures::Table& t) { return t.tag == "hhea"; });
  fixtures::Face damaged = fullFace("Damaged", {});
  damaged.tables.back().statedLength = 1 << 20;  // 'maxp' runs past the end
  const Case cases[] = {{"no hhea", noHhea, true}, {"damaged", damaged, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fixtures::Bytes bytes = fixtures::Sfnt(c.face);
    fixtures::TempFile file(bytes);
    FontRead read = ReadFont(file.path());
    ASSERT_EQ(read.faces.size(), 1u) << testing::PrintToString(read.reason);
    auto record = RecordOf(read.faces[0]);
    ASSERT_FALSE(record.has_value());
    EXPECT_EQ(record.error(), RecordRefusal::None);
    EXPECT_EQ(FeaturesOf(read.faces[0]).has_value(), c.features);
    EXPECT_EQ(FileOf(read.faces[0]), bytes);
  }
}

// A 'cmap' of 5 MiB that the file really holds: the face is sound, but its record would pass the
// limit, so it is refused before any table is read.
TEST(ReadFaces, AHugeFaceIsRefusedUnread) {
  fixtures::Face face = fullFace("Huge", {});
  for (auto& t : face.tables)
    if (t.tag == "cmap") t.bytes.assign(5 * 1024 * 1024, 0x5A);
  fixtures::TempFile file(fixtures::Sfnt(face));
  FontRead read = ReadFont(file.path());
  ASSERT_EQ(read.faces.size(), 1u) << testing::PrintToString(read.reason);
  ASSERT_FALSE(read.faces[0].Damaged);

  auto open = openFont(file.path());
  ASSERT_TRUE(open.has_value()) << open.error();
  auto record = RecordOf(read.faces[0], *open);
  ASSERT_FALSE(record.has_value());
  EXPECT_EQ(record.error(), RecordRefusal::TooLarge);
  EXPECT_EQ(open->reads(), 0);
}

// What the record of a face from a real font must be, worked out from its directory alone.
struct Expected {
  std::vector<std::string> tags;  // empty when the face can have no record
  int64_t size = 0;
};

Expected expectedOf(const Face& face) {
  Expected out;
  if (face.Damaged) return out;
  std::map<std::string, int64_t> first;
  for (const Table& t : face.Tables) first.emplace(t.Tag, t.Length);
  for (auto tag : kRequiredTables)
    if (!first.contains(std::string(tag))) return out;
  out.size = 12;
  for (auto tag : kRecordTables) {
    auto it = first.find(std::string(tag));
    if (it == first.end()) continue;
    int64_t length = it->second;
    if (tag == "post") {
      if (length < 32) continue;
      length = 32;
    }
    out.tags.emplace_back(tag);
    out.size += 16 + (length + 3) / 4 * 4;
  }
  return out;
}

bool sortedFeatureTags(const std::vector<std::string>& tags) {
  for (size_t i = 0; i < tags.size(); ++i) {
    if (tags[i].size() != 4) return false;
    for (char ch : tags[i])
      if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != ' ') return false;
    if (i > 0 && !(tags[i - 1] < tags[i])) return false;
  }
  return true;
}

TEST(InstalledFonts, EveryFaceGivesAVerifiedRecordItsFeaturesAndItsFile) {
  const std::vector<std::string> paths = fixtures::InstalledFontFiles();
  ASSERT_FALSE(paths.empty()) << "no files under " << fixtures::InstalledFontsRoot();
  int64_t records = 0;
  for (const std::string& path : paths) {
    FontRead read = ReadFont(path);
    if (read.faces.empty()) continue;
    auto bytes = fixtures::FileBytes(path);
    ASSERT_TRUE(bytes.has_value()) << path;
    for (const Face& face : read.faces) {
      SCOPED_TRACE(path + " #" + std::to_string(face.Index));
      const Expected want = expectedOf(face);
      auto record = RecordOf(face);
      if (want.tags.empty()) {
        ASSERT_FALSE(record.has_value());
        EXPECT_EQ(record.error(), RecordRefusal::None);
      } else if (want.size > kMaxRecordBytes) {
        ASSERT_FALSE(record.has_value());
        EXPECT_EQ(record.error(), RecordRefusal::TooLarge);
      } else {
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(static_cast<int64_t>(record->size()), want.size);
        auto parsed = VerifySfnt(*record);
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        EXPECT_EQ(parsed->tags(), want.tags);
        EXPECT_EQ(parsed->version, face.Version);
        expectTablesOfFile(*parsed, face, *bytes);
        ++records;
      }

      auto tags = FeaturesOf(face);
      ASSERT_EQ(tags.has_value(), !face.Damaged);
      if (tags) {
        EXPECT_TRUE(sortedFeatureTags(*tags)) << testing::PrintToString(*tags);
      }

      auto whole = FileOf(face);
      ASSERT_TRUE(whole.has_value());
      if (face.Kind == Kind::Dfont) {
        EXPECT_EQ(static_cast<int64_t>(whole->size()), face.End - face.Base);
      } else {
        EXPECT_TRUE(*whole == *bytes);  // a collection member gets the collection whole
      }
    }
  }
  EXPECT_GT(records, 0);
}

}  // namespace
}  // namespace fonts
