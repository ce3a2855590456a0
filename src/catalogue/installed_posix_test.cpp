// Installed on Linux: fontconfig's files when it knows any, else the walk of the font folders.
// Each test points fontconfig at a configuration of its own.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalogue/scan.h"
#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"

namespace catalogue {
namespace {

constexpr const char* realFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Points fontconfig at a configuration whose only font folder is fonts.
class FontconfigOf {
 public:
  FontconfigOf(const fixtures::TempFolder& temp, const std::string& fonts)
      : env_("FONTCONFIG_FILE", temp.path() + "/fonts.conf") {
    std::ofstream(temp.path() + "/fonts.conf")
        << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << fonts << "</dir><cachedir>"
        << temp.path() << "/cache</cachedir></fontconfig>\n";
  }

 private:
  fixtures::ScopedEnv env_;
};

TEST(InstalledPosixTest, FontconfigFilesWhenItKnowsAny) {
  if (!std::filesystem::exists(realFont)) GTEST_SKIP() << realFont << " is not installed";
  fixtures::TempFolder temp;
  std::filesystem::create_directories(temp.path() + "/fonts");
  std::filesystem::copy_file(realFont, temp.path() + "/fonts/b.ttf");
  std::filesystem::copy_file(realFont, temp.path() + "/fonts/a.ttf");
  FontconfigOf config(temp, temp.path() + "/fonts");
  auto got = Installed({"linux", temp.path(), {}});
  EXPECT_EQ(got.how, "fontconfig");
  EXPECT_EQ(got.files,
            (std::vector<std::string>{temp.path() + "/fonts/a.ttf", temp.path() + "/fonts/b.ttf"}));
  EXPECT_TRUE(got.listed.empty());
}

TEST(InstalledPosixTest, FontFoldersWhenFontconfigKnowsNothing) {
  fixtures::TempFolder temp;
  std::filesystem::create_directories(temp.path() + "/.fonts");
  std::ofstream(temp.path() + "/.fonts/mine.ttf") << "x";
  FontconfigOf config(temp, temp.path() + "/none");
  auto got = Installed({"linux", temp.path(), {}});
  EXPECT_EQ(got.how, "folders");
  // The last font folder, the home folder's .fonts, is walked first.
  ASSERT_FALSE(got.files.empty());
  EXPECT_EQ(got.files.front(), temp.path() + "/.fonts/mine.ttf");
}

}  // namespace
}  // namespace catalogue
