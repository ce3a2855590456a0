// Scan with a file cache, with several reading tasks and with plain reads: every way gives the
// result a single plain scan gives, and a rescan reads only what changed.
#include "catalogue/file_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "catalogue/scan.h"
#include "fixtures/files.h"
#include "fixtures/print_enums.h"
#include "fixtures/same_face.h"
#include "fixtures/sfnt_builder.h"

namespace catalogue {
namespace {

using fixtures::Bytes;

// Font files in a folder, named with "/" joins (which both systems take), and a Linux-rules
// environment whose home is that folder.
class Fonts {
 public:
  std::string add(const std::string& name, const Bytes& bytes) {
    std::string path = folder_.path() + "/" + name;
    write(path, bytes);
    files_.push_back(path);
    return path;
  }
  static void write(const std::string& path, const Bytes& bytes) {
    fixtures::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  }
  InstalledFiles installed() const { return {ReadFrom::Folders, files_, {}}; }
  Env env() const { return {OS::Linux, folder_.path(), {}}; }
  std::vector<std::string>& files() { return files_; }
  std::string folder() const { return folder_.path(); }

 private:
  fixtures::TempFolder folder_;
  std::vector<std::string> files_;
};

Bytes face(const std::string& family, const std::string& style = "Regular") {
  return fixtures::Sfnt(fixtures::NamedFace(family, style));
}

// Every face of a result by path and index.
std::map<std::pair<std::string, int64_t>, FacePtr> facesOf(const Result& r) {
  std::map<std::pair<std::string, int64_t>, FacePtr> out;
  for (const auto& family : r.Families)
    for (const auto& f : family.Faces) out[{f->Path, f->Index}] = f;
  return out;
}

FacePtr faceAt(const Result& r, const std::string& path, int64_t index = -1) {
  return facesOf(r)[{path, index}];
}

// A mixed set: single faces, collections, resource files, skipped kinds, files that are no
// font, a hidden face and a path that names nothing.
void addMixedSet(Fonts& fonts) {
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
      case 0:
        fonts.add("f" + n + ".ttf", face("Family " + std::to_string(i % 7), "Style " + n));
        break;
      case 1:
        fonts.add("c" + n + ".ttc", fixtures::Collection({fixtures::NamedFace("Coll " + n, "A"),
                                                          fixtures::NamedFace("Coll " + n, "B")}));
        break;
      case 2:
        fonts.add("r" + n + ".dfont",
                  fixtures::ResourceFileOf({fixtures::NamedFace("Res " + n, "Bold")}));
        break;
      case 3:
        fonts.add("w" + n + ".woff2", fixtures::Text("wOF2 and then some bytes"));
        break;
      case 4:
        fonts.add("n" + n + ".txt", fixtures::Text("no font at all, just text"));
        break;
    }
  }
  fonts.add(".hidden.ttf", face(".Hidden"));
  fonts.add("broken.ttf", fixtures::Text("OTTO but nothing else of a font"));
  fonts.files().push_back(fonts.files().front() + ".gone");
}

TEST(ScanWaysTest, ThreadsReadingAndCacheGiveThePlainResult) {
  Fonts fonts;
  addMixedSet(fonts);
  const Result plain = Scan(fonts.installed(), std::nullopt, fonts.env(),
                            {.cache = nullptr, .threads = 1, .reading = fonts::Reading::Plain});
  EXPECT_EQ(plain.Files, static_cast<int64_t>(fonts.files().size()) - 1);  // not the gone path
  EXPECT_EQ(plain.Hidden.Fonts, 1);
  EXPECT_FALSE(plain.Families.empty());
  EXPECT_FALSE(plain.Skipped.empty());

  FileCache cache(0);
  for (unsigned threads : {1u, 2u, 3u, 8u}) {
    for (fonts::Reading reading : {fonts::Reading::Windowed, fonts::Reading::Plain}) {
      Result got = Scan(fonts.installed(), std::nullopt, fonts.env(),
                        {.cache = nullptr, .threads = threads, .reading = reading});
      EXPECT_EQ(fixtures::ResultDifference(got, plain), "") << threads << " threads";
    }
    // A first scan into a cache, then a rescan out of it.
    for (int pass = 0; pass < 2; ++pass) {
      Result got =
          Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &cache, .threads = threads});
      EXPECT_EQ(fixtures::ResultDifference(got, plain), "") << threads << " threads, pass " << pass;
    }
  }
}

