// Installed on Linux: fontconfig's files when it knows any, else the walk of the font folders.
// Each test points fontconfig at a configuration of its own.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalogue/scan.h"
#include "fixtures/sfnt_builder.h"

namespace catalogue {
namespace {

constexpr const char* realFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontconfigOf {
 public:
  // A configuration whose only font folder is fonts.
  FontconfigOf(const fixtures::TempFolder& temp, const std::string& fonts) {
    std::string file = temp.path() + "/fonts.conf";
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << fonts
                        << "</dir><cachedir>" << temp.path() << "/cache</cachedir></fontconfig>\n";
    if (const char* old = getenv("FONTCONFIG_FILE")) old_ = old;
    setenv("FONTCONFIG_FILE", file.c_str(), 1);
  }
  ~FontconfigOf() {
    if (old_)
      setenv("FONTCONFIG_FILE", old_->c_str(), 1);
    else
      unsetenv("FONTCONFIG_FILE");
  }

 private:
  std::optional<std::string> old_;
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
