#include "fonts/read_font.h"

#include <gtest/gtest.h>

#include "fixtures/print_enums.h"
#include "fixtures/same_face.h"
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

// What a file costs in reads of the system. Read plain, every structure is a read of its own:
// the 16-byte head, the container's header and offsets (or its resource map and one length per
// resource), and five per face. Read through windows, a small file is one read whatever its
// container, and a face whose tables lie far apart costs its directory's window, 'name', and
// one read for 'OS/2' and 'head'. Both ways give the same faces.
TEST(ReadFontTest, ReadsOfTheSystemPerFile) {
  const fixtures::Face small = fixtures::NamedFace("Budget", "Bold Italic");
  // The same face with its tables beyond a directory window: filler first, then the rest.
  fixtures::Face spread = small;
  spread.tables.insert(spread.tables.begin(), {"glyf", Bytes(6000, 0xAB), {}, {}});
  struct Case {
    const char* what;
    Bytes bytes;
    std::string name;
    int64_t reads, plainReads;
  };
  const Case cases[] = {
      {"sfnt", fixtures::Sfnt(small), "a.ttf", 1, 1 + 5},
      {"collection of 3", fixtures::Collection({small, small, small}), "a.ttc", 1, 1 + 2 + 3 * 5},
      {"resource file of 3", fixtures::ResourceFileOf({small, small, small}), "a.dfont", 1,
       1 + 2 + 3 + 3 * 5},
      // The directory is in the head's window; 'name' and then 'OS/2' with 'head' are not.
      {"spread sfnt", fixtures::Sfnt(spread), "b.ttf", 1 + 2, 1 + 5},
      // The header, its offsets and the first directory are in the head's window; the other
      // two directories need one each, and every face two more.
      {"collection of 3 spread", fixtures::Collection({spread, spread, spread}), "b.ttc",
       1 + 2 + 3 * 2, 1 + 2 + 3 * 5},
  };
  for (const Case& c : cases) {
    fixtures::TempFile tmp(c.bytes, c.name);
    auto file = openFont(tmp.path());
    auto plain = openFont(tmp.path(), Reading::Plain);
    ASSERT_TRUE(file && plain);
    FontRead got = ReadOpenFont(*file, tmp.path());
    FontRead want = ReadOpenFont(*plain, tmp.path());
    ASSERT_EQ(got.faces.size(), want.faces.size()) << c.what;
    ASSERT_FALSE(got.faces.empty()) << c.what;
    for (size_t i = 0; i < got.faces.size(); ++i) {
      EXPECT_EQ(fixtures::FaceDifference(got.faces[i], want.faces[i]), "") << c.what;
      EXPECT_TRUE(got.faces[i].Italic) << c.what;
    }
    EXPECT_EQ(file->reads(), c.reads) << c.what;
    EXPECT_EQ(plain->reads(), c.plainReads) << c.what;
  }
}

}  // namespace
}  // namespace fonts
