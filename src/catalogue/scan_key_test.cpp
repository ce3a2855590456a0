// ScanKey: every input a scan's Result is given again for, and every candidate's stamp, changes
// the key; what the scan does not read leaves it alone.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "catalogue/scan.h"

namespace catalogue {
namespace {

// One set of scan inputs that a test can alter a field at a time. Each Inputs{} starts from the
// same values, so a differing key comes from the alteration alone.
struct Inputs {
  InstalledFiles installed{
      ReadFrom::Fontconfig, {"/f/a.ttf", "/f/b.otf", "/f/gone.ttf"}, {"A-Regular"}};
  std::optional<OSLists> lists;
  Env env{OS::Linux, "/home/u", {{"INVOCATION_ID", "1"}}};
  // One element per file, in the order of files. The third is empty because /f/gone.ttf names
  // nothing, so only stamps 0 and 1 may be changed through ->.
  std::vector<std::optional<platform::FileStamp>> stamps{
      platform::FileStamp{100, 1700000000000000000, 1700000000000000001, 11, 3},
      platform::FileStamp{200, 1700000000000000002, 1700000000000000003, 12, 3}, std::nullopt};

  uint64_t key() const { return ScanKey(installed, lists, env, stamps); }
};

TEST(ScanKeyTest, EveryInputAndStampChangesTheKey) {
  const uint64_t base = Inputs{}.key();
  EXPECT_EQ(Inputs{}.key(), base);
  const std::map<std::string, std::function<void(Inputs&)>> changes = {
      {"a size", [](Inputs& i) { i.stamps[0]->size += 1; }},
      {"a modification time", [](Inputs& i) { i.stamps[1]->modified += 1; }},
      {"a change time", [](Inputs& i) { i.stamps[0]->changed += 1; }},
      {"a file's identity", [](Inputs& i) { i.stamps[1]->file += 1; }},
      {"a volume", [](Inputs& i) { i.stamps[0]->volume += 1; }},
      {"a file gone", [](Inputs& i) { i.stamps[1].reset(); }},
      {"a file come",
       [](Inputs& i) {
         i.stamps[2] = platform::FileStamp{1, 2, 3, 4, 5};
       }},
      {"two files swapped",
       [](Inputs& i) {
         // Each path keeps its own stamp, so only the order differs. The key must notice, since
         // sameFiles compares places too.
         std::swap(i.installed.files[0], i.installed.files[1]);
         std::swap(i.stamps[0], i.stamps[1]);
       }},
      {"a file renamed", [](Inputs& i) { i.installed.files[0] = "/f/a2.ttf"; }},
      {"a candidate more",
       [](Inputs& i) {
         // The new path has no stamp and would add nothing to a Result, yet the key changes:
         // FilesKey writes the number of candidates, 4 instead of 3.
         i.installed.files.push_back("/f/new.ttf");
         i.stamps.push_back(std::nullopt);
       }},
      {"a path's bytes moved to the next",
       [](Inputs& i) {
         // Joined, the two paths still read /f/a.ttf/f/b.otf, but their written lengths go from 8
         // and 8 to 9 and 7.
         i.installed.files[0] = "/f/a.ttf/";
         i.installed.files[1] = "f/b.otf";
       }},
      {"found another way", [](Inputs& i) { i.installed.how = ReadFrom::Folders; }},
      {"a listed name", [](Inputs& i) { i.installed.listed.insert("B-Bold"); }},
      {"the site's lists without Windows'", [](Inputs& i) { i.lists = OSLists{}; }},
      {"the site's lists",
       [](Inputs& i) {
         i.lists = OSLists{WindowsLists{{"arial"}, {"georgia"}}};
       }},
      {"the site's lists, a name moved",
       [](Inputs& i) {
         // The same names in the same order as the case above; the counts written before each list
         // tell them apart, 2 and 0 instead of 1 and 1.
         i.lists = OSLists{WindowsLists{{"arial", "georgia"}, {}}};
       }},
      {"another system", [](Inputs& i) { i.env.OS = OS::Windows; }},
      {"another home", [](Inputs& i) { i.env.Home = "/home/v"; }},
  };
  // Starting with base makes each change differ from the unchanged inputs as well as from every
  // other change.
  std::map<uint64_t, std::string> seen{{base, "the inputs as they are"}};
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    Inputs changed;
    change(changed);
    const uint64_t key = changed.key();
    // On a repeated key emplace keeps the earlier entry, so at names the change it collides with.
    auto [at, fresh] = seen.emplace(key, what);
    EXPECT_TRUE(fresh) << "the same key as " << at->second;
  }
}

TEST(ScanKeyTest, OnWindowsTheFoldersTheSourcesReadCount) {
  Inputs windows;
  windows.env = {OS::Windows, "C:\\Users\\u", {{"WINDIR", "C:\\Windows"}}};
  const uint64_t base = windows.key();
  for (const auto& [name, value] : std::map<std::string, std::string>{
           {"WINDIR", "D:\\Windows"}, {"LOCALAPPDATA", "D:\\Local"}}) {
    SCOPED_TRACE(name);
    Inputs changed = windows;
    // Replaces WINDIR, but adds LOCALAPPDATA, which the base leaves unset.
    changed.env.Vars[name] = value;
    EXPECT_NE(changed.key(), base);
  }
}

// InputsKey takes no other variables from Vars than those behind WindowsDir and localAppData. Were
// the session's id included, an answer saved under the key would not be found at the next login.
TEST(ScanKeyTest, WhatTheScanDoesNotReadLeavesTheKeyAlone) {
  Inputs other;
  other.env.Vars["INVOCATION_ID"] = "2";  // every login's start has its own
  other.env.Vars["PWD"] = "/tmp";
  EXPECT_EQ(other.key(), Inputs{}.key());
}

}  // namespace
}  // namespace catalogue
