// Scan over fonts written by the fixture builder and read by the real reader. The fonts sit in
// a font folder of each build's own rules: ~/.fonts on Linux, the Windows Fonts folder of an Env
// whose WINDIR is the test's folder on Windows (where the site lists then decide).
#include "catalogue/scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalogue/folders.h"
#include "fixtures/print_enums.h"
#include "fixtures/sfnt_builder.h"
#include "platform/paths.h"

namespace catalogue {
namespace {

using fixtures::NamedFace;
using fixtures::Sfnt;
using fixtures::WinName;

// A font folder below a temporary folder, and the Env in which it is the user's.
class FontFolder {
 public:
  FontFolder() {
#ifdef _WIN32
    env_ = {OS::Windows, "", {{"WINDIR", root_.path()}}};
    folder_ = platform::JoinPath({root_.path(), "Fonts"});
#else
    env_ = {OS::Linux, root_.path(), {}};
    folder_ = platform::JoinPath({root_.path(), ".fonts"});
#endif
    std::filesystem::create_directories(
        std::filesystem::path(std::u8string(folder_.begin(), folder_.end())));
  }
  const Env& env() const {
    return env_;
  }
  std::string write(const std::string& name, const fixtures::Bytes& bytes) {
    std::string path = platform::JoinPath({folder_, name});
    std::filesystem::path p(std::u8string(path.begin(), path.end()));
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    files_.push_back(path);
    return path;
  }
  const std::vector<std::string>& files() const {
    return files_;
  }

 private:
  fixtures::TempFolder root_;
  Env env_;
  std::string folder_;
  std::vector<std::string> files_;
};

// The source every face of this folder gets: with lists that name "alpha" as a system font on
// Windows; the user's own on Linux.
#ifdef _WIN32
const Source kAlphaSource{fonts::Origin::System, "Windows"},
    kOtherSource{fonts::Origin::Own, "Installed for all users"};
#else
const Source kAlphaSource{fonts::Origin::Own, "Installed by you"},
    kOtherSource{fonts::Origin::Own, "Installed by you"};
#endif

TEST(ScanTest, ReadsSkipsHidesAndGroups) {
  FontFolder fonts;
  fixtures::Os2 bold;
  bold.usWeightClass = 700;
  fonts.write("alpha-bold.ttf", Sfnt(NamedFace("Alpha", "Bold", bold)));
  fonts.write("alpha.ttf", Sfnt(NamedFace("Alpha")));
  fonts.write("desktop.ini", fixtures::Text("[.ShellClassInfo]\r\n\r\n"));
  fixtures::Bytes woff = fixtures::Text("wOFF");
  woff.resize(64);
  std::string skipped = fonts.write("web.woff", woff);
  // Two files of one hidden face count once; a second hidden family; a hidden face with no
  // PostScript or full name counts under its path.
  fonts.write("h1.ttf", Sfnt(NamedFace(".Hidden Sans")));
  fonts.write("h2.ttf", Sfnt(NamedFace(".Hidden Sans")));
  auto nameless = Sfnt(fixtures::WithNames(NamedFace("x"), {WinName(1, ".Nameless")}));
  fonts.write("h3.ttf", nameless);
  fonts.write("h4.ttf", nameless);
  fonts.write("pair.ttc",
              fixtures::Collection({NamedFace("Beta"), NamedFace(".Hidden Sans", "Bold")}));

  OSLists lists{WindowsLists{{"alpha"}, {}}};
  Result got = Scan({ReadFrom::Folders, fonts.files(), {}}, lists, fonts.env());
  EXPECT_EQ(got.OS, fonts.env().OS);
  EXPECT_EQ(got.How, ReadFrom::Folders);
  EXPECT_EQ(got.Files, 9);
  ASSERT_EQ(got.Skipped.size(), 1u);
  EXPECT_EQ(got.Skipped[0].Path, skipped);
  EXPECT_EQ(got.Skipped[0].Reason, fonts::SkipReason::Woff);
  EXPECT_EQ(got.Hidden.Families, 2);
  // HiddenSans-Regular, HiddenSans-Bold, and h3.ttf#0 and h4.ttf#0 in the other.
  EXPECT_EQ(got.Hidden.Fonts, 4);

  ASSERT_EQ(got.Families.size(), 2u);
  const Family& alpha = got.Families[0];
  EXPECT_EQ(alpha.Name, "Alpha");
  ASSERT_EQ(alpha.Faces.size(), 2u);
  EXPECT_EQ(alpha.Faces[0]->Style, "Regular");
  EXPECT_EQ(alpha.Faces[1]->Style, "Bold");
  EXPECT_EQ(alpha.Origin, kAlphaSource.origin);
  EXPECT_EQ(alpha.Sources, std::vector<std::string>{kAlphaSource.label});
  for (const auto& face : alpha.Faces) {
    EXPECT_EQ(face->Origin, kAlphaSource.origin);
    EXPECT_EQ(face->Source, kAlphaSource.label);
  }
  const Family& beta = got.Families[1];
  EXPECT_EQ(beta.Name, "Beta");
  ASSERT_EQ(beta.Faces.size(), 1u);
  EXPECT_EQ(beta.Faces[0]->Index, 0);
  EXPECT_EQ(beta.Faces[0]->Source, kOtherSource.label);
}

// Debian's Inter: an upright and an italic variable font that carry one PostScript name, and
// the upright twice (Inter.var.ttf and Inter-roman.var.ttf). The page gets both faces, the
// upright once.
TEST(ScanTest, UprightAndItalicOfOneNameAreTwoFaces) {
  auto inter = [](std::string_view style, uint16_t fsSelection) {
    fixtures::Os2 os2;
    os2.fsSelection = fsSelection;
    fixtures::Face face = fixtures::WithNames(
        NamedFace("Inter", style, os2),
        {WinName(1, "Inter"), WinName(2, style), WinName(4, "Inter"), WinName(6, "Inter")});
    face.tables.push_back({"fvar", fixtures::Bytes(16), {}, {}});
    return Sfnt(face);
  };
  FontFolder fonts;
  fonts.write("Inter-italic.var.ttf", inter("Italic", 0x01));
  std::string upright = fonts.write("Inter-roman.var.ttf", inter("Regular", 0x40));
  fonts.write("Inter.var.ttf", inter("Regular", 0x40));

  Result got = Scan({ReadFrom::Folders, fonts.files(), {}}, std::nullopt, fonts.env());
  ASSERT_EQ(got.Families.size(), 1u);
  const Family& family = got.Families[0];
  EXPECT_EQ(family.Name, "Inter");
  ASSERT_EQ(family.Faces.size(), 2u);
  EXPECT_EQ(family.Faces[0]->Path, upright);
  EXPECT_FALSE(family.Faces[0]->Italic);
  EXPECT_TRUE(family.Faces[1]->Italic);
  for (const auto& face : family.Faces) {
    EXPECT_EQ(face->PostscriptName, "Inter");
    EXPECT_TRUE(face->Variable);
  }
}

TEST(ScanTest, NothingToScan) {
  Env env{OS::Windows, "", {}};
  Result got = Scan({ReadFrom::Folders, {}, {}}, std::nullopt, env);
  EXPECT_EQ(got.OS, OS::Windows);
  EXPECT_TRUE(got.Families.empty());
  EXPECT_TRUE(got.Skipped.empty());
  EXPECT_EQ(got.Hidden.Families, 0);
  EXPECT_EQ(got.Hidden.Fonts, 0);
  EXPECT_EQ(got.Files, 0);
}

}  // namespace
}  // namespace catalogue