TEST(FileCacheTest, UnchangedFilesGiveTheSameFaceObjects) {
  Fonts fonts;
  addMixedSet(fonts);
  FileCache cache(0);
  const Result first = Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &cache});
  // Every existing candidate is remembered, fonts or not; the path that names nothing is not.
  EXPECT_EQ(cache.size(), fonts.files().size() - 1);
  const Result again = Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &cache});
  EXPECT_EQ(fixtures::ResultDifference(again, first), "");
  auto before = facesOf(first);
  auto after = facesOf(again);
  ASSERT_EQ(before.size(), after.size());
  for (const auto& [where, f] : before) EXPECT_EQ(after[where], f) << where.first;
}

TEST(FileCacheTest, ChangedNewAndRemovedFilesAreSeen) {
  Fonts fonts;
  const std::string kept = fonts.add("kept.ttf", face("Kept"));
  const std::string replaced = fonts.add("replaced.ttf", face("Aaaa"));
  const std::string grown = fonts.add("grown.ttf", face("Grow"));
  const std::string removed = fonts.add("removed.ttf", face("Gone"));
  FileCache cache(0), stamped(0);
  const Result first = Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &cache});
  ASSERT_EQ(first.Families.size(), 4u);
  (void)Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &stamped});

  // The same size and the same modification time, other bytes: only the change time (and on
  // some systems the file's identity) tells.
  const auto mtime = std::filesystem::last_write_time(fixtures::PathOf(replaced));
  Fonts::write(replaced, face("Bbbb"));
  std::filesystem::last_write_time(fixtures::PathOf(replaced), mtime);
  ASSERT_EQ(std::filesystem::file_size(fixtures::PathOf(replaced)), face("Aaaa").size());
  Fonts::write(grown, face("Grown Up"));
  std::filesystem::remove(fixtures::PathOf(removed));
  const std::string added = fonts.add("added.ttf", face("New"));

  const Result second = Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &cache});
  const Result plain = Scan(fonts.installed(), std::nullopt, fonts.env(),
                            {.threads = 1, .reading = fonts::Reading::Plain});
  EXPECT_EQ(fixtures::ResultDifference(second, plain), "");
  std::vector<std::string> names;
  for (const auto& family : second.Families) names.push_back(family.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Bbbb", "Grown Up", "Kept", "New"}));
  EXPECT_EQ(second.Files, 4);  // the removed file is not counted
  EXPECT_EQ(faceAt(second, kept), faceAt(first, kept));
  EXPECT_EQ(cache.size(), 4u);

  // The same rescan with the candidates' stamps taken beforehand (one of them for the path
  // that names nothing now) judges each file alike.
  const auto stamps = StampsOf(fonts.installed().files, 2);
  ASSERT_EQ(stamps.size(), fonts.files().size());
  const Result fromStamps =
      Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &stamped, .stamps = &stamps});
  EXPECT_EQ(fixtures::ResultDifference(fromStamps, plain), "");
  EXPECT_EQ(stamped.size(), 4u);
}

// A file written moments before its reading may be written again within the same tick of a
// coarse clock: the next scan reads it again rather than trust its stamp.
TEST(FileCacheTest, FreshlyWrittenFilesAreReadAgain) {
  Fonts fonts;
  const std::string path = fonts.add("fresh.ttf", face("Fresh"));
  FileCache cache;  // the default settling time
  const Result first = Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &cache});
  const Result again = Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &cache});
  EXPECT_EQ(fixtures::ResultDifference(again, first), "");
  EXPECT_NE(faceAt(again, path), faceAt(first, path));
}

