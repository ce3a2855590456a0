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

using namespace std::chrono_literals;

// Waits up to two seconds for path to have content; its content.
std::string awaited(const std::string& path) {
  for (int i = 0; i < 200 && fixtures::ContentsOf(path).empty(); ++i)
    std::this_thread::sleep_for(10ms);
  return fixtures::ContentsOf(path);
}

TEST(Process, CurrentIdAndProgram) {
  const Processes& processes = SystemProcesses();
  EXPECT_EQ(CurrentProcessID(), static_cast<uint64_t>(::getpid()));
  EXPECT_EQ(processes.CurrentId(), static_cast<uint32_t>(::getpid()));
  ASSERT_TRUE(processes.ExecutablePath());
  EXPECT_TRUE(processes.ExecutablePath()->ends_with("/platform_tests"));
  auto self = processes.Open(processes.CurrentId());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->ImagePath(), *processes.ExecutablePath());
  EXPECT_FALSE(processes.Open(0));
  EXPECT_FALSE(processes.Open(0xFFFFFFFFu));
  EXPECT_FALSE(SystemFolder());
}

TEST(Process, StartPassesEachArgumentWholeInASessionOfItsOwn) {
  fixtures::TempFolder folder;
  const std::string out = JoinPath({folder.path(), "out"});
  // A shell would expand $HOME and split at the spaces; posix_spawn hands the words over as
  // they are. The child reports its session and its standard input, which is /dev/null.
  const std::string word = "a b;$HOME 'c'";
  StartRequest request{"/bin/sh",
                       "",
                       folder.path(),
                       0,
                       {"-c",
                        "printf '%s|%s|%s|' \"$1\" \"$(pwd)\" \"$(readlink /proc/self/fd/0)\" > "
                        "\"$2.part\"; ps -o sid= -p $$ | tr -d ' ' >> \"$2.part\"; mv \"$2.part\" "
                        "\"$2\"",
                        "sh", word, out}};
  ASSERT_TRUE(SystemProcesses().StartHidden(request));
  const std::string got = awaited(out);
  const std::string prefix = word + "|" + folder.path() + "|/dev/null|";
  ASSERT_TRUE(got.starts_with(prefix)) << got;
  // The session's id differs from this process's session: setsid made it a leader of its own.
  const std::string session = got.substr(prefix.size());
  EXPECT_NE(session.substr(0, session.find('\n')), std::to_string(::getsid(0))) << got;

  // A bare name is looked up in PATH; a missing program is an error, not a silent success.
  request = {"sh", "", "", 0, {"-c", "echo found > \"$1\"", "sh", out + "2"}};
  ASSERT_TRUE(SystemProcesses().StartHidden(request));
  EXPECT_EQ(awaited(out + "2"), "found\n");
  EXPECT_FALSE(SystemProcesses().StartHidden({"no-such-program-of-morvanta"}));
  EXPECT_FALSE(SystemProcesses().StartHidden({"/no/such/program"}));
  EXPECT_FALSE(SystemProcesses().StartHidden({}));
}

TEST(Process, TerminateAsksTheProcessHeldAndWaitsForItsEnd) {
  fixtures::TempFolder folder;
  const std::string out = JoinPath({folder.path(), "pid"});
  // A child that writes its id, says when it is asked to stop, and ends then.
  StartRequest request{"/bin/sh",
                       "",
                       "",
                       0,
                       {"-c",
                        "trap 'echo stopped >> \"$1.log\"; exit 0' TERM; echo $$ > \"$1.part\"; "
                        "mv \"$1.part\" \"$1\"; while :; do sleep 0.05; done",
                        "sh", out}};
  ASSERT_TRUE(SystemProcesses().StartHidden(request));
  const std::string text = awaited(out);
  ASSERT_FALSE(text.empty());
  const uint32_t id = static_cast<uint32_t>(std::stoul(text));
  auto other = SystemProcesses().Open(id);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->ImagePath(), std::optional<std::string>("/usr/bin/dash"));
  other->Terminate(5000);
  EXPECT_EQ(fixtures::ContentsOf(out + ".log"), "stopped\n");
  // Once it is gone, nothing is said about the program it ran.
  EXPECT_EQ(other->ImagePath(), std::nullopt);
}

}  // namespace
}  // namespace platform
