// ReadFont on the font files of Debian's font packages (installed by scripts/deps.sh test), in
// both builds: the Windows build reaches them through Wine's Z: drive.
#include <gtest/gtest.h>

#include "fixtures/same_face.h"

#include <filesystem>
#include <map>

#include "fixtures/print_enums.h"
#include "fonts/read_font.h"

namespace fonts {
namespace {

// The path of a file under /usr/share/fonts, in the form this build's file calls take.
std::string fontPath(std::string_view relative) {
#ifdef _WIN32
  std::string out = "Z:\\usr\\share\\fonts\\";
  for (char c : relative) out.push_back(c == '/' ? '\\' : c);
  return out;
#else
  return "/usr/share/fonts/" + std::string(relative);
#endif
}

// A missing file fails the test without stopping it: the read still runs, so the caller's own
// checks then report on that path as well.
FontRead readInstalled(std::string_view relative) {
  const std::string path = fontPath(relative);
  // With an error_code, exists() answers false on a file system error instead of throwing out of
  // the test.
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(path), ec))
      << path << " is missing: run scripts/deps.sh test";
  return ReadFont(path);
}

TEST(RealFontsTest, TrueTypeOpenTypeAndVariableFaces) {
  struct Case {
    const char* file;
    Kind kind;
    std::string family, style, full, postscript;
    int64_t weight;
    bool italic, variable;
    std::string code, manufacturer;
  };
  // Each file here holds one face. The variable Inter has "Regular" as its style but a full name
  // of plain "Inter", and Cantarell is expected to give an empty manufacturer.
  const Case cases[] = {
      {"truetype/dejavu/DejaVuSans-BoldOblique.ttf", Kind::Ttf, "DejaVu Sans", "Bold Oblique",
       "DejaVu Sans Bold Oblique", "DejaVuSans-BoldOblique", 700, true, false, "PfEd",
       "DejaVu fonts team"},
      {"truetype/liberation2/LiberationSerif-Italic.ttf", Kind::Ttf, "Liberation Serif", "Italic",
       "Liberation Serif Italic", "LiberationSerif-Italic", 400, true, false, "1ASC",
       "Ascender Corporation"},
      {"opentype/cantarell/Cantarell-Bold.otf", Kind::Otf, "Cantarell", "Bold", "Cantarell Bold",
       "Cantarell-Bold", 700, false, false, "ABAT", ""},
      {"truetype/inter-vf/Inter.var.ttf", Kind::Ttf, "Inter", "Regular", "Inter", "Inter", 400,
       false, true, "RSMS", "rsms"},
      {"opentype/font-awesome/FontAwesome.otf", Kind::Otf, "FontAwesome", "Regular", "FontAwesome",
       "FontAwesome", 400, false, false, "pyrs", "Fort Awesome"},
  };
  for (const Case& c : cases) {
    FontRead r = readInstalled(c.file);
    // Fatal, because faces[0] is taken next; the printed reason tells why a file gave no face.
    ASSERT_EQ(r.faces.size(), 1u) << c.file << " " << testing::PrintToString(r.reason);
    const Face& f = r.faces[0];
    EXPECT_EQ(f.Kind, c.kind) << c.file;
    // -1 marks a face that is not a member of a collection; members count from 0.
    EXPECT_EQ(f.Index, -1) << c.file;
    EXPECT_EQ(f.Family, c.family) << c.file;
    EXPECT_EQ(f.Style, c.style) << c.file;
    EXPECT_EQ(f.FullName, c.full) << c.file;
    EXPECT_EQ(f.PostscriptName, c.postscript) << c.file;
    EXPECT_EQ(f.Weight, c.weight) << c.file;
    EXPECT_EQ(f.Italic, c.italic) << c.file;
    EXPECT_EQ(f.Variable, c.variable) << c.file;
    EXPECT_EQ(f.Maker.Code, c.code) << c.file;
    EXPECT_EQ(f.Maker.Manufacturer, c.manufacturer) << c.file;
    EXPECT_FALSE(f.Damaged) << c.file;
  }
}

