// fontconfig's file list, from a configuration the test writes: one font folder of its own
// holding copies of a real font, so the answer is known exactly. The listing's child is this
// test binary (tests/test_main.cpp answers the hidden argument as the program's main does);
// stand-in children written as shell scripts show the parent's side alone.
#include "platform/fontconfig.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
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
  std::filesystem::copy_file(kRealFont, root / "fonts" / "line\nbreak.ttf");
  std::ofstream(root / "fonts" / "notes.txt") << "not a font";
  writeConfig(folder.path() + "/fonts.conf", folder.path() + "/fonts", folder.path() + "/cache");
  fixtures::ScopedEnv config("FONTCONFIG_FILE", folder.path() + "/fonts.conf");

  std::string fonts = folder.path() + "/fonts/";
  const std::vector<std::string> want{fonts + "A.ttf", fonts + "b.ttf", fonts + "line\nbreak.ttf",
                                      fonts + "sub/a.ttf"};
  // From the child and from a thread of this process alike (--list lists in its own process).
  EXPECT_EQ(FontconfigFiles(kFontconfigDeadline), want);
  EXPECT_EQ(FontconfigFilesInThisProcess(kFontconfigDeadline), want);
  EXPECT_FALSE(ListsFontconfigInThisProcess());  // only --list asks for that
}

// The listing reads the configuration's font sets in place; FcFontList of an empty pattern,
// asking for the file alone, is what it stands for. Both are held to the same files over the
// machine's own configuration and over one of the test's with a collection (a pattern per face,
// one file) and a file the configuration rejects.
std::vector<std::string> fontListFiles() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(config, pattern, objects);
  std::vector<std::string> files;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
      files.emplace_back(reinterpret_cast<const char*>(file));
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

TEST(FontconfigTest, TheFontSetsGiveTheFilesFcFontListGives) {
  {
    SCOPED_TRACE("the machine's configuration");
    EXPECT_EQ(FontconfigFilesHere(), fontListFiles());
  }
  constexpr const char* kCollection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  if (!std::filesystem::exists(kRealFont) || !std::filesystem::exists(kCollection))
    GTEST_SKIP() << kRealFont << " or " << kCollection << " is not installed";
  SCOPED_TRACE("a configuration with a collection and a rejected file");
  fixtures::TempFolder folder;
  std::filesystem::path root(folder.path());
  std::filesystem::create_directories(root / "fonts");
  std::filesystem::copy_file(kRealFont, root / "fonts" / "kept.ttf");
  std::filesystem::copy_file(kRealFont, root / "fonts" / "rejected.ttf");
  std::filesystem::copy_file(kCollection, root / "fonts" / "faces.ttc");
  std::ofstream(folder.path() + "/fonts.conf")
      << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
      << "<fontconfig><dir>" << folder.path() << "/fonts</dir><cachedir>" << folder.path()
      << "/cache</cachedir><selectfont><rejectfont><glob>*/rejected.ttf</glob></rejectfont>"
      << "</selectfont></fontconfig>\n";
  fixtures::ScopedEnv config("FONTCONFIG_FILE", folder.path() + "/fonts.conf");
  const std::vector<std::string> files = FontconfigFilesHere();
  EXPECT_EQ(files, fontListFiles());
  const std::string fonts = folder.path() + "/fonts/";
  EXPECT_EQ(files, (std::vector<std::string>{fonts + "faces.ttc", fonts + "kept.ttf"}));
}

TEST(FontconfigTest, ConfigurationWithoutFontsGivesNothing) {
  fixtures::TempFolder folder;
  writeConfig(folder.path() + "/fonts.conf", folder.path() + "/none", folder.path() + "/cache");
  fixtures::ScopedEnv config("FONTCONFIG_FILE", folder.path() + "/fonts.conf");
  auto files = FontconfigFiles(kFontconfigDeadline);
  ASSERT_TRUE(files.has_value()) << "fontconfig did not answer in time";
  EXPECT_TRUE(files->empty());
}

