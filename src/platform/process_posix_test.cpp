#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace platform {
namespace {

TEST(Process, CurrentIdAndProgram) {
  EXPECT_EQ(CurrentProcessID(), static_cast<uint64_t>(::getpid()));
  EXPECT_TRUE(ProgramOf(CurrentProcessID()).ends_with("platform_tests"));
  EXPECT_TRUE(ProcessExists(CurrentProcessID()));
  EXPECT_FALSE(ProcessExists(0));
  EXPECT_FALSE(AskToStop(0));
}

TEST(Process, StartProgramPassesEachArgumentWholeWithoutAShell) {
  fixtures::TempFolder folder;
  const std::string out = JoinPath({folder.path(), "out"});
  // A shell would expand $HOME and split at the spaces; posix_spawnp hands the words over as
  // they are.
  const std::string word = "a b;$HOME 'c'";
  ASSERT_TRUE(StartProgram({"sh", "-c", "printf %s \"$1\" > \"$2\"", "sh", word, out}));
  for (int i = 0; i < 200 && fixtures::ContentsOf(out).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(fixtures::ContentsOf(out), word);
  EXPECT_FALSE(StartProgram({"no-such-program-of-morvanta"}));
  EXPECT_FALSE(StartProgram({}));
}

}  // namespace
}  // namespace platform
