// Folders and source rules. The Windows rules are pure functions of the Env and the path, so
// they run here with Windows-style Envs and paths, whatever the build.
#include "catalogue/folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixtures/print_enums.h"
#include "fixtures/sfnt_builder.h"

namespace catalogue {
namespace {

using fonts::Origin;

// All three variables are set here, so neither the default Windows folder nor a path built from
// the home folder comes into play. Rows that test a fallback build an Env of their own.
Env windowsEnv() {
  return {OS::Windows,
          "C:\\Users\\u",
          {{"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"},
           {"APPDATA", "C:\\Users\\u\\AppData\\Roaming"},
           {"WINDIR", "C:\\Windows"}}};
}

// Fills only the Windows part of the lists and passes the entries on as written. It does not run
// them through OSFontKey, so a caller that wants a match must write the key form: "segoeui", not
// "Segoe UI". With two empty arguments the Windows lists are still present, which the rules treat
// differently from OSLists{}.
OSLists listsOf(std::vector<std::string> system, std::vector<std::string> optional) {
  return OSLists{WindowsLists{std::move(system), std::move(optional)}};
}

// Each folder has its own fallback. In the row with empty variables, WINDIR "" gives way to
// SystemRoot "E:\W", and LOCALAPPDATA "" gives way to the home folder plus "\AppData\Local". When
// the home folder is empty too, the local and Adobe folders must come out empty, since a path
// built on nothing would be relative.
TEST(FoldersTest, WindowsFolders) {
  struct Case {
    const char* what;
    Env env;
    std::string windows, local, adobe;
  } cases[] = {
      {"all set", windowsEnv(), "C:\\Windows", "C:\\Users\\u\\AppData\\Local",
       "C:\\Users\\u\\AppData\\Roaming\\Adobe\\CoreSync\\plugins\\livetype"},
      // The Windows folder under a name that differs from WINDIR only in case is not WINDIR.
      {"SystemRoot after windir",
       {OS::Windows, "", {{"windir", "C:\\Other"}, {"SystemRoot", "D:\\Win"}}},
       "D:\\Win",
       "",
       ""},
      {"empty counts as unset",
       {OS::Windows,
        "C:\\Users\\u",
        {{"WINDIR", ""}, {"SystemRoot", "E:\\W"}, {"LOCALAPPDATA", ""}}},
       "E:\\W",
       "C:\\Users\\u\\AppData\\Local",
       "C:\\Users\\u\\AppData\\Roaming\\Adobe\\CoreSync\\plugins\\livetype"},
      {"nothing set", {OS::Windows, "", {}}, "C:\\Windows", "", ""},
      {"home with forward slashes",
       {OS::Windows, "C:/Users/u", {}},
       "C:\\Windows",
       "C:\\Users\\u\\AppData\\Local",
       "C:\\Users\\u\\AppData\\Roaming\\Adobe\\CoreSync\\plugins\\livetype"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowsDir(c.env), c.windows) << c.what;
    // localAppData returns an optional, and value_or turns an absent folder into "". An empty
    // expectation therefore covers both an absent folder and an empty one.
    EXPECT_EQ(localAppData(c.env).value_or(""), c.local) << c.what;
    EXPECT_EQ(AdobeFolder(c.env), c.adobe) << c.what;
  }
}

// Vectors are compared whole, so the order of the folders and their number count as well as their
// names. The Linux home "/home/u/" ends in a separator and must still give "/home/u/.fonts" with a
// single one. Without a home folder the two home entries are expected as empty strings in their
// places, not as ".fonts" under the working folder.
TEST(FoldersTest, CandidatesPerOs) {
  struct Case {
    Env env;
    std::vector<std::string> want;
  } cases[] = {
      {windowsEnv(),
       {"C:\\Windows\\Fonts", "C:\\Users\\u\\AppData\\Local\\Microsoft\\Windows\\Fonts",
        "C:\\Users\\u\\AppData\\Roaming\\Adobe\\CoreSync\\plugins\\livetype"}},
      {{OS::Macos, "/Users/u", {}},
       {"/System/Library/Fonts", "/System/Library/AssetsV2", "/Library/Fonts",
        "/Users/u/Library/Fonts",
        "/Users/u/Library/Application Support/Adobe/CoreSync/plugins/livetype"}},
      {{OS::Linux, "/home/u/", {}},
       {"/usr/share/fonts", "/usr/local/share/fonts", "/home/u/.local/share/fonts",
        "/home/u/.fonts"}},
      // Without a home folder nothing is made relative to the working folder.
      {{OS::Linux, "", {}}, {"/usr/share/fonts", "/usr/local/share/fonts", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(FontFolderCandidates(c.env), c.want) << TextOf(c.env.OS);
}

// FontFolders asks only whether a candidate exists, not whether it is a folder. A plain file named
// "fonts" must therefore be returned like a folder, while the missing ".fonts" is dropped.
TEST(FoldersTest, FontFoldersKeepsWhatExistsFolderOrNot) {
  fixtures::TempFolder home;
  std::filesystem::path root(home.path());
  // Creates the parents only: an output stream makes no missing folders, and "fonts" itself must
  // stay free to become a file.
  std::filesystem::create_directories(root / ".local" / "share");
  // The stream is a temporary, closed at the end of this statement, so the file is there before
  // FontFolders looks.
  std::ofstream(root / ".local" / "share" / "fonts") << "a file, not a folder";
  std::vector<std::string> want;
  // Whether the system folders exist depends on the machine that runs the test, so the expectation
  // asks the same question, in the same order as the candidates.
  for (const char* system : {"/usr/share/fonts", "/usr/local/share/fonts"})
    if (std::filesystem::exists(system)) want.push_back(system);
  want.push_back(home.path() + "/.local/share/fonts");  // ~/.fonts does not exist
  EXPECT_EQ(FontFolders({OS::Linux, home.path(), {}}), want);
}

// The marker is matched byte for byte, its separators included, while the name after it may end at
// either separator: "\Program Files\" followed by "Foo/x.ttf" gives "Foo". The marker's closing
// separator is what keeps "Program Files (x86)" from matching. With no separator after the marker
// the rest of the path is the answer, so a file lying directly there yields its own name, "x.ttf".
TEST(FoldersTest, AppIn) {
  struct Case {
    std::string path, marker, want;
  } cases[] = {
      {"C:\\Program Files\\Foo\\x.ttf", "\\Program Files\\", "Foo"},
      {"C:\\Program Files\\Foo/x.ttf", "\\Program Files\\", "Foo"},
      {"C:\\Program Files (x86)\\Foo\\x.ttf", "\\Program Files\\", ""},
      {"C:\\program files\\Foo\\x.ttf", "\\Program Files\\", ""},  // case counts
      {"C:/Program Files/Foo/x.ttf", "\\Program Files\\", ""},
      {"C:\\x\\Program Files\\", "\\Program Files\\", ""},  // nothing follows
      {"C:\\Program Files\\x.ttf", "\\Program Files\\", "x.ttf"},
      {"C:\\Program Files\\A\\Program Files\\B\\x", "\\Program Files\\", "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(AppIn(c.path, c.marker), c.want) << c.path;
}

// The steps depend on their order. NFKC comes before the filter, so superscript two becomes the
// digit 2 and is kept, and the fi ligature becomes two ASCII letters. The no-break space becomes a
// plain space and is dropped. The filter's limit shows in one row: the plus-minus sign, U+00B1,
// lies below U+00C0 and goes, while the multiplication sign, U+00D7, lies above it and stays.
TEST(FoldersTest, OSFontKey) {
  struct Case {
    // Some literals are split in two because a \x escape takes in every hexadecimal digit that
    // follows: written in one piece, the "C" of "COLE" would be read as part of the escape.
    std::string name, want;
  } cases[] = {
      {"Segoe UI", "segoeui"},
      {"\xEF\xBC\xB3\xEF\xBD\x85\xEF\xBD\x87\xEF\xBD\x8F\xEF\xBD\x85 \xEF\xBC\xB5\xEF\xBC\xA9",
       "segoeui"},  // full-width Latin
      {"\xC3\x89"
       "COLE Sans",
       "\xC3\xA9"
       "colesans"},                                    // accented capital kept, lowered
      {"--- .!", ""},                                  // punctuation only
      {"Arial\xC2\xA0Nova-Bold_2", "arialnovabold2"},  // NBSP, hyphen, underscore
      {"\xEF\xAC\x81"
       "ne",
       "fine"},                                     // the fi ligature decomposes
      {"a\xC2\xB2\xC2\xB1\xC3\x97", "a2\xC3\x97"},  // superscript 2; +- dropped; x kept
      {"\xE6\x97\xA5\xE6\x9C\xAC \xE3\x82\xB4", "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x82\xB4"},
  };
  for (const auto& c : cases) EXPECT_EQ(OSFontKey(c.name), c.want) << c.name;
}

// Unlike OSFontKey, this key keeps everything between the ends, so "Noto  Sans" with two spaces
// and "Noto Sans" with one fall into different families. A name made of white space alone gets the
// same empty key as an empty name.
TEST(FoldersTest, FamilyKey) {
  struct Case {
    std::string name, want;
  } cases[] = {
      {"  Arial \t", "arial"},
      {"\xE3\x80\x80"
       "Arial\xC2\xA0",
       "arial"},                     // ideographic space, no-break space
      {"Noto  Sans", "noto  sans"},  // inner space kept
      {" \t\n", ""},
      {"", ""},
      {"\xC3\x89"
       "cole",
       "\xC3\xA9"
       "cole"},
      {"\xE2\x80\x8B"
       "Arial",
       "\xE2\x80\x8B"
       "arial"},  // zero-width space is not white space
      {"\xC2\x85"
       "Arial",
       "arial"},  // U+0085 is Unicode white space
      {"\xEF\xBB\xBF"
       "Arial",
       "\xEF\xBB\xBF"
       "arial"},  // the byte order mark is not
      // An overlong space is ill-formed, not white space: it stays, as two U+FFFD once lowered.
      {"\xC0\xA0"
       "Arial",
       "\xEF\xBF\xBD\xEF\xBF\xBD"
       "arial"},
  };
  for (const auto& c : cases) EXPECT_EQ(FamilyKey(c.name), c.want) << c.name;
}

// Separators may be mixed within one path, but each segment must match as a whole, so "plugin"
// does not pass for "plugins". The pattern needs a separator after "livetype": the folder's own
// path, as AdobeFolder returns it, does not match, while the path of a file inside it does.
TEST(FoldersTest, AdobePattern) {
  struct Case {
    std::string path;
    bool want;
  } cases[] = {
      {"C:\\Users\\u\\AppData\\Roaming\\Adobe\\CoreSync\\plugins\\livetype\\.r\\.1.otf", true},
      {"/Users/u/Library/Application Support/adobe/CORESYNC/Plugins/livetype/x.otf", true},
      {"D:\\x\\Adobe/CoreSync\\plugins/livetype/x", true},
      {"Adobe\\CoreSync\\plugins\\livetype\\x", false},   // no separator before
      {"C:\\Adobe\\CoreSync\\plugins\\livetype", false},  // none after
      {"C:\\Adobe\\CoreSync\\plugin\\livetype\\x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AdobePattern(c.path), c.want) << c.path;
}

// The rows fix the order of the rules as well as their results: the user's Fonts folder and the
// Adobe folder both lie under AppData and must be recognised before the "From ..." markers claim
// them. Folder comparisons ignore letter case and the kind of separator, whereas the markers are
// matched exactly. In the last row, appending "\microsoft\windows\fonts\" to an unknown local
// folder would make a prefix that fits the path, so the rule has to be off.
TEST(FoldersTest, SourceOfWindows) {
  Env full = windowsEnv();
  Env bare{OS::Windows, "", {}};
  // The value ends in two backslashes, and both must go before "\Fonts\" is appended, or no path
  // would match.
  Env trailing{OS::Windows, "", {{"WINDIR", "C:\\Windows\\\\"}}};
  std::optional<OSLists> none;
  auto keyed = std::optional(listsOf({"segoeui"}, {"arialnova"}));
  // Only the face's name is turned into a key. "Segoe UI" becomes "segoeui", which is not found
  // beside the entry "Segoe UI", so the face counts as the user's own.
  auto asWritten = std::optional(listsOf({"Segoe UI"}, {}));
  auto empty = std::optional(listsOf({}, {}));
  // Lists that lack a Windows part decide nothing, so the origin stays None as with no lists at
  // all. The empty lists above do decide: a name missing from them is Own.
  auto noWindows = std::optional(OSLists{});
  struct Case {
    const char* what;
    const Env& env;
    // A name is looked up as a key, so "Arial Nova" finds the entry "arialnova" whatever the file
    // is called.
    std::string path, name;
    const std::optional<OSLists>& lists;
    Source want;
  } cases[] = {
      {"default Windows folder, any case",
       bare,
       "C:\\WINDOWS\\FONTS\\X.TTF",
       "X",
       none,
       {Origin::None, "Windows Fonts folder"}},
      {"forward slashes",
       full,
       "C:/Windows/Fonts/x.ttf",
       "X",
       none,
       {Origin::None, "Windows Fonts folder"}},
      {"trailing separators of WINDIR",
       trailing,
       "C:\\Windows\\Fonts\\x.ttf",
       "X",
       none,
       {Origin::None, "Windows Fonts folder"}},
      {"listed as system",
       full,
       "C:\\Windows\\Fonts\\segoeui.ttf",
       "Segoe UI",
       keyed,
       {Origin::System, "Windows"}},
      {"in a subfolder",
       full,
       "C:\\Windows\\Fonts\\sub\\segoeui.ttf",
       "Segoe UI",
       keyed,
       {Origin::System, "Windows"}},
      {"listed as optional",
       full,
       "C:\\Windows\\Fonts\\ArialNova.ttf",
       "Arial Nova",
       keyed,
       {Origin::Optional, "Windows, optional"}},
      {"list entry not in key form",
       full,
       "C:\\Windows\\Fonts\\segoeui.ttf",
       "Segoe UI",
       asWritten,
       {Origin::Own, "Installed for all users"}},
      {"no lists",
       full,
       "C:\\Windows\\Fonts\\segoeui.ttf",
       "Segoe UI",
       none,
       {Origin::None, "Windows Fonts folder"}},
      {"lists without Windows",
       full,
       "C:\\Windows\\Fonts\\segoeui.ttf",
       "Segoe UI",
       noWindows,
       {Origin::None, "Windows Fonts folder"}},
      {"empty Windows lists",
       full,
       "C:\\Windows\\Fonts\\segoeui.ttf",
       "Segoe UI",
       empty,
       {Origin::Own, "Installed for all users"}},
      {"Windows folder itself",
       full,
       "C:\\Windows\\x.ttf",
       "X",
       keyed,
       {Origin::Own, "Another folder"}},
      {"user's Fonts folder before AppData",
       full,
       "C:\\Users\\u\\AppData\\Local\\Microsoft\\Windows\\Fonts\\x.ttf",
       "X",
       keyed,
       {Origin::Own, "Installed by you"}},
      {"user's Fonts folder, any case",
       full,
       "c:/users/U/appdata/local/microsoft/windows/fonts/x.ttf",
       "X",
       none,
       {Origin::Own, "Installed by you"}},
      {"Program Files (x86)",
       full,
       "C:\\Program Files (x86)\\Foo\\x.ttf",
       "X",
       none,
       {Origin::Own, "From Foo"}},
      {"first folder after the marker",
       full,
       "C:\\Users\\u\\AppData\\Local\\Programs\\Foo\\x.ttf",
       "X",
       none,
       {Origin::Own, "From Programs"}},
      {"roaming",
       full,
       "C:\\Users\\u\\AppData\\Roaming\\Bar\\fonts\\x.ttf",
       "X",
       none,
       {Origin::Own, "From Bar"}},
      {"marker at the end, next marker tried",
       full,
       "D:\\Program Files\\Baz\\AppData\\Local\\",
       "X",
       none,
       {Origin::Own, "From Baz"}},
      {"markers are tested as written",
       full,
       "C:/Program Files/Foo/x.ttf",
       "X",
       none,
       {Origin::Own, "Another folder"}},
      {"Adobe Fonts before From",
       full,
       "C:\\Users\\u\\AppData\\Roaming\\Adobe\\CoreSync\\plugins\\livetype\\.r\\.1.otf",
       "X",
       none,
       {Origin::Own, "Adobe Fonts"}},
      {"anywhere else", full, "D:\\Fonts\\x.ttf", "X", keyed, {Origin::Own, "Another folder"}},
      {"no local folder known",
       bare,
       "\\microsoft\\windows\\fonts\\x.ttf",
       "X",
       none,
       {Origin::Own, "Another folder"}},
  };
  // Source compares by all its members, so a right origin with a wrong label fails too.
  for (const auto& c : cases) EXPECT_EQ(SourceOf(c.path, c.env, c.name, c.lists), c.want) << c.what;
}

// Prefixes must end at a separator: "/home/uu" is not inside "/home/u", nor "/usr/share/fontsx"
// inside "/usr/share/fonts". For an application bundle the name is what stands before ".app", dots
// included, so "b.c.app" gives "b.c", and a bare ".app" folder is passed over because it has no
// name to show.
TEST(FoldersTest, SourceOfMacosAndLinux) {
  // The closing separator is there to be stripped; kept, it would double in the home prefixes and
  // "Installed by you" would not be found.
  Env mac{OS::Macos, "/Users/u/", {}};
  Env macNoHome{OS::Macos, "", {}};
  Env linux{OS::Linux, "/home/u", {}};
  // An empty home used as a prefix would fit every path, so even a ".fonts" folder must end up as
  // "Another folder".
  Env linuxNoHome{OS::Linux, "", {}};
  struct Case {
    const Env& env;
    std::string path;
    Source want;
  } cases[] = {
      {mac,
       "/System/Library/AssetsV2/com_apple_MobileAsset_Font7/x.ttc",
       {Origin::Optional, "macOS, downloaded"}},
      {mac, "/System/Library/Assets/x.ttc", {Origin::Optional, "macOS, downloaded"}},
      {mac, "/System/Library/Fonts/Helvetica.ttc", {Origin::System, "macOS"}},
      {mac, "/Users/u/Library/Fonts/x.otf", {Origin::Own, "Installed by you"}},
      {mac, "/Library/Fonts/x.otf", {Origin::Own, "Installed for all users"}},
      {mac, "/Applications/Foo Bar.app/Contents/Resources/x.ttf", {Origin::Own, "From Foo Bar"}},
      {mac, "/a/.app/b.c.app/x.ttf", {Origin::Own, "From b.c"}},
      {mac, "/Users/u/Library/Application Support/Baz/f/x.ttf", {Origin::Own, "From Baz"}},
      {mac, "/Users/u/Library/Containers/com.qux/Data/x.ttf", {Origin::Own, "From com.qux"}},
      {mac, "/Users/u/Documents/x.ttf", {Origin::Own, "Another folder of yours"}},
      {mac, "/opt/x.ttf", {Origin::Own, "Another folder"}},
      {mac,
       "/Users/u/Library/Application Support/Adobe/CoreSync/plugins/livetype/.r/x.otf",
       {Origin::Own, "Adobe Fonts"}},
      {macNoHome, "/Library/Fonts/x.otf", {Origin::Own, "Installed for all users"}},
      {macNoHome, "/opt/x.ttf", {Origin::Own, "Another folder"}},
      {linux, "/home/u/.local/share/fonts/x.ttf", {Origin::Own, "Installed by you"}},
      {linux, "/home/u/.fonts/sub/x.ttf", {Origin::Own, "Installed by you"}},
      {linux, "/usr/local/share/fonts/x.ttf", {Origin::Own, "Installed for all users"}},
      {linux, "/usr/share/fonts/truetype/x.ttf", {Origin::System, "Linux packages"}},
      {linux, "/usr/share/fontsx/x.ttf", {Origin::Own, "Another folder"}},
      {linux, "/home/u/.fontsx/x.ttf", {Origin::Own, "Another folder of yours"}},
      {linux, "/home/uu/x.ttf", {Origin::Own, "Another folder"}},
      {linux, "/USR/SHARE/FONTS/x.ttf", {Origin::Own, "Another folder"}},  // case counts
      {linuxNoHome, "/home/u/.fonts/x.ttf", {Origin::Own, "Another folder"}},
  };
  // The name is the same in each row and there are no lists, because on these two systems the path
  // alone decides.
  for (const auto& c : cases)
    EXPECT_EQ(SourceOf(c.path, c.env, "X", std::nullopt), c.want)
        << TextOf(c.env.OS) << " " << c.path;
}

}  // namespace
}  // namespace catalogue
