/*
 * Checks how options and environment entries become the settings of a start. The MakeApp tests run
 * real argument lists through ParseCommandLine first, so they cover the parser and the record
 * together, with a hand-made environment in place of the machine's. The EnvOf tests pass plain
 * strings and need no particular system. Only the last test touches the process environment, which
 * it changes, reads back through environment and then restores.
 */
#include "app/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "platform/text.h"
#else
#include <cstdlib>
#endif

namespace app {
namespace {

using Strings = std::vector<std::string>;
// Held as std::string so that the cases can append a "/" to them.
const std::string kFirst(DefaultOrigins[0]), kSecond(DefaultOrigins[1]);

// A refused argument list fails the test with the parser's message, but the test goes on with
// default options. EXPECT is used because gtest's ASSERT macros work only in functions returning
// void.
CommandLine parsed(const std::vector<std::string>& args) {
  auto options = ParseCommandLine(args, catalogue::OS::Linux);
  EXPECT_TRUE(options) << options.error().message;
  return options ? *options : CommandLine{};
}

// The trailing "/" is gone before the site is compared with the first default, so the second case
// adds nothing to the list. An --allow-origin value is appended without a look for duplicates,
// hence the first origin twice in the last case.
TEST(MakeApp, SiteAndOrigins) {
  const struct {
    std::vector<std::string> args;
    std::string site;
    Strings origins;
  } cases[] = {
      {{}, kFirst, {kFirst, kSecond}},
      {{"--origin", kFirst + "/"}, kFirst, {kFirst, kSecond}},
      {{"--origin", kSecond}, kSecond, {kFirst, kSecond, kSecond}},  // the www form comes twice
      {{"--origin=http://localhost:8787/"},
       "http://localhost:8787",
       {kFirst, kSecond, "http://localhost:8787"}},
      {{"--origin=http://localhost:8787", "--allow-origin=http://a.test/", "--allow-origin",
        "http://b.test"},
       "http://localhost:8787",
       {kFirst, kSecond, "http://localhost:8787", "http://a.test", "http://b.test"}},
      {{"--allow-origin", kFirst}, kFirst, {kFirst, kSecond, kFirst}},
  };
  for (const auto& c : cases) {
    app made = MakeApp(parsed(c.args), {});
    EXPECT_EQ(made.site, c.site) << ::testing::PrintToString(c.args);
    EXPECT_EQ(made.origins, c.origins) << ::testing::PrintToString(c.args);
  }
}

TEST(MakeApp, PortsQuietEnvAndData) {
  // LOCALAPPDATA is set here, so the expected data folder is the same on whatever machine or
  // system runs the test.
  catalogue::Env env{
      catalogue::OS::Windows, "C:\\Users\\Zo\xc3\xab", {{"LOCALAPPDATA", "D:\\Local"}}};
  app byDefault = MakeApp(parsed({}), env);
  EXPECT_EQ(byDefault.ports, (std::vector<uint16_t>{36687, 36688, 36689}));
  EXPECT_FALSE(byDefault.quiet);
  EXPECT_EQ(byDefault.env.Home, env.Home);
  EXPECT_EQ(byDefault.data, "D:\\Local\\Morvanta Helper");
  EXPECT_EQ(byDefault.log, nullptr);

  app chosen = MakeApp(parsed({"--port=8080", "--quiet"}), env);
  EXPECT_EQ(chosen.ports, (std::vector<uint16_t>{8080}));
  EXPECT_TRUE(chosen.quiet);
  // Port 0 means no choice was made, so the three default ports come back.
  EXPECT_EQ(MakeApp(parsed({"--port=0"}), env).ports, byDefault.ports);
  // No absolute base: no data folder, rather than one under the working folder.
  EXPECT_EQ(MakeApp(parsed({}), catalogue::Env{catalogue::OS::Windows, "", {}}).data, std::nullopt);
}

TEST(EnvOf, SplitsEntriesAtTheFirstEquals) {
  // Nine entries leave five variables. Two start with "=" and one has none, so three are skipped;
  // "A=1=2" first stores "1=2", which "A=3" then replaces. PATH and Path stay apart because the
  // map compares names by case, even for Windows.
  catalogue::Env env = EnvOf("windows", "C:\\Users\\Zo\xc3\xab",
                             {"PATH=C:\\bin", "=C:=C:\\work", "NOEQUALS", "A=1=2",
                              "EMPTY=", "Path=lower case is another name", "A=3", "=", "B=x"});
  EXPECT_EQ(env.OS, catalogue::OS::Windows);
  EXPECT_EQ(env.Home, "C:\\Users\\Zo\xc3\xab");
  const std::map<std::string, std::string> want = {
      {"PATH", "C:\\bin"}, {"Path", "lower case is another name"}, {"A", "3"}, {"EMPTY", ""},
      {"B", "x"},
  };
  EXPECT_EQ(env.Vars, want);
}

TEST(EnvOf, OperatingSystemNames) {
  // The build name is matched exactly, so "Windows" with a capital falls through to Linux, as the
  // empty name does.
  const struct {
    std::string_view build, os;
  } cases[] = {{"windows", "windows"}, {"darwin", "macos"}, {"linux", "linux"},
               {"freebsd", "linux"},   {"", "linux"},       {"Windows", "linux"}};
  for (const auto& c : cases) EXPECT_EQ(TextOf(EnvOf(c.build, "", {}).OS), c.os) << c.build;
}

// Sets a variable of this process (UTF-8 name and value) or, with no value, removes it.
void setVariable(const std::string& name, const char* value) {
#ifdef _WIN32
  // The wide call keeps non-ASCII names and values whole whatever the process's code page is; a
  // null value deletes the variable.
  SetEnvironmentVariableW(platform::Wide(name).c_str(),
                          value ? platform::Wide(value).c_str() : nullptr);
#else
  if (value) {
    ::setenv(name.c_str(), value, 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

TEST(Environment, IsTheProcessEnvironment) {
#ifdef _WIN32
  const std::string homeVariable = "USERPROFILE";
  const char* home = "C:\\Users\\Zo\xc3\xab";
#else
  const std::string homeVariable = "HOME";
  const char* home = "/home/zo\xc3\xab";
#endif
  // The variable is copied out before it is changed. Both variables are put back before the
  // checks, so later tests in this process do not see the made-up home.
  const std::string savedHome = environment().Vars[homeVariable];
  setVariable(homeVariable, home);
  // The value has an "=" of its own, so this also shows that the split at the first one holds for
  // real entries.
  setVariable("MH_TEST_ZO\xc3\x8b", "\xe5\xad\x97 = \xc3\xab");
  catalogue::Env env = environment();
  setVariable("MH_TEST_ZO\xc3\x8b", nullptr);
  // A home that was unset reads as empty above, so an empty one is removed rather than set to "".
  setVariable(homeVariable, savedHome.empty() ? nullptr : savedHome.c_str());

#ifdef _WIN32
  EXPECT_EQ(env.OS, catalogue::OS::Windows);
#else
  EXPECT_EQ(env.OS, catalogue::OS::Linux);
#endif
  EXPECT_EQ(env.Home, home);
  EXPECT_EQ(env.Vars["MH_TEST_ZO\xc3\x8b"], "\xe5\xad\x97 = \xc3\xab");
  EXPECT_EQ(env.Vars[homeVariable], home);
}

}  // namespace
}  // namespace app
