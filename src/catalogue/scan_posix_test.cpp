// Scan over real font files from Debian's packages: TrueType, a big collection, Type 1, a
// compressed PCF bitmap and a kMetrics file that is no font at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "catalogue/scan.h"
#include "fixtures/print_enums.h"
#include "fixtures/same_face.h"
#include "fixtures/sfnt_builder.h"

namespace catalogue {
namespace {

const std::string kDejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kDejavuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const std::string kType1 = "/usr/share/fonts/type1/urw-base35/C059-Bold.t1";
const std::string kMetrics = "/usr/share/fonts/type1/urw-base35/C059-Bold.afm";
const std::string kPcf = "/usr/share/fonts/X11/misc/10x20-ISO8859-1.pcf.gz";
const std::string kCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

bool allInstalled(std::initializer_list<std::string> files) {
  for (const auto& f : files)
    if (!std::filesystem::exists(f)) return false;
  return true;
}

const Family* familyNamed(const Result& result, const std::string& name) {
  for (const auto& family : result.Families)
    if (family.Name == name) return &family;
  return nullptr;
}

TEST(ScanPosixTest, RealFilesOfEveryKind) {
  if (!allInstalled({kDejavu, kDejavuBold, kType1, kMetrics, kPcf, kCjk}))
    GTEST_SKIP() << "the test font packages are not installed";
  Env env{OS::Linux, "/home/nobody", {}};
  Result got =
      Scan({ReadFrom::Fontconfig, {kDejavuBold, kType1, kMetrics, kPcf, kCjk, kDejavu}, {}},
           std::nullopt, env);
  EXPECT_EQ(got.Files, 6);
  ASSERT_EQ(got.Skipped.size(), 2u);
  EXPECT_EQ(got.Skipped[0].Path, kType1);
  EXPECT_EQ(got.Skipped[0].Reason, fonts::SkipReason::Type1);
  EXPECT_EQ(got.Skipped[1].Path, kPcf);
  EXPECT_EQ(got.Skipped[1].Reason, fonts::SkipReason::Bitmap);

  const Family* sans = familyNamed(got, "DejaVu Sans");
  ASSERT_NE(sans, nullptr);
  ASSERT_EQ(sans->Faces.size(), 2u);
  EXPECT_EQ(sans->Faces[0]->Path, kDejavu);  // 400 before 700, whatever the reading order
  EXPECT_EQ(sans->Faces[1]->Path, kDejavuBold);
  EXPECT_EQ(sans->Origin, fonts::Origin::System);
  EXPECT_EQ(sans->Sources, std::vector<std::string>{"Linux packages"});

  // Every face of the collection, each in a family of its own language, from one file.
  std::set<int64_t> indexes;
  for (const auto& family : got.Families)
    for (const auto& face : family.Faces)
      if (face->Path == kCjk) indexes.insert(face->Index);
  ASSERT_GE(indexes.size(), 5u);
  EXPECT_EQ(*indexes.begin(), 0);
  EXPECT_EQ(*indexes.rbegin(), static_cast<int64_t>(indexes.size()) - 1);
  EXPECT_NE(familyNamed(got, "Noto Sans CJK JP"), nullptr);
}

TEST(ScanPosixTest, ListedSetHidesOnlyUnlistedSystemFaces) {
  if (!allInstalled({kDejavu, kDejavuBold})) GTEST_SKIP() << kDejavu << " is not installed";
  fixtures::TempFolder home;
  std::filesystem::create_directories(home.path() + "/.fonts");
  std::string own = home.path() + "/.fonts/DejaVuSans.ttf";
  std::filesystem::copy_file(kDejavu, own);
  Env env{OS::Linux, home.path(), {}};
  Result got = Scan({ReadFrom::Fontconfig, {kDejavu, kDejavuBold, own}, {"DejaVuSans-Bold"}},
                    std::nullopt, env);
  // The system's DejaVuSans is not listed: hidden. The user's copy of it is theirs: shown.
  EXPECT_EQ(got.Hidden.Families, 1);
  EXPECT_EQ(got.Hidden.Fonts, 1);
  ASSERT_EQ(got.Families.size(), 1u);
  ASSERT_EQ(got.Families[0].Faces.size(), 2u);
  EXPECT_EQ(got.Families[0].Faces[0]->Path, own);
  EXPECT_EQ(got.Families[0].Faces[1]->Path, kDejavuBold);
  EXPECT_EQ(got.Families[0].Origin, fonts::Origin::Own);
  EXPECT_EQ(got.Families[0].Sources,
            (std::vector<std::string>{"Installed by you", "Linux packages"}));
}

// Every font this machine has: the scan as it runs for the pages (windowed reads, the cores'
// tasks, a file cache, then a rescan from it) gives the list that one task reading every
// structure on its own gives.
TEST(ScanPosixTest, FastScansOfTheInstalledFontsGiveThePlainList) {
  Env env{OS::Linux, "/home/nobody", {}};
  const InstalledFiles installed = Installed(env);
  if (installed.files.empty()) GTEST_SKIP() << "no installed fonts";
  const Result plain = Scan(installed, std::nullopt, env,
                            {.cache = nullptr, .threads = 1, .reading = fonts::Reading::Plain});
  EXPECT_FALSE(plain.Families.empty());
  FileCache cache(0);
  const Result first = Scan(installed, std::nullopt, env, {.cache = &cache});
  EXPECT_EQ(fixtures::ResultDifference(first, plain), "");
  const Result rescan = Scan(installed, std::nullopt, env, {.cache = &cache});
  EXPECT_EQ(fixtures::ResultDifference(rescan, plain), "");
}

}  // namespace
}  // namespace catalogue
