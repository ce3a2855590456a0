// Installed on Linux: fontconfig's files when it knows any, else the walk of the font folders.
// Each test points fontconfig at a configuration of its own.
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "catalogue/installed.h"
#include "catalogue/scan.h"
#include "fixtures/files.h"
#include "fixtures/print_enums.h"
#include "fixtures/sfnt_builder.h"
#include "platform/fontconfig.h"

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
  auto got = Installed({OS::Linux, temp.path(), {}});
  EXPECT_EQ(got.how, ReadFrom::Fontconfig);
  EXPECT_EQ(got.files,
            (std::vector<std::string>{temp.path() + "/fonts/a.ttf", temp.path() + "/fonts/b.ttf"}));
  EXPECT_TRUE(got.listed.empty());
}

TEST(InstalledPosixTest, FontFoldersWhenFontconfigKnowsNothing) {
  fixtures::TempFolder temp;
  std::filesystem::create_directories(temp.path() + "/.fonts");
  std::ofstream(temp.path() + "/.fonts/mine.ttf") << "x";
  FontconfigOf config(temp, temp.path() + "/none");
  auto got = Installed({OS::Linux, temp.path(), {}});
  EXPECT_EQ(got.how, ReadFrom::Folders);
  // The last font folder, the home folder's .fonts, is walked first.
  ASSERT_FALSE(got.files.empty());
  EXPECT_EQ(got.files.front(), temp.path() + "/.fonts/mine.ttf");
}

// A FIFO in a font folder stops fontconfig's own scan in open(). The listing is given up at its
// deadline, the font folders are walked instead (past the FIFO), and fontconfig is not asked
// again in that process, not even with a configuration that would answer. Run in a child
// process, since the listing left behind stays blocked there.
TEST(InstalledPosixTest, FontconfigBlockedByAFifoFallsBackToTheFolders) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto child = [] {
    bool ok = true;
    fixtures::TempFolder temp;
    std::filesystem::create_directories(temp.path() + "/fonts");
    std::filesystem::create_directories(temp.path() + "/.fonts");
    std::ofstream(temp.path() + "/fonts/a.ttf") << "x";
    std::ofstream(temp.path() + "/.fonts/mine.ttf") << "x";
    ok = ::mkfifo((temp.path() + "/fonts/pipe.ttf").c_str(), 0600) == 0 &&
         ::mkfifo((temp.path() + "/.fonts/pipe.ttf").c_str(), 0600) == 0;
    if (!ok) std::cerr << "mkfifo failed\n";
    {
      FontconfigOf blocked(temp, temp.path() + "/fonts");
      auto got = posixInstalled({OS::Linux, temp.path(), {}}, std::chrono::milliseconds(300));
      if (got.how != ReadFrom::Folders) ok = false, std::cerr << "how " << TextOf(got.how) << "\n";
      // The walk has the home folder's .fonts first and passes both FIFOs over.
      if (got.files.empty() || got.files.front() != temp.path() + "/.fonts/mine.ttf")
        ok = false, std::cerr << "first file not the walked one\n";
      for (const auto& file : got.files)
        if (file.ends_with("pipe.ttf")) ok = false, std::cerr << "walked " << file << "\n";
    }
    fixtures::TempFolder other;
    FontconfigOf answering(other, other.path() + "/none");
    if (platform::FontconfigFiles(platform::kFontconfigDeadline))
      ok = false, std::cerr << "fontconfig asked again after it was given up\n";
    return ok;
  };
  // _Exit: the blocked listing thread must not meet the library's teardown.
  EXPECT_EXIT(std::_Exit(child() ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace catalogue