// Origin and source come from the scan, not from the file: when they change, an unchanged
// file's face is a new object with the new ones, and the one the last scan gave keeps its own.
TEST(FileCacheTest, ANewSourceMakesANewFaceObject) {
  Fonts fonts;
  const std::string path = fonts.add("f.ttf", face("Placed"));
  FileCache cache(0);
  const Result first = Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &cache});
  Env elsewhere = fonts.env();
  elsewhere.Home = "/nowhere";
  const Result moved = Scan(fonts.installed(), std::nullopt, elsewhere, {.cache = &cache});
  const Result plain = Scan(fonts.installed(), std::nullopt, elsewhere, {.threads = 1});
  EXPECT_EQ(fixtures::ResultDifference(moved, plain), "");
  const FacePtr before = faceAt(first, path);
  const FacePtr after = faceAt(moved, path);
  ASSERT_TRUE(before && after);
  ASSERT_NE(before->Source, after->Source);
  EXPECT_EQ(before->Source, "Another folder of yours");
  EXPECT_EQ(after->Source, "Another folder");
  // Back home: the same object again from then on.
  const Result back = Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &cache});
  const Result backAgain = Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &cache});
  EXPECT_EQ(faceAt(back, path)->Source, "Another folder of yours");
  EXPECT_EQ(faceAt(backAgain, path), faceAt(back, path));
}

// A rescan whose inputs are those of the last scan gives its Result again; any change of the
// candidates (their order too) or of the other inputs gives what a scan without a cache gives.
TEST(FileCacheTest, TheLastResultIsGivenAgainOnlyWhenNothingChanged) {
  struct Case {
    const char* what;
    std::function<void(InstalledFiles&, Env&)> change;
  };
  const std::vector<Case> cases = {
      {"nothing", [](InstalledFiles&, Env&) {}},
      {"a candidate that names nothing",
       [](InstalledFiles& in, Env&) { in.files.push_back(in.files.front() + ".none"); }},
      {"two files swapped", [](InstalledFiles& in, Env&) { std::swap(in.files[0], in.files[1]); }},
      {"a file no longer a candidate", [](InstalledFiles& in, Env&) { in.files.pop_back(); }},
      {"read from elsewhere", [](InstalledFiles& in, Env&) { in.how = ReadFrom::Fontconfig; }},
      {"another home", [](InstalledFiles&, Env& env) { env.Home = "/elsewhere"; }},
      {"another system", [](InstalledFiles&, Env& env) { env.OS = OS::Macos; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fonts fonts;
    // Two faces of one family in two files, so that their order shows in the family.
    fonts.add("a.ttf", face("Shared", "Regular"));
    fonts.add("b.ttf", face("Shared", "Bold"));
    fonts.add("c.ttf", face("Other"));
    FileCache cache(0);
    const Result first = Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &cache});
    InstalledFiles installed = fonts.installed();
    Env env = fonts.env();
    c.change(installed, env);
    for (int pass = 0; pass < 2; ++pass) {
      const Result got = Scan(installed, std::nullopt, env, {.cache = &cache});
      const Result plain = Scan(installed, std::nullopt, env, {.threads = 1});
      EXPECT_EQ(fixtures::ResultDifference(got, plain), "") << "pass " << pass;
    }
  }
}