// A real file is never read whole: the head's window, then at most three reads per face (the
// directory's window, 'name', 'OS/2' with 'head'), and the same faces as plain reads give.
TEST(RealFontsTest, ReadsOnlyWhatItDescribes) {
  for (const char* file :
       {"truetype/dejavu/DejaVuSans.ttf", "opentype/noto/NotoSansCJK-Bold.ttc"}) {
    // The file is opened here rather than through ReadFont because the read and byte counts
    // checked below belong to the open file.
    auto opened = openFont(fontPath(file));
    ASSERT_TRUE(opened) << file;
    FontRead r = ReadOpenFont(*opened, fontPath(file));
    ASSERT_FALSE(r.faces.empty()) << file;
    const int64_t faces = static_cast<int64_t>(r.faces.size());
    // A collection costs two plain reads beyond those of its faces. For the ten faces of the Noto
    // file that makes 1 + 2 + 50 = 53 plain reads, against at most 31 through windows; a single
    // face takes 6 against at most 4.
    const int64_t container = r.faces[0].Kind == Kind::Ttc ? 2 : 0;
    EXPECT_LE(opened->reads(), 1 + 3 * faces) << file;
    auto plain = openFont(fontPath(file), Reading::Plain);
    ASSERT_TRUE(plain) << file;
    FontRead want = ReadOpenFont(*plain, fontPath(file));
    // Fatal, since the loop uses the same index into both lists.
    ASSERT_EQ(want.faces.size(), r.faces.size()) << file;
    for (size_t i = 0; i < r.faces.size(); ++i)
      EXPECT_EQ(fixtures::FaceDifference(r.faces[i], want.faces[i]), "") << file;
    EXPECT_EQ(plain->reads(), 1 + container + 5 * faces) << file;
    // Less than a tenth of the file may be read. Multiplying the left side avoids the rounding of
    // an integer division.
    EXPECT_LT(opened->bytesRead() * 10, opened->size()) << file;
  }
}

TEST(RealFontsTest, CollectionsWithLargeNameTables) {
  FontRead r = readInstalled("opentype/noto/NotoSansCJK-Bold.ttc");
  // Fatal, because faces 0 and 9 are indexed below.
  ASSERT_EQ(r.faces.size(), 10u) << testing::PrintToString(r.reason);
  for (size_t i = 0; i < r.faces.size(); ++i) {
    EXPECT_EQ(r.faces[i].Index, int64_t(i));
    EXPECT_EQ(r.faces[i].Kind, Kind::Ttc);
    EXPECT_EQ(r.faces[i].Weight, 700);
  }
  // The English names win over the Japanese, Korean and Chinese ones the table also holds.
  EXPECT_EQ(r.faces[0].Family, "Noto Sans CJK JP");
  EXPECT_EQ(r.faces[0].PostscriptName, "NotoSansCJKjp-Bold");
  EXPECT_EQ(r.faces[9].Family, "Noto Sans Mono CJK HK");
  EXPECT_EQ(r.faces[0].Maker.Manufacturer, "Adobe");
}

