// The Windows rules of Installed over a table-fed registry and a table of existing files, so
// they run in the native build.
#include "catalogue/installed.h"
#include "fixtures/print_enums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/text.h"

namespace catalogue {
namespace {

using platform::FakeRegistry;
using platform::RegistryRoot;
using platform::RegistryType;

// WindowsInstalled takes only the Windows folder from this Env: relative registry values are
// joined to "C:\Windows\Fonts". Variables inside registry values are expanded by the registry
// object, which has its own table.
Env windowsEnv() {
  return {OS::Windows,
          "C:\\Users\\u",
          {{"WINDIR", "C:\\Windows"}, {"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"}}};
}

// Windows finds a file whatever the letter case and the separators of its path.
std::string sameFile(const std::string& path) {
  std::string out = platform::LowerCase(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}
// The returned function holds its own copy of the set, because the local one is gone when it is
// called. It does not resolve "..", so "sub\..\rel.ttf" is found only if the path was already
// reduced to "C:\Windows\Fonts\rel.ttf".
auto existing(std::initializer_list<std::string> paths) {
  std::set<std::string> files;
  for (const auto& p : paths) files.insert(sameFile(p));
  return [files](const std::string& path) { return files.contains(sameFile(path)); };
}

FakeRegistry::Entry text(std::string name, std::string value,
                         RegistryType type = RegistryType::String) {
  return {std::move(name), {type, std::move(value)}};
}

// Duplicates are found by the lower-cased path alone. "ARIAL.TTF" is joined to the Fonts folder,
// matches the walk's arial.ttf once lowered and is dropped. "D:/fonts/fwd.ttf" and
// "D:\fonts\fwd.ttf" name one file but differ in their separators, so both stay.
TEST(InstalledTest, RegistryFilesFollowTheWalkEachOnceAndOnlyWhenTheyExist) {
  FakeRegistry registry;
  // Needed for the two values with %LOCALAPPDATA%: without it they would not expand to the
  // expected paths.
  registry.setVariable("LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local");
  const std::string mine = "C:\\Users\\u\\AppData\\Local\\Microsoft\\Windows\\Fonts\\mine.ttf";
  registry.add(RegistryRoot::LocalMachine, kFontsKey,
               {{text("Arial (TrueType)", "ARIAL.TTF"),  // the walk's file in other letters
                 text("Mine", "%LOCALAPPDATA%\\Microsoft\\Windows\\Fonts\\mine.ttf",
                      RegistryType::ExpandString),
                 text("Network", "\\\\server\\share\\net.ttf"),
                 text("Gone", "gone.ttf"),
                 {"Number", {RegistryType::Other, ""}},
                 text("Empty", ""),
                 text("Forward", "D:/fonts/fwd.ttf"),
                 text("Relative", "sub\\..\\rel.ttf"),
                 text("Plain string expanded too", "%LOCALAPPDATA%\\plain.ttf")}});
  registry.add(
      RegistryRoot::CurrentUser, kFontsKey,
      {{text("Mine again", "c:\\users\\u\\appdata\\local\\microsoft\\windows\\fonts\\MINE.TTF"),
        text("User", "E:\\x.ttf"), text("Same file, other separators", "D:\\fonts\\fwd.ttf")}});
  // "gone.ttf" is left out on purpose, so its registry value must be dropped. The walk's two files
  // are listed but not asked about.
  auto exists =
      existing({"C:\\Windows\\Fonts\\arial.ttf", "C:\\Windows\\Fonts\\desktop.ini", mine,
                "\\\\server\\share\\net.ttf", "D:\\fonts\\fwd.ttf", "C:\\Windows\\Fonts\\rel.ttf",
                "E:\\x.ttf", "C:\\Users\\u\\AppData\\Local\\plain.ttf"});

  InstalledFiles got = WindowsInstalled(
      windowsEnv(), {"C:\\Windows\\Fonts\\arial.ttf", "C:\\Windows\\Fonts\\desktop.ini"}, registry,
      exists);
  EXPECT_EQ(got.how, ReadFrom::Registry);
  // The order is fixed: the walk's files, then the machine's values, then the user's, each in the
  // order they were added.
  EXPECT_EQ(got.files,
            (std::vector<std::string>{
                "C:\\Windows\\Fonts\\arial.ttf", "C:\\Windows\\Fonts\\desktop.ini", mine,
                "\\\\server\\share\\net.ttf", "D:/fonts/fwd.ttf", "C:\\Windows\\Fonts\\rel.ttf",
                "C:\\Users\\u\\AppData\\Local\\plain.ttf", "E:\\x.ttf", "D:\\fonts\\fwd.ttf"}));
  EXPECT_TRUE(got.listed.empty());
}

// Reading the names is what counts, not finding any: a key without values still gives Registry,
// while a key that opens but refuses its names is skipped before the result is marked.
TEST(InstalledTest, HowSaysWhetherTheValueNamesOfAKeyWereRead) {
  struct Case {
    const char* what;
    std::optional<FakeRegistry::Key> machine, user;
    ReadFrom how;
  } cases[] = {
      {"neither key opens", std::nullopt, std::nullopt, ReadFrom::Folders},
      {"only the per-user key", std::nullopt, FakeRegistry::Key{{text("a", "a.ttf")}},
       ReadFrom::Registry},
      {"a key without values", FakeRegistry::Key{}, std::nullopt, ReadFrom::Registry},
      {"names cannot be listed", FakeRegistry::Key{{text("a", "a.ttf")}, false}, std::nullopt,
       ReadFrom::Folders},
  };
  for (const auto& c : cases) {
    FakeRegistry registry;
    // An absent key is not added at all, so that opening it fails; adding an empty one would test
    // a different row.
    if (c.machine) registry.add(RegistryRoot::LocalMachine, kFontsKey, *c.machine);
    if (c.user) registry.add(RegistryRoot::CurrentUser, kFontsKey, *c.user);
    auto got =
        WindowsInstalled(windowsEnv(), {"C:\\Windows\\Fonts\\w.ttf"}, registry,
                         existing({"C:\\Windows\\Fonts\\w.ttf", "C:\\Windows\\Fonts\\a.ttf"}));
    EXPECT_EQ(got.how, c.how) << c.what;
    // The walk's file must stay first whether or not the registry could be read.
    EXPECT_EQ(got.files.front(), "C:\\Windows\\Fonts\\w.ttf") << c.what;
  }
}

// Paths that fail here are joined to the Fonts folder. That includes "C:a.ttf", which has no
// separator after the colon, and "\a.ttf", which has only one leading backslash.
TEST(InstalledTest, AbsolutePathPattern) {
  struct Case {
    std::string path;
    bool want;
  } cases[] = {
      {"C:\\a.ttf", true},  {"z:/a.ttf", true}, {"\\\\server\\a.ttf", true},
      {"C:a.ttf", false},   {"\\a.ttf", false}, {"a.ttf", false},
      {"1:\\a.ttf", false}, {"", false},        {"/a.ttf", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AbsolutePathPattern(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace catalogue