// The last Result is given again whatever the variables the source rules do not read (two
// logins differ in a session id or the folder they start from), and worked out anew when one
// they read changes. Windows rules, whose sources read the most: the fonts lie in the Fonts
// folder of a WINDIR written with backslashes, so they come from "Windows Fonts folder".
TEST(FileCacheTest, TheLastResultFollowsOnlyTheVariablesTheSourcesRead) {
  struct Case {
    const char* what;
    std::function<void(Env&)> change;
    bool givenAgain;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Env&) {}, true},
      {"variables the sources do not read",
       [](Env& env) {
         env.Vars["INVOCATION_ID"] = "another";
         env.Vars["PWD"] = "C:\\Elsewhere";
         env.Vars.erase("OLDPWD");
       },
       true},
      {"the same Windows folder from SystemRoot",
       [](Env& env) {
         env.Vars["SystemRoot"] = env.Vars["WINDIR"];
         env.Vars.erase("WINDIR");
       },
       true},
      {"another Windows folder", [](Env& env) { env.Vars["WINDIR"] = "C:\\Elsewhere"; }, false},
      {"another local application data folder",
       [](Env& env) { env.Vars["LOCALAPPDATA"] = "C:\\Users\\other\\AppData\\Local"; }, false},
      {"the local application data folder from another home",
       [](Env& env) {
         env.Vars.erase("LOCALAPPDATA");
         env.Home = "C:\\Users\\other";
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::TempFolder root;
    std::filesystem::create_directories(fixtures::PathOf(root.path() + "/Fonts"));
    std::vector<std::string> files;
    for (const char* name : {"a", "b"}) {
      files.push_back(root.path() + "/Fonts/" + name + ".ttf");
      Fonts::write(files.back(), face(std::string("Family ") + name));
    }
    std::string windir = root.path();
    std::replace(windir.begin(), windir.end(), '/', '\\');
    Env env{OS::Windows,
            "C:\\Users\\me",
            {{"WINDIR", windir},
             {"LOCALAPPDATA", "C:\\Users\\me\\AppData\\Local"},
             {"INVOCATION_ID", "one"},
             {"OLDPWD", "C:\\"}}};
    const InstalledFiles installed{ReadFrom::Registry, files, {}};
    FileCache cache(0);
    const Result first = Scan(installed, std::nullopt, env, {.cache = &cache});
    ASSERT_EQ(faceAt(first, files[0])->Source, "Windows Fonts folder");
    const std::shared_ptr<const LastScan> last = cache.peekLast();
    c.change(env);
    const Result got = Scan(installed, std::nullopt, env, {.cache = &cache});
    EXPECT_EQ(cache.peekLast() == last, c.givenAgain);
    const Result plain = Scan(installed, std::nullopt, env, {.threads = 1});
    EXPECT_EQ(fixtures::ResultDifference(got, plain), "");
  }
}

// A file of the last scan that is gone (its path still a candidate) and one that changed stop
// the last Result from being given again.
TEST(FileCacheTest, AGoneOrChangedFileIsNotHiddenByTheLastResult) {
  for (bool remove : {true, false}) {
    SCOPED_TRACE(remove ? "removed" : "rewritten");
    Fonts fonts;
    fonts.add("a.ttf", face("Alpha"));
    const std::string path = fonts.add("b.ttf", face("Beta"));
    FileCache cache(0);
    (void)Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &cache});
    (void)Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &cache});
    if (remove) {
      std::filesystem::remove(fixtures::PathOf(path));
    } else {
      Fonts::write(path, face("Gamma Longer"));
    }
    const Result got = Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &cache});
    std::vector<std::string> names;
    for (const auto& family : got.Families) names.push_back(family.Name);
    const std::vector<std::string> want = remove
                                              ? std::vector<std::string>{"Alpha"}
                                              : std::vector<std::string>{"Alpha", "Gamma Longer"};
    EXPECT_EQ(names, want);
    EXPECT_EQ(got.Files, remove ? 1 : 2);
  }
}

// The stamps a start may key a saved answer with: only when every entry is settled, has a
// stamp and is one of the files asked about.
TEST(FileCacheTest, SettledStampsOnlyWhenEveryEntryIsSettled) {
  Fonts fonts;
  const std::string a = fonts.add("a.ttf", face("Alpha"));
  const std::string b = fonts.add("b.ttf", face("Beta"));
  FileCache cache(0);
  (void)Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &cache});
  const std::string gone = fonts.folder() + "/gone.ttf";
  auto stamps = cache.settledStamps({b, gone, a});
  ASSERT_TRUE(stamps);
  ASSERT_EQ(stamps->size(), 3u);
  EXPECT_EQ((*stamps)[0], platform::StampOf(b));
  EXPECT_FALSE((*stamps)[1]);
  EXPECT_EQ((*stamps)[2], platform::StampOf(a));
  // An entry that is none of the files asked about.
  EXPECT_FALSE(cache.settledStamps({a}));

  FileCache fresh;  // two seconds: these files are younger
  (void)Scan(fonts.installed(), std::nullopt, fonts.env(), {.cache = &fresh});
  EXPECT_FALSE(fresh.settledStamps(fonts.files()));
}

}  // namespace
}  // namespace catalogue