// Whether this process has a child left, running or a zombie: every listing reaps its own.
bool anyChildLeft() {
  int status;
  return !(::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD);
}

// A FIFO in the font folder blocks the child in open(): it is killed and reaped at the deadline,
// and the next listing, once the FIFO is gone, is fontconfig's answer again.
TEST(FontconfigTest, ABlockedListingIsEndedWholeAndTheNextOneAnswers) {
  if (!std::filesystem::exists(kRealFont)) GTEST_SKIP() << kRealFont << " is not installed";
  fixtures::TempFolder folder;
  const std::string fonts = folder.path() + "/fonts";
  std::filesystem::create_directories(fonts);
  std::filesystem::copy_file(kRealFont, fonts + "/a.ttf");
  ASSERT_EQ(::mkfifo((fonts + "/pipe.ttf").c_str(), 0600), 0);
  writeConfig(folder.path() + "/fonts.conf", fonts, folder.path() + "/cache");
  fixtures::ScopedEnv config("FONTCONFIG_FILE", folder.path() + "/fonts.conf");

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(FontconfigFiles(std::chrono::milliseconds(300)), std::nullopt);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_FALSE(anyChildLeft());

  std::filesystem::remove(fonts + "/pipe.ttf");
  EXPECT_EQ(FontconfigFiles(kFontconfigDeadline), std::vector<std::string>{fonts + "/a.ttf"});
  EXPECT_FALSE(anyChildLeft());
}

// The parent's side with stand-in children: only a child that ends by itself in time, with
// status 0, gives a list; every other one gives none and is not left behind.
TEST(FontconfigTest, OnlyAChildThatEndsWellInTimeGivesAList) {
  fixtures::TempFolder folder;
  const struct {
    const char* what;
    const char* script;
    std::optional<std::vector<std::string>> files;
  } cases[] = {
      {"a list", "printf '/a.ttf\\000/b\\nc.ttf\\000'",
       std::vector<std::string>{"/a.ttf", "/b\nc.ttf"}},
      {"nothing known", ":", std::vector<std::string>{}},
      {"a failure after part of a list", "printf '/a.ttf\\000'; exit 3", std::nullopt},
      {"killed by a signal", "printf '/a.ttf\\000'; kill -9 $$", std::nullopt},
      {"no end", "exec sleep 60", std::nullopt},
      {"part of a list, then no end", "printf '/a.ttf\\000'; exec sleep 60", std::nullopt},
      {"its output closed, then no end", "exec >&-; exec sleep 60", std::nullopt},
      // Only the argument the program's main answers is given, alone.
      {"its arguments", "[ $# = 1 ] && printf '%s\\000' \"$1\"",
       std::vector<std::string>{std::string(kFontconfigListArgument)}},
      {"the mark of a child in its environment",
       "printf '%s\\000' \"$MORVANTA_HELPER_FONTCONFIG_CHILD\"", std::vector<std::string>{"1"}},
  };
  for (const auto& c : cases) {
    const std::string script = folder.path() + "/child.sh";
    std::filesystem::remove(script);
    std::ofstream(script) << "#!/bin/sh\n" << c.script << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(FontconfigFilesFrom(script, std::chrono::milliseconds(500)), c.files) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << c.what;
    EXPECT_FALSE(anyChildLeft()) << c.what;
  }
  EXPECT_EQ(FontconfigFilesFrom(folder.path() + "/missing", kFontconfigDeadline), std::nullopt);
  EXPECT_FALSE(anyChildLeft());
}

