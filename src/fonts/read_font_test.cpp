#include "fonts/read_font.h"

#include <gtest/gtest.h>

#include "fixtures/print_enums.h"
#include "fixtures/sfnt_builder.h"
#include "fonts/collection.h"
#include "fonts/dfont.h"
#include "fonts/face_of.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fonts {
namespace {

using fixtures::Bytes;
using namespace std::string_literals;

FontRead readBytes(const Bytes& bytes, std::string_view name = "font.ttf") {
  fixtures::TempFile tmp(bytes, name);
  return ReadFont(tmp.path());
}

std::vector<int64_t> indexes(const FontRead& r) {
  std::vector<int64_t> out;
  for (const Face& f : r.faces) out.push_back(f.Index);
  return out;
}

// The three kinds of answer, for files that are not fonts, fonts that are not read, and fonts
// that yield nothing.
TEST(ReadFontTest, AnswersForFilesThatGiveNoFace) {
  fixtures::Face noNames;
  noNames.tables = {
      {"name",
       fixtures::NameTable({fixtures::WinName(2, "Regular"), fixtures::WinName(8, "Maker")}),
       {},
       {}}};
  Bytes manyTables = fixtures::Text("OTTO");
  fixtures::PutU16(manyTables, 1025);
  manyTables.resize(12 + 1025 * 16, 0);
  Bytes ttc5000 = fixtures::Text("ttcf");
  fixtures::PutU32(ttc5000, 0x00010000);
  fixtures::PutU32(ttc5000, 5000);
  ttc5000.resize(100, 0);
  const Bytes woff2 = fixtures::Text("wOF2\x00\x01\x00\x00 rest of a woff2 file"s);

  struct Case {
    const char* what;
    Bytes bytes;
    std::string name;
    bool isFont;
    std::optional<SkipReason> reason;
  };
  const Case cases[] = {
      {"empty file", {}, "a.ttf", false, {}},
      {"11-byte OTTO", fixtures::Text("OTTO\x00\x01\x00\x00\x00\x00\x00"s), "a.otf", false, {}},
      {"12 bytes of text", fixtures::Text("hello world!"), "a.ttf", false, {}},
      {"woff2", woff2, "a.woff2", true, SkipReason::Woff},
      {"pfb", fixtures::Text("\x80\x01 segment of type 1"), "a.pfb", true, SkipReason::Type1},
      {"pcf.gz", fixtures::Text("\x1F\x8B\x08\x00 compressed bitmap"s), "a.pcf.gz", true,
       SkipReason::Bitmap},
      {"1025 tables", manyTables, "a.otf", true, SkipReason::Unreadable},
      {"no table names", fixtures::Sfnt(noNames), "a.ttf", true, SkipReason::Unreadable},
      {"collection claiming 5000 fonts in 100 bytes", ttc5000, "a.ttc", true,
       SkipReason::Unreadable},
      {"collection of none", fixtures::Collection({}), "a.ttc", true, SkipReason::Unreadable},
      {"resource map outside the file",
       fixtures::ResourceFileOf({fixtures::NamedFace("A")}, {.statedMapOffset = 0x7FFFFFF0}),
       "a.dfont", true, SkipReason::Unreadable},
      {"dfont of nothing", fixtures::Text("not a resource file at all"), "a.dfont", true,
       SkipReason::Unreadable},
  };
  for (const Case& c : cases) {
    FontRead r = readBytes(c.bytes, c.name);
    EXPECT_EQ(r.isFont, c.isFont) << c.what;
    EXPECT_EQ(r.reason, c.reason) << c.what;
    EXPECT_TRUE(r.faces.empty()) << c.what;
  }
}

TEST(ReadFontTest, FoldersPipesAndMissingFilesAreNotFonts) {
  fixtures::TempFolder folder;
  EXPECT_FALSE(ReadFont(folder.path()).isFont);
  EXPECT_FALSE(ReadFont(folder.path() + "/missing.ttf").isFont);
#ifndef _WIN32
  const std::string fifo = folder.path() + "/pipe.ttf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FontRead r = ReadFont(fifo);  // must come back at once, not wait for a writer
  EXPECT_FALSE(r.isFont);
  EXPECT_FALSE(r.reason);
#endif
}

TEST(ReadFontTest, PlainSfntGivesOneWholeFileFace) {
  fixtures::Face otf = fixtures::NamedFace("Cff Face");
  otf.version = 0x4F54544F;
  fixtures::Face onlyPostscript;
  onlyPostscript.tables = {{"name", fixtures::NameTable({fixtures::WinName(6, "OnlyPS")}), {}, {}}};
  struct Case {
    fixtures::Face face;
    Kind kind;
    std::string family, postscript;
  };
  const Case cases[] = {
      {otf, Kind::Otf, "Cff Face", "CffFaceRegular"},
      {fixtures::NamedFace("Tt Face"), Kind::Ttf, "Tt Face", "TtFaceRegular"},
      {onlyPostscript, Kind::Ttf, "", "OnlyPS"},
  };
  for (const Case& c : cases) {
    const Bytes bytes = fixtures::Sfnt(c.face);
    fixtures::TempFile tmp(bytes, "X.dfont");  // the magic decides, not the name
    FontRead r = ReadFont(tmp.path());
    ASSERT_EQ(r.faces.size(), 1u) << c.family;
    const Face& f = r.faces[0];
    EXPECT_TRUE(r.isFont);
    EXPECT_EQ(f.Kind, c.kind);
    EXPECT_EQ(f.Index, -1);
    EXPECT_EQ(f.Path, tmp.path());
    EXPECT_EQ(f.Dir, 0);
    EXPECT_EQ(f.Base, 0);
    EXPECT_EQ(f.End, int64_t(bytes.size()));
    EXPECT_EQ(f.Family, c.family);
    EXPECT_EQ(f.PostscriptName, c.postscript);
  }
}

TEST(ReadFontTest, CollectionMembersKeepTheirIndexWhenOthersFail) {
  fixtures::Face empty;  // a directory of 0 tables
  fixtures::Face unnamed;
  unnamed.tables = {{"OS/2", fixtures::Os2Table({}), {}, {}}};
  const Bytes ttc = fixtures::Collection(
      {fixtures::NamedFace("Zero"), empty, fixtures::NamedFace("Two", "Bold"), unnamed});
  FontRead r = readBytes(ttc, "c.ttc");
  ASSERT_TRUE(r.isFont);
  EXPECT_EQ(indexes(r), (std::vector<int64_t>{0, 2}));
  for (const Face& f : r.faces) {
    EXPECT_EQ(f.Kind, Kind::Ttc);
    EXPECT_EQ(f.Base, 0);
    EXPECT_EQ(f.End, int64_t(ttc.size()));
  }
  EXPECT_EQ(r.faces[1].Style, "Bold");
  EXPECT_GT(r.faces[1].Dir, r.faces[0].Dir);
}

TEST(ReadFontTest, CollectionOfMoreThan256ReadsTheFirst256) {
  const Bytes ttc =
      fixtures::Collection(std::vector<fixtures::Face>(300, fixtures::NamedFace("M")));
  FontRead r = readBytes(ttc, "big.ttc");
  ASSERT_EQ(r.faces.size(), 256u);
  EXPECT_EQ(r.faces.back().Index, 255);
}

TEST(ReadFontTest, ResourceFileFacesCountFromTheirResource) {
  fixtures::Face broken;
  broken.statedNumTables = 0;
  const Bytes a = fixtures::Sfnt(fixtures::NamedFace("First"));
  const Bytes dfont =
      fixtures::ResourceFile({{"FOND", Bytes(30)},
                              {"sfnt", a},
                              {"sfnt", fixtures::Sfnt(broken)},
                              {"sfnt", fixtures::Sfnt(fixtures::NamedFace("Third"))}});
  FontRead r = readBytes(dfont, "Family.DFONT");
  ASSERT_TRUE(r.isFont);
  EXPECT_EQ(indexes(r), (std::vector<int64_t>{0, 2}));
  const Face& first = r.faces[0];
  EXPECT_EQ(first.Kind, Kind::Dfont);
  EXPECT_EQ(first.Family, "First");
  EXPECT_EQ(first.Dir, 256 + 4 + 30 + 4);
  EXPECT_EQ(first.Base, first.Dir);
  EXPECT_EQ(first.End, first.Base + int64_t(a.size()));
  EXPECT_FALSE(first.Damaged);
  EXPECT_EQ(r.faces[1].Family, "Third");

  // A stated length beyond the file ends the face at the file's end.
  const Bytes longer =
      fixtures::ResourceFileOf({fixtures::NamedFace("Long")}, {.statedDataLength = 0x7FFFFFFF});
  FontRead l = readBytes(longer, "long.dfont");
  ASSERT_EQ(l.faces.size(), 1u);
  EXPECT_EQ(l.faces[0].End, int64_t(longer.size()));
}

TEST(ReadFontTest, ResourceFileOf300FacesGivesTheFirst256) {
  const Bytes dfont =
      fixtures::ResourceFileOf(std::vector<fixtures::Face>(300, fixtures::NamedFace("R")));
  FontRead r = readBytes(dfont, "many.dfont");
  ASSERT_EQ(r.faces.size(), 256u);
  EXPECT_EQ(r.faces.back().Index, 255);
}

TEST(ReadFontTest, DamagedFacesAreDescribedOrDroppedByTheirNames) {
  // Whose only 'name' entry runs past the end: no names, left out.
  fixtures::Face lost = fixtures::NamedFace("Lost");
  for (auto& t : lost.tables) {
    if (t.tag == "name") t.statedLength = 0x00FFFFFF;
  }
  EXPECT_EQ(readBytes(fixtures::Sfnt(lost)).reason, SkipReason::Unreadable);
  // Whose 'name' lies within the file but another table does not: kept, flagged.
  fixtures::Face kept = fixtures::NamedFace("Kept");
  kept.tables.push_back({"glyf", Bytes(8), {}, 0x00FFFFFF});
  FontRead r = readBytes(fixtures::Sfnt(kept));
  ASSERT_EQ(r.faces.size(), 1u);
  EXPECT_TRUE(r.faces[0].Damaged);
  EXPECT_EQ(r.faces[0].Family, "Kept");
}

// A face costs at most five reads of its file, whatever its container; the file's own costs are
// the 16-byte head and, for containers, the header and its offsets or the resource map and one
// length per resource.
TEST(ReadFontTest, EachFaceCostsAtMostFiveReads) {
  const fixtures::Face face = fixtures::NamedFace("Budget", "Bold Italic");
  struct Case {
    const char* what;
    Bytes bytes;
    std::string name;
    int64_t containerReads;
  };
  const Case cases[] = {
      {"sfnt", fixtures::Sfnt(face), "a.ttf", 0},
      {"collection of 3", fixtures::Collection({face, face, face}), "a.ttc", 2},
      {"resource file of 3", fixtures::ResourceFileOf({face, face, face}), "a.dfont", 2 + 3},
  };
  for (const Case& c : cases) {
    fixtures::TempFile tmp(c.bytes, c.name);
    auto file = openFont(tmp.path());
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->read(0, 16));
    std::vector<std::pair<int64_t, int64_t>> dirs;  // position, base
    if (c.name.ends_with(".ttc")) {
      auto positions = collectionDirectories(*file);
      ASSERT_TRUE(positions);
      for (int64_t at : *positions) dirs.push_back({at, 0});
    } else if (c.name.ends_with(".dfont")) {
      auto resources = dfontFaces(*file);
      ASSERT_TRUE(resources);
      for (const Resource& res : *resources) dirs.push_back({res.base, res.base});
    } else {
      dirs.push_back({0, 0});
    }
    ASSERT_EQ(file->reads(), 1 + c.containerReads) << c.what;
    for (auto [at, base] : dirs) {
      const int64_t before = file->reads();
      auto f = faceOf(*file, tmp.path(), {.directory = at, .base = base, .end = file->size()}, 0,
                      Kind::Ttf);
      ASSERT_TRUE(f) << c.what;
      EXPECT_TRUE(f->Italic);
      EXPECT_LE(file->reads() - before, 5) << c.what;
    }
  }
}

}  // namespace
}  // namespace fonts
