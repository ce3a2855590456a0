// fontconfig's file list, from a configuration the test writes: one font folder of its own
// holding copies of a real font, so the answer is known exactly.
#include "platform/fontconfig.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"

namespace platform {
namespace {

constexpr const char* kRealFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void writeConfig(const std::string& file, const std::string& fonts, const std::string& cache) {
  std::ofstream(file) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                      << "<fontconfig><dir>" << fonts << "</dir><cachedir>" << cache
                      << "</cachedir></fontconfig>\n";
}

TEST(FontconfigTest, ListsEachFontFileOnceInByteOrder) {
  if (!std::filesystem::exists(kRealFont)) GTEST_SKIP() << kRealFont << " is not installed";
  fixtures::TempFolder folder;
  std::filesystem::path root(folder.path());
  std::filesystem::create_directories(root / "fonts" / "sub");
  std::filesystem::copy_file(kRealFont, root / "fonts" / "b.ttf");
  std::filesystem::copy_file(kRealFont, root / "fonts" / "sub" / "a.ttf");
  std::filesystem::copy_file(kRealFont, root / "fonts" / "A.ttf");
  std::ofstream(root / "fonts" / "notes.txt") << "not a font";
  writeConfig(folder.path() + "/fonts.conf", folder.path() + "/fonts", folder.path() + "/cache");
  fixtures::ScopedEnv config("FONTCONFIG_FILE", folder.path() + "/fonts.conf");

  std::string fonts = folder.path() + "/fonts/";
  EXPECT_EQ(FontconfigFiles(kFontconfigDeadline),
            (std::vector<std::string>{fonts + "A.ttf", fonts + "b.ttf", fonts + "sub/a.ttf"}));
}

TEST(FontconfigTest, ConfigurationWithoutFontsGivesNothing) {
  fixtures::TempFolder folder;
  writeConfig(folder.path() + "/fonts.conf", folder.path() + "/none", folder.path() + "/cache");
  fixtures::ScopedEnv config("FONTCONFIG_FILE", folder.path() + "/fonts.conf");
  auto files = FontconfigFiles(kFontconfigDeadline);
  ASSERT_TRUE(files.has_value()) << "fontconfig did not answer in time";
  EXPECT_TRUE(files->empty());
}

}  // namespace
}  // namespace platform