// The serving loop's first listing alone runs in this process; the next is a child's again. The
// mark of a child in the environment tells the two apart: a child is then not started at all
// (see below), while a listing in this process answers.
TEST(FontconfigTest, OnlyTheMarkedListingRunsInThisProcess) {
  if (!std::filesystem::exists(kRealFont)) GTEST_SKIP() << kRealFont << " is not installed";
  fixtures::TempFolder folder;
  const std::string fonts = folder.path() + "/fonts";
  std::filesystem::create_directories(fonts);
  std::filesystem::copy_file(kRealFont, fonts + "/a.ttf");
  writeConfig(folder.path() + "/fonts.conf", fonts, folder.path() + "/cache");
  fixtures::ScopedEnv config("FONTCONFIG_FILE", folder.path() + "/fonts.conf");
  fixtures::ScopedEnv mark("MORVANTA_HELPER_FONTCONFIG_CHILD", "1");
  const std::vector<std::string> want{fonts + "/a.ttf"};

  EXPECT_EQ(FontconfigFiles(kFontconfigDeadline), std::nullopt);
  ListNextFontconfigInThisProcess();
  EXPECT_EQ(FontconfigFiles(kFontconfigDeadline), want);
  EXPECT_EQ(FontconfigFiles(kFontconfigDeadline), std::nullopt);
  // Marked twice before one listing, still one listing here.
  ListNextFontconfigInThisProcess();
  ListNextFontconfigInThisProcess();
  EXPECT_EQ(FontconfigFiles(kFontconfigDeadline), want);
  EXPECT_EQ(FontconfigFiles(kFontconfigDeadline), std::nullopt);
  EXPECT_FALSE(anyChildLeft());
}

// A listing begun ahead (the serving loop's start) is the next call's, and that call's alone,
// however often it was begun and whether or not the serving loop's mark came too: the call after
// it is a child's again (which the mark of a child in the environment keeps from starting).
TEST(FontconfigTest, ABegunListingAnswersTheNextCallAlone) {
  if (!std::filesystem::exists(kRealFont)) GTEST_SKIP() << kRealFont << " is not installed";
  fixtures::TempFolder folder;
  const std::string fonts = folder.path() + "/fonts";
  std::filesystem::create_directories(fonts);
  std::filesystem::copy_file(kRealFont, fonts + "/a.ttf");
  writeConfig(folder.path() + "/fonts.conf", fonts, folder.path() + "/cache");
  fixtures::ScopedEnv config("FONTCONFIG_FILE", folder.path() + "/fonts.conf");
  fixtures::ScopedEnv mark("MORVANTA_HELPER_FONTCONFIG_CHILD", "1");
  const std::vector<std::string> want{fonts + "/a.ttf"};

  struct Case {
    const char* name;
    bool markBefore, markAfter;
    int begins;
  };
  const Case cases[] = {
      {"begun once", false, false, 1},
      {"begun twice", false, false, 2},
      {"marked, then begun", true, false, 1},
      {"begun, then marked", false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.markBefore) ListNextFontconfigInThisProcess();
    for (int i = 0; i < c.begins; ++i) BeginFontconfigListing();
    if (c.markAfter) ListNextFontconfigInThisProcess();
    EXPECT_EQ(FontconfigFiles(kFontconfigDeadline), want);
    EXPECT_EQ(FontconfigFiles(kFontconfigDeadline), std::nullopt);
  }
  EXPECT_FALSE(anyChildLeft());
}

// An executable whose main does not answer the listing argument runs on as a whole program in
// the child; should it list again, it finds the mark and starts nothing, instead of a child of
// its own that would do the same without end.
TEST(FontconfigTest, AChildStartsNoChildOfItsOwn) {
  fixtures::TempFolder folder;
  const std::string script = folder.path() + "/child.sh", started = folder.path() + "/started";
  std::ofstream(script) << "#!/bin/sh\ntouch " << started << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  fixtures::ScopedEnv mark("MORVANTA_HELPER_FONTCONFIG_CHILD", "1");
  EXPECT_EQ(FontconfigFilesFrom(script, kFontconfigDeadline), std::nullopt);
  EXPECT_EQ(FontconfigFiles(kFontconfigDeadline), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(started));
  EXPECT_FALSE(anyChildLeft());
}

}  // namespace
}  // namespace platform