TEST(RealFontsTest, KindsThatAreSkippedOrNotFonts) {
  struct Case {
    const char* file;
    bool isFont;
    std::optional<SkipReason> reason;
  };
  // isFont and reason are separate answers: a font that is skipped is still a font and has a
  // reason, while a metrics file or a directory listing is no font and has none.
  const Case cases[] = {
      {"type1/urw-base35/NimbusSans-Regular.t1", true, SkipReason::Type1},
      {"X11/Type1/NimbusRoman-Bold.pfb", true, SkipReason::Type1},
      {"type1/urw-base35/NimbusSans-Regular.afm", false, {}},
      {"X11/misc/10x20-ISO8859-1.pcf.gz", true, SkipReason::Bitmap},
      {"X11/misc/fonts.dir", false, {}},
  };
  for (const Case& c : cases) {
    FontRead r = readInstalled(c.file);
    EXPECT_EQ(r.isFont, c.isFont) << c.file;
    EXPECT_EQ(r.reason, c.reason) << c.file;
    EXPECT_TRUE(r.faces.empty()) << c.file;
  }
#ifdef _WIN32
  // These files lie outside the fonts root, so fontPath cannot name them.
  const std::string woff = "Z:\\usr\\share\\fonts-font-awesome\\fonts\\fontawesome-webfont";
#else
  const std::string woff = "/usr/share/fonts-font-awesome/fonts/fontawesome-webfont";
#endif
  for (const char* ext : {".woff", ".woff2"}) {
    FontRead r = ReadFont(woff + ext);
    EXPECT_TRUE(r.isFont) << ext;
    EXPECT_EQ(r.reason, SkipReason::Woff) << ext;
  }
}

// Every face of every installed font keeps the promises of a Face.
TEST(RealFontsTest, EveryInstalledFaceKeepsItsInvariants) {
  // Counts files by outcome, while faces counts faces, so a collection adds one here and several
  // there.
  std::map<std::string, int> answers;
  size_t faces = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::filesystem::u8path(fontPath("")))) {
    if (!entry.is_regular_file()) continue;
    // u8string gives UTF-8 on both platforms, but as char8_t, so the bytes are copied into the
    // std::string that ReadFont takes.
    const std::u8string u = entry.path().u8string();
    const std::string path(u.begin(), u.end());
    FontRead r = ReadFont(path);
    // The order matters: reason is dereferenced only once it is known to be set.
    answers[!r.isFont ? "not a font" : !r.reason ? "faces" : std::string(TextOf(*r.reason))]++;
    if (r.isFont && !r.reason) {
      EXPECT_FALSE(r.faces.empty()) << path;
    }
    for (const Face& f : r.faces) {
      ++faces;
      // The path must come back byte for byte, because RecordOf later opens the file by it.
      EXPECT_EQ(f.Path, path);
      EXPECT_TRUE(!f.Family.empty() || !f.FullName.empty() || !f.PostscriptName.empty()) << path;
      EXPECT_GE(f.Weight, 1) << path;
      EXPECT_LE(f.Weight, 1000) << path;
      // Comparing the two conditions checks both directions: a lone OpenType or TrueType face must
      // have -1, and a face of another kind must not.
      EXPECT_EQ(f.Index == -1, f.Kind == Kind::Otf || f.Kind == Kind::Ttf) << path;
      // An empty name passes these checks; a name that is present must have no double, leading or
      // trailing space.
      for (const std::string* name : {&f.Family, &f.Style, &f.FullName, &f.PostscriptName,
                                      &f.Maker.Manufacturer, &f.Maker.URL}) {
        EXPECT_EQ(name->find("  "), std::string::npos) << path << ": " << *name;
        EXPECT_FALSE(name->starts_with(' ') || name->ends_with(' ')) << path << ": " << *name;
        // Where char is signed, the bytes of a non-ASCII UTF-8 character are negative: 0xC3 is
        // -61. Without the c >= 0 test they would count as control characters.
        for (char c : *name)
          EXPECT_FALSE(c >= 0 && (c < 0x20 || c == 0x7F)) << path << ": " << *name;
      }
    }
  }
  // Each package contributes its kind of answer.
  EXPECT_GT(answers["faces"], 50);
  // The keys are the texts TextOf gives. A key that never occurred is created with 0 by
  // operator[], so it fails the check.
  EXPECT_GT(answers["type1"], 10);
  EXPECT_GT(answers["bitmap"], 10);
  EXPECT_GT(faces, 80u);
}

}  // namespace
}  // namespace fonts
