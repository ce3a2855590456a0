// The data folder rules of both systems, run on either build: they are functions of the Env.
#include "catalogue/data_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace catalogue {
namespace {

TEST(DataDir, WindowsAndXdgRules) {
  const std::optional<std::string> none;
  const struct {
    const char* what;
    Env env;
    std::optional<std::string> local, data;
  } cases[] = {
      {"LOCALAPPDATA",
       {"windows", "C:\\Users\\Zo\xc3\xab", {{"LOCALAPPDATA", "D:\\Local"}}},
       "D:\\Local",
       "D:\\Local\\Morvanta Helper"},
      {"home when LOCALAPPDATA is empty",
       {"windows", "C:\\Users\\Zo\xc3\xab", {{"LOCALAPPDATA", ""}}},
       "C:\\Users\\Zo\xc3\xab\\AppData\\Local",
       "C:\\Users\\Zo\xc3\xab\\AppData\\Local\\Morvanta Helper"},
      {"names are exact",
       {"windows", "C:\\Users\\u", {{"localappdata", "D:\\Ignored"}}},
       "C:\\Users\\u\\AppData\\Local",
       "C:\\Users\\u\\AppData\\Local\\Morvanta Helper"},
      {"written in Windows style, cleaned",
       {"windows", "", {{"LOCALAPPDATA", "C:/Users/u/AppData/Local/"}}},
       "C:\\Users\\u\\AppData\\Local",
       "C:\\Users\\u\\AppData\\Local\\Morvanta Helper"},
      {"a share",
       {"windows", "", {{"LOCALAPPDATA", "\\\\server\\home\\u"}}},
       "\\\\server\\home\\u",
       "\\\\server\\home\\u\\Morvanta Helper"},
      // Without an absolute base there is no folder at all, never one under the working folder.
      {"no LOCALAPPDATA and no home", {"windows", "", {}}, none, none},
      {"relative home", {"windows", "Users\\u", {}}, none, none},
      {"relative LOCALAPPDATA",
       {"windows", "C:\\Users\\u", {{"LOCALAPPDATA", "Local"}}},
       none,
       none},
      {"drive-relative LOCALAPPDATA", {"windows", "", {{"LOCALAPPDATA", "C:Local"}}}, none, none},
      {"LOCALAPPDATA rooted on no drive",
       {"windows", "", {{"LOCALAPPDATA", "\\Local"}}},
       none,
       none},
      {"a POSIX path is no Windows base", {"windows", "/home/u", {}}, none, none},

      {"XDG_STATE_HOME",
       {"linux", "/home/zo\xc3\xab", {{"XDG_STATE_HOME", "/var/state/"}}},
       none,
       "/var/state/morvanta-helper"},
      {"home when XDG_STATE_HOME is empty",
       {"linux", "/home/zo\xc3\xab", {{"XDG_STATE_HOME", ""}}},
       none,
       "/home/zo\xc3\xab/.local/state/morvanta-helper"},
      {"a relative XDG_STATE_HOME is passed over",
       {"linux", "/home/u/", {{"XDG_STATE_HOME", "state"}}},
       none,
       "/home/u/.local/state/morvanta-helper"},
      {"LOCALAPPDATA means nothing here",
       {"linux", "/home/u", {{"LOCALAPPDATA", "/data/local"}}},
       none,
       "/home/u/.local/state/morvanta-helper"},
      {"the other systems follow XDG",
       {"macos", "/Users/u", {}},
       none,
       "/Users/u/.local/state/morvanta-helper"},
      {"no home", {"linux", "", {}}, none, none},
      {"relative home and state", {"linux", "home/u", {{"XDG_STATE_HOME", "state"}}}, none, none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(localAppData(c.env), c.local) << c.what;
    EXPECT_EQ(dataDir(c.env), c.data) << c.what;
    const std::string separator = c.env.OS == "windows" ? "\\" : "/";
    EXPECT_EQ(logPath(c.env), c.data ? *c.data + separator + "helper.log" : none) << c.what;
    EXPECT_EQ(PidPath(c.env), c.data ? *c.data + separator + "helper.pid" : none) << c.what;
  }
}

TEST(IsAbsolutePath, InTheStyleOfTheSystem) {
  const Env windows{"windows", "", {}}, posix{"linux", "", {}};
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
