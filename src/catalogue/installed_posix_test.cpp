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

constexpr const char* kRealFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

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
  if (!std::filesystem::exists(kRealFont)) GTEST_SKIP() << kRealFont << " is not installed";
  fixtures::TempFolder temp;
  std::filesystem::create_directories(temp.path() + "/fonts");
  std::filesystem::copy_file(kRealFont, temp.path() + "/fonts/b.ttf");
  std::filesystem::copy_file(kRealFont, temp.path() + "/fonts/a.ttf");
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

// A FIFO in a font folder stops fontconfig's own scan in open(). The listing's child is killed
// at its deadline and the font folders are walked instead (past the FIFO); once the FIFO is gone
// the next scan asks fontconfig again and has its answer.
TEST(InstalledPosixTest, FontconfigBlockedByAFifoFallsBackToTheFoldersUntilItIsGone) {
  if (!std::filesystem::exists(kRealFont)) GTEST_SKIP() << kRealFont << " is not installed";
  fixtures::TempFolder temp;
  const std::string fonts = temp.path() + "/fonts", own = temp.path() + "/.fonts";
  std::filesystem::create_directories(fonts);
  std::filesystem::create_directories(own);
  std::filesystem::copy_file(kRealFont, fonts + "/a.ttf");
  std::ofstream(own + "/mine.ttf") << "x";
  ASSERT_EQ(::mkfifo((fonts + "/pipe.ttf").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((own + "/pipe.ttf").c_str(), 0600), 0);
  FontconfigOf config(temp, fonts);
  const Env env{OS::Linux, temp.path(), {}};
  constexpr std::chrono::milliseconds kDeadline(300);

  const auto started = std::chrono::steady_clock::now();
  auto blocked = PosixInstalled(env, kDeadline);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(blocked.how, ReadFrom::Folders);
  // The walk has the home folder's .fonts first and passes both FIFOs over.
  ASSERT_FALSE(blocked.files.empty());
  EXPECT_EQ(blocked.files.front(), own + "/mine.ttf");
  for (const auto& file : blocked.files) EXPECT_FALSE(file.ends_with("pipe.ttf")) << file;
  // Still blocked: asked again, and given up again.
  EXPECT_EQ(PosixInstalled(env, kDeadline).how, ReadFrom::Folders);

  std::filesystem::remove(fonts + "/pipe.ttf");
  auto sound = PosixInstalled(env, platform::kFontconfigDeadline);
  EXPECT_EQ(sound.how, ReadFrom::Fontconfig);
  EXPECT_EQ(sound.files, std::vector<std::string>{fonts + "/a.ttf"});
}

}  // namespace
}  // namespace catalogue
