/*
 * Checks the parsing of ids, the path in each system's style, and the file itself in a temporary
 * folder. The owner's cases run as a table: each sets up the file, lets an owner live in an inner
 * scope, perhaps with another id written or Restore called meanwhile, and compares what is left
 * once the owner is gone.
 */
#include "catalogue/pid_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"
#include "platform/paths.h"

namespace catalogue {
namespace {

// One leading plus is dropped and a digit must follow, so "+17" gives 17 while "++5" and "+-5"
// give none. The last case passes its length of 3 to keep the NUL, which a plain literal would
// lose.
TEST(PidFile, ParseTakesOnlyAnIdWithSpacesAround) {
  const struct {
    std::string_view text;
    std::optional<uint32_t> id;
  } cases[] = {
      {"4242", 4242},
      {" 4242\n", 4242},
      {"\t+17\r\n", 17},
      {"4294967295", 0xFFFFFFFFu},
      {"4294967296", std::nullopt},  // beyond 32 bits
      {"99999999999999999999999", std::nullopt},
      {"0", std::nullopt},  // names no process
      {"-5", std::nullopt},
      {"+-5", std::nullopt},
      {"++5", std::nullopt},
      {"12 34", std::nullopt},
      {"12abc", std::nullopt},
      {"0x10", std::nullopt},
      {"", std::nullopt},
      {" \n", std::nullopt},
      {"\v42", std::nullopt},  // not one of the spaces a file of ours may carry
      {std::string_view("42\0", 3), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParsePid(c.text), c.id) << ::testing::PrintToString(std::string(c.text));
}

TEST(PidFile, PathFollowsTheDataFolder) {
  // Forward slashes in the given folder come out as backslashes in the Windows style.
  EXPECT_EQ(PidFileIn({OS::Windows, "", {}}, "C:/Users/u/AppData/Local/Morvanta Helper"),
            "C:\\Users\\u\\AppData\\Local\\Morvanta Helper\\helper.pid");
  EXPECT_EQ(PidFileIn({OS::Linux, "", {}}, "/home/u/.local/state/morvanta-helper"),
            "/home/u/.local/state/morvanta-helper/helper.pid");
  EXPECT_EQ(PidPath({OS::Linux, "/home/u", {}}), "/home/u/.local/state/morvanta-helper/helper.pid");
  // A home that is not an absolute path yields no data folder, hence no pid file.
  EXPECT_EQ(PidPath({OS::Linux, "home/u", {}}), std::nullopt);
}

TEST(PidFile, RemoveOnlyWhileItHoldsOurId) {
  fixtures::TempFolder folder;
  const std::string path = platform::JoinPath({folder.path(), "helper.pid"});
  ASSERT_TRUE(WritePid(path, 31));
  EXPECT_EQ(fixtures::ContentsOf(path), "31");
  EXPECT_EQ(ReadPid(path), 31u);
  EXPECT_FALSE(RemovePidIfOurs(path, 32));
  EXPECT_TRUE(std::filesystem::exists(fixtures::PathOf(path)));
  EXPECT_TRUE(RemovePidIfOurs(path, 31));
  EXPECT_FALSE(std::filesystem::exists(fixtures::PathOf(path)));
  // The file is already gone, so there is no id to match 31.
  EXPECT_FALSE(RemovePidIfOurs(path, 31));
  EXPECT_EQ(ReadPid(path), std::nullopt);
  // A file too long to be ours is not read at all.
  fixtures::WriteFile(path, std::string(5000, ' ') + "31");
  // The 5002 bytes exceed the 4096 limit; read whole, they would trim to a valid 31, so getting
  // none shows the limit at work.
  EXPECT_EQ(ReadPid(path), std::nullopt);
}

TEST(PidFileOwner, WritesRemovesAndHandsBack) {
  fixtures::TempFolder folder;
  const std::string path = platform::JoinPath({folder.path(), "helper.pid"});
  auto exists = [&] { return std::filesystem::exists(fixtures::PathOf(path)); };
  const struct {
    const char* what;
    std::optional<std::string> before;  // none: no file
    bool restore;
    std::optional<std::string> overwritten;  // what another process writes meanwhile
    std::optional<std::string> after;        // none: no file
  } cases[] = {
      {"served and stopped", std::nullopt, false, std::nullopt, std::nullopt},
      {"a stale file is replaced, then removed", "77\n", false, std::nullopt, std::nullopt},
      {"stops at once: the first instance's file comes back", " 77\n", true, std::nullopt, " 77\n"},
      {"stops at once with no file before", std::nullopt, true, std::nullopt, std::nullopt},
      {"stops at once after an empty file", "\n", true, std::nullopt, std::nullopt},
      {"another wrote its own since: left alone", "77", false, "88", "88"},
      {"another wrote its own since: not restored over", "77", true, "88", "88"},
  };
  for (const auto& c : cases) {
    // Some cases leave a file behind, holding 77 or 88, which the next one must not inherit.
    std::filesystem::remove(fixtures::PathOf(path));
    if (c.before) fixtures::WriteFile(path, *c.before);
    {
      PidFileOwner owner(path, 31);
      EXPECT_EQ(ReadPid(path), 31u) << c.what;
      if (c.overwritten) fixtures::WriteFile(path, *c.overwritten);
      // Comes after the other process's write, so the last case finds 88 instead of 31 and Restore
      // leaves it.
      if (c.restore) owner.Restore();
    }
    if (c.after)
      EXPECT_EQ(fixtures::ContentsOf(path), *c.after) << c.what;
    else
      EXPECT_FALSE(exists()) << c.what;
  }
  // Without a data folder nothing is written anywhere.
  PidFileOwner none(std::nullopt, 31);
  none.Restore();
}

}  // namespace
}  // namespace catalogue
