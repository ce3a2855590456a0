// The data folder rules of both systems, run on either build: they are functions of the Env.
#include "catalogue/data_folder.h"
#include "catalogue/pid_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace catalogue {
namespace {

// Each row gives one Env and the two folders that must follow from it; none stands for no folder.
// On Windows the data folder is local plus one name, so a row with no local folder has no data
// folder either. The Linux and macOS rows expect no local folder even when LOCALAPPDATA is set,
// yet most of them still have a data folder, which there comes from the state folder or the home.
TEST(DataDir, WindowsAndXdgRules) {
  const std::optional<std::string> none;
  const struct {
    const char* what;
    Env env;
    std::optional<std::string> local, data;
  } cases[] = {
      {"LOCALAPPDATA",
       {catalogue::OS::Windows, "C:\\Users\\Zo\xc3\xab", {{"LOCALAPPDATA", "D:\\Local"}}},
       "D:\\Local",
       "D:\\Local\\Morvanta Helper"},
      {"home when LOCALAPPDATA is empty",
       {catalogue::OS::Windows, "C:\\Users\\Zo\xc3\xab", {{"LOCALAPPDATA", ""}}},
       "C:\\Users\\Zo\xc3\xab\\AppData\\Local",
       "C:\\Users\\Zo\xc3\xab\\AppData\\Local\\Morvanta Helper"},
      {"names are exact",
       {catalogue::OS::Windows, "C:\\Users\\u", {{"localappdata", "D:\\Ignored"}}},
       "C:\\Users\\u\\AppData\\Local",
       "C:\\Users\\u\\AppData\\Local\\Morvanta Helper"},
      {"written in Windows style, cleaned",
       {catalogue::OS::Windows, "", {{"LOCALAPPDATA", "C:/Users/u/AppData/Local/"}}},
       "C:\\Users\\u\\AppData\\Local",
       "C:\\Users\\u\\AppData\\Local\\Morvanta Helper"},
      {"a share",
       {catalogue::OS::Windows, "", {{"LOCALAPPDATA", "\\\\server\\home\\u"}}},
       "\\\\server\\home\\u",
       "\\\\server\\home\\u\\Morvanta Helper"},
      // Without an absolute base there is no folder at all, never one under the working folder.
      {"no LOCALAPPDATA and no home", {catalogue::OS::Windows, "", {}}, none, none},
      {"relative home", {catalogue::OS::Windows, "Users\\u", {}}, none, none},
      {"relative LOCALAPPDATA",
       {catalogue::OS::Windows, "C:\\Users\\u", {{"LOCALAPPDATA", "Local"}}},
       none,
       none},
      {"drive-relative LOCALAPPDATA",
       {catalogue::OS::Windows, "", {{"LOCALAPPDATA", "C:Local"}}},
       none,
       none},
      {"LOCALAPPDATA rooted on no drive",
       {catalogue::OS::Windows, "", {{"LOCALAPPDATA", "\\Local"}}},
       none,
       none},
      {"a POSIX path is no Windows base", {catalogue::OS::Windows, "/home/u", {}}, none, none},

      {"XDG_STATE_HOME",
       {catalogue::OS::Linux, "/home/zo\xc3\xab", {{"XDG_STATE_HOME", "/var/state/"}}},
       none,
       "/var/state/morvanta-helper"},
      {"home when XDG_STATE_HOME is empty",
       {catalogue::OS::Linux, "/home/zo\xc3\xab", {{"XDG_STATE_HOME", ""}}},
       none,
       "/home/zo\xc3\xab/.local/state/morvanta-helper"},
      {"a relative XDG_STATE_HOME is passed over",
       {catalogue::OS::Linux, "/home/u/", {{"XDG_STATE_HOME", "state"}}},
       none,
       "/home/u/.local/state/morvanta-helper"},
      {"LOCALAPPDATA means nothing here",
       {catalogue::OS::Linux, "/home/u", {{"LOCALAPPDATA", "/data/local"}}},
       none,
       "/home/u/.local/state/morvanta-helper"},
      {"the other systems follow XDG",
       {catalogue::OS::Macos, "/Users/u", {}},
       none,
       "/Users/u/.local/state/morvanta-helper"},
      {"no home", {catalogue::OS::Linux, "", {}}, none, none},
      {"relative home and state",
       {catalogue::OS::Linux, "home/u", {{"XDG_STATE_HOME", "state"}}},
       none,
       none},
  };
  // The file paths are not written out in the rows but built from the row's data folder, so one
  // row checks the folder rules and the names of the files together.
  for (const auto& c : cases) {
    EXPECT_EQ(localAppData(c.env), c.local) << c.what;
    EXPECT_EQ(dataDir(c.env), c.data) << c.what;
    // Chosen by the Env's system and not by the build's, since the Windows rows must give
    // backslashes on a Linux build too.
    const std::string separator = c.env.OS == OS::Windows ? "\\" : "/";
    // Without a data folder the expected path is none, not a bare "helper.log", which would land
    // in the working folder.
    EXPECT_EQ(LogPath(c.env), c.data ? *c.data + separator + "helper.log" : none) << c.what;
    EXPECT_EQ(PidPath(c.env), c.data ? *c.data + separator + "helper.pid" : none) << c.what;
    EXPECT_EQ(SavedCataloguePath(c.env), c.data ? *c.data + separator + "fonts.catalogue" : none)
        << c.what;
  }
}

// The rows cover what joining does beyond adding a separator: "C:/Users/u" comes out with
// backslashes, a separator at the end of the first part is not doubled, and an empty name adds no
// separator at the end.
TEST(JoinIn, InTheStyleOfTheSystem) {
  const struct {
    OS os;
    bool windows;
    std::string_view path, name, joined;
  } cases[] = {
      {OS::Windows, true, "C:/Users/u", "helper.pid", "C:\\Users\\u\\helper.pid"},
      {OS::Windows, true, "\\\\server\\s\\", "x", "\\\\server\\s\\x"},
      {OS::Linux, false, "/home/u/", "helper.pid", "/home/u/helper.pid"},
      {OS::Linux, false, "/a\\b", "c", "/a\\b/c"},  // "\\" is no separator there
      {OS::Macos, false, "/Users/u", "", "/Users/u"},
  };
  for (const auto& c : cases) {
    // Home and variables stay empty because the joining style depends on the system alone.
    const Env env{c.os, "", {}};
    EXPECT_EQ(IsWindows(env), c.windows) << c.joined;
    EXPECT_EQ(JoinIn(env, {c.path, c.name}), c.joined) << c.joined;
  }
}

// Each path is judged under both styles, because the same text can differ: "/x" is absolute on
// Linux but on Windows lacks a drive, while "//server/s" passes both, as a share on one and as a
// leading slash on the other. "1:\x" has the right shape but no letter in front, and the empty
// path checks that nothing is read past the end.
TEST(IsAbsolutePath, InTheStyleOfTheSystem) {
  // One Env per style serves all rows, since the test reads the system and the path, not the home
  // or the variables.
  const Env windows{catalogue::OS::Windows, "", {}}, posix{catalogue::OS::Linux, "", {}};
  const struct {
    const char* path;
    bool onWindows, elsewhere;
  } cases[] = {
      {"C:\\", true, false},      {"c:/x", true, false},         {"\\\\server\\s", true, false},
      {"//server/s", true, true}, {"\\\\?\\C:\\x", true, false}, {"C:", false, false},
      {"C:x", false, false},      {"\\x", false, false},         {"/x", false, true},
      {"1:\\x", false, false},    {"x", false, false},           {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAbsolutePath(windows, c.path), c.onWindows) << c.path;
    EXPECT_EQ(IsAbsolutePath(posix, c.path), c.elsewhere) << c.path;
  }
}

}  // namespace
}  // namespace catalogue
