/*
 * Checks the path functions against tables of inputs and expected results; a loop in each test
 * walks its table and names the case that fails. The Windows and POSIX variants are called
 * directly, so both sets of rules are tested whatever system the tests are built for. The last
 * test alone goes through the wrappers that pick a style by _WIN32. Paths are handled purely as
 * text, so none of them has to exist.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

struct CleanCase {
  std::string_view in;
  std::string_view want;
};

// Only an element that is exactly ".." climbs, so "..a/b.." stays whole. In "a/b/../../../c" the
// first two ".." empty the result, the third has nothing left to remove and is kept, and "c"
// follows it: "../c".
TEST(CleanPosix, Table) {
  const CleanCase cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"abc", "abc"},
      {"abc/", "abc"},
      {"a//b///c", "a/b/c"},
      {"./a/./b/.", "a/b"},
      {"a/b/..", "a"},
      {"a/..", "."},
      {"a/../..", ".."},
      {"../../a/../b", "../../b"},
      {"a/b/../../../c", "../c"},
      {"/..", "/"},
      {"/../../a", "/a"},
      {"/a/b/../../..", "/"},
      {"..a/b..", "..a/b.."},
      {"/home/zoë/./.fonts/", "/home/zoë/.fonts"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanPosix(c.in), c.want) << "input " << c.in;
}

// What follows the volume decides the root: "\\server\share" has nothing after it and comes back
// as it is, while a trailing "\" is kept as the root below the share. For "a\..\c:" the elements
// clean to "c:", whose colon would read as a drive, so ".\" goes in front.
TEST(CleanWindows, Table) {
  const CleanCase cases[] = {
      {"", "."},
      {"a/b\\c", "a\\b\\c"},
      {"\\", "\\"},
      {"/", "\\"},
      {"a\\..\\..\\b", "..\\b"},
      {"\\a\\..\\..", "\\"},
      // Drives: "C:" alone and "C:foo" are relative to drive C's current folder.
      {"C:", "C:."},
      {"C:.", "C:."},
      {"c:foo\\..", "c:."},
      {"C:foo\\..\\..", "C:.."},
      {"C:\\", "C:\\"},
      {"C:/", "C:\\"},
      {"C:\\..", "C:\\"},
      {"C:\\a\\..\\..\\b", "C:\\b"},
      {"C:/Users//Zoë/./AppData\\Local\\", "C:\\Users\\Zoë\\AppData\\Local"},
      // UNC: host and share form the root.
      {"\\\\server\\share", "\\\\server\\share"},
      {"//server/share", "\\\\server\\share"},
      {"\\\\server\\share\\", "\\\\server\\share\\"},
      {"\\\\server\\share\\..\\..\\x", "\\\\server\\share\\x"},
      {"\\\\server\\share\\a\\.\\b\\..", "\\\\server\\share\\a"},
      {"\\\\server", "\\\\server"},
      // Device paths keep their first element.
      {"\\\\?\\C:\\", "\\\\?\\C:\\"},
      {"\\\\?\\C:\\a\\..\\..", "\\\\?\\C:\\"},
      {"\\\\.\\COM1", "\\\\.\\COM1"},
      {"\\\\?\\UNC\\srv\\share\\..", "\\\\?\\UNC\\srv\\share\\"},
      // Cleaning never makes a volume out of a plain path.
      {"a\\..\\c:", ".\\c:"},
      {"a/../c:/x", ".\\c:\\x"},
      {"\\a\\..\\??\\c:\\x", "\\.\\??\\c:\\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanWindows(c.in), c.want) << "input " << c.in;
}

// A clean path cleans to itself, in both styles; a Windows path keeps its volume.
TEST(Clean, IsStableOnItsOwnResult) {
  // Chosen for results that a second pass could spoil. "1:foo\bar" has no drive, since a digit is
  // no drive letter, but its colon still earns a ".\" prefix; the second pass drops that "." and
  // has to put it back.
  const std::vector<std::string_view> inputs = {
      "",          "..\\..",         "a/b/../c",         "C:",         "C:x\\..\\..",
      "\\\\s\\sh", "\\\\s\\sh\\x\\", "\\\\?\\C:\\a",     "a\\..\\c:",  "\\a\\..\\??\\c:",
      "/a//b/",    "x:\\",           "//?/UNC/h/s/x/..", "1:foo\\bar", "..//..//a",
  };
  for (auto in : inputs) {
    const std::string windows = CleanWindows(in);
    EXPECT_EQ(CleanWindows(windows), windows) << "input " << in;
    const std::string posix = CleanPosix(in);
    EXPECT_EQ(CleanPosix(posix), posix) << "input " << in;
  }
}

struct JoinCase {
  std::vector<std::string_view> parts;
  std::string_view want;
};

// Join takes a fixed list, so the cases call it with up to four parts.
std::string joinWith(std::string (*join)(std::initializer_list<std::string_view>),
                     const std::vector<std::string_view>& p) {
  switch (p.size()) {
    case 0:
      return join({});
    case 1:
      return join({p[0]});
    case 2:
      return join({p[0], p[1]});
    case 3:
      return join({p[0], p[1], p[2]});
    // Reads exactly four parts: a longer case would need a branch of its own, as further parts are
    // not passed on.
    default:
      return join({p[0], p[1], p[2], p[3]});
  }
}

// Empty parts are skipped before a separator is added, otherwise {"", "a"} would turn into the
// absolute "/a". The third ".." after "/home/u" meets the root and is dropped.
TEST(JoinPosix, Table) {
  const JoinCase cases[] = {
      {{}, ""},
      {{"", ""}, ""},
      {{"a"}, "a"},
      {{"", "a"}, "a"},
      {{"a", ""}, "a"},
      {{"a", "b"}, "a/b"},
      {{"a/", "/b"}, "a/b"},
      {{"/", "a", "", "b"}, "/a/b"},
      {{"/home/u", "..", "..", ".."}, "/"},
      {{"", "AppData", "Local", "Morvanta Helper"}, "AppData/Local/Morvanta Helper"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joinWith(JoinPosix, c.parts), c.want)
        << "parts " << ::testing::PrintToString(c.parts);
  }
}

// The parts are glued first and cleaned once at the end, so a ".." can remove an element from an
// earlier part. {"a", "..", "c:", "x"} is glued to "a\..\c:x", cleans to "c:x" and gets ".\" so
// that it does not become a path on drive C.
TEST(JoinWindows, Table) {
  const JoinCase cases[] = {
      {{}, ""},
      {{"", ""}, ""},
      {{"a", "b"}, "a\\b"},
      {{"a/", "b"}, "a\\b"},
      {{"a", "", "b"}, "a\\b"},
      {{"C:\\Users\\Zoë", "AppData", "Local"}, "C:\\Users\\Zoë\\AppData\\Local"},
      {{"C:", "f"}, "C:f"},
      {{"C:", "\\f"}, "C:\\f"},
      {{"C:\\", "..", "x"}, "C:\\x"},
      {{"\\", "\\x"}, "\\x"},                     // never the UNC "\\x"
      {{"\\", "??", "c:\\x"}, "\\.\\??\\c:\\x"},  // never the device path "\??\c:"
      {{"\\\\", "host", "share"}, "\\\\host\\share"},
      {{"\\\\srv\\share", "..", "fonts"}, "\\\\srv\\share\\fonts"},
      {{"", "AppData", "Local", "Morvanta Helper"}, "AppData\\Local\\Morvanta Helper"},
      {{"a", "..", "c:", "x"}, ".\\c:x"},  // a part ending in ":" takes no separator
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joinWith(JoinWindows, c.parts), c.want)
        << "parts " << ::testing::PrintToString(c.parts);
  }
}

// The path is not cleaned first, so one that ends in a separator has an empty file name.
TEST(FileName, BothStyles) {
  const struct {
    std::string_view path, windows, posix;
  } cases[] = {
      {"C:\\Windows\\Fonts\\arial.ttf", "arial.ttf", "C:\\Windows\\Fonts\\arial.ttf"},
      {"/usr/share/fonts/a b.otf", "a b.otf", "a b.otf"},
      {"C:/x\\y/z.ttc", "z.ttc", "z.ttc"},
      {"/a/b\\c.ttf", "c.ttf", "b\\c.ttf"},
      {"bare.otf", "bare.otf", "bare.otf"},
      {"/fonts/", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameWindows(c.path), c.windows) << c.path;
    EXPECT_EQ(FileNamePosix(c.path), c.posix) << c.path;
  }
}

TEST(IsWindowsSeparator, BothSlashesAndNothingElse) {
  const struct {
    char c;
    bool separator;
  } cases[] = {{'\\', true}, {'/', true},  {':', false},  {'|', false},
               {'.', false}, {' ', false}, {'\0', false}, {'\xC3', false}};
  // The character is printed as a number because '\0' and the lone byte '\xC3' are not readable
  // text.
  for (const auto& c : cases)
    EXPECT_EQ(IsWindowsSeparator(c.c), c.separator) << static_cast<int>(c.c);
}

TEST(PlatformStyle, FollowsTheBuild) {
#ifdef _WIN32
  EXPECT_EQ(JoinPath({"C:/x", "y"}), "C:\\x\\y");
  EXPECT_EQ(CleanPath("C:/x/../y"), "C:\\y");
  EXPECT_EQ(FileNameOf("C:\\a\\b.ttf"), "b.ttf");
#else
  EXPECT_EQ(JoinPath({"/x", "y"}), "/x/y");
  EXPECT_EQ(CleanPath("a\\b/../c"), "c");  // "\" is an ordinary character here
  EXPECT_EQ(FileNameOf("/a/b\\c.ttf"), "b\\c.ttf");
#endif
}

}  // namespace
}  // namespace platform
