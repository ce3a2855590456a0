// A start from the saved catalogue answers what a start without one answers: the list body,
// and every face's record, features and file, over a synthetic set after each kind of change and
// over this machine's installed fonts. Only the files that changed are opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "app/app.h"
#include "catalogue/saved_catalogue.h"
#include "catalogue/scan.h"
#include "catalogue/walk.h"
#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"
#include "fonts/features.h"
#include "fonts/file_of.h"
#include "fonts/font_file.h"
#include "fonts/record.h"
#include "service/list_body.h"

namespace app {
namespace {

namespace fs = std::filesystem;

const catalogue::SavedOwner kOwner{"test/1", "test-user"};

// The set's environment has Linux rules, whose home folder test reads "/"-style paths: a
// temporary folder of the Windows build is never inside it, moved or not.
#ifdef _WIN32
constexpr bool kHomeRulesApply = false;
#else
constexpr bool kHomeRulesApply = true;
#endif

// Every answer the service gives from one scan: the list body, and per face id its record,
// features and file.
struct Answers {
  std::string list;
  std::map<std::string, std::string> faces;
};

Answers answersOf(const catalogue::Result& result) {
  const service::FontList list = service::ListOf(result);
  Answers out;
  out.list = service::BodyJSON(list.body, false);
  for (const auto& [id, face] : list.byID) {
    std::string& got = out.faces[id.text()];
    if (auto record = fonts::RecordOf(*face))
      got.append(record->begin(), record->end());
    else
      got += "record refused " + std::to_string(static_cast<int>(record.error()));
    got += "\n--features:";
    if (auto features = fonts::FeaturesOf(*face))
      for (const std::string& tag : *features) got += " " + tag;
    else
      got += " none";
    got += "\n--file:";
    if (auto file = fonts::FileOf(*face))
      got.append(file->begin(), file->end());
    else
      got += " none";
  }
  return out;
}

void expectSame(const Answers& got, const Answers& want, const std::string& what) {
  EXPECT_EQ(got.list, want.list) << what;
  EXPECT_EQ(got.faces.size(), want.faces.size()) << what;
  for (const auto& [id, answer] : want.faces) {
    auto it = got.faces.find(id);
    ASSERT_NE(it, got.faces.end()) << what << ": no face " << id;
    EXPECT_TRUE(it->second == answer) << what << ": face " << id << " answers otherwise";
  }
}

fixtures::Bytes face(const std::string& family, const std::string& style = "Regular") {
  return fixtures::Sfnt(fixtures::NamedFace(family, style));
}

// A font folder with a subfolder, walked as the font folders are.
class FontSet {
 public:
  FontSet() {
    fs::create_directories(fixtures::PathOf(root() + "/sub"));
    for (int i = 0; i < 6; ++i)
      put("f" + std::to_string(i) + ".ttf", face("Face " + std::to_string(i)));
    put("same.ttf", face("Aaaa"));
    put("grow.ttf", face("Grow"));
    put("shrink.ttf", face("Shrinking Family"));
    put("rename.ttf", face("Renamed"));
    put("c.ttc",
        fixtures::Collection({fixtures::NamedFace("Coll", "A"), fixtures::NamedFace("Coll", "B")}));
    put("r.dfont", fixtures::ResourceFileOf({fixtures::NamedFace("Res", "Bold")}));
    put("w.woff2", fixtures::Text("wOF2 and then some bytes"));
    put("notes.txt", fixtures::Text("no font at all"));
    put(".hidden.ttf", face(".Hidden"));
    put("sub/s1.ttf", face("Sub One"));
    put("sub/s2.otf", face("Sub Two", "Bold"));
  }
  std::string root() const { return folder_.path(); }
  std::string at(const std::string& name) const { return root() + "/" + name; }
  void put(const std::string& name, const fixtures::Bytes& bytes) const {
    fixtures::WriteFile(at(name), std::string(bytes.begin(), bytes.end()));
  }
  catalogue::InstalledFiles installed() const {
    return {catalogue::ReadFrom::Folders, catalogue::Walk({root()}, 8, 50000, nullptr), {}};
  }
  catalogue::Env env() const { return {catalogue::OS::Linux, root(), {}}; }

 private:
  fixtures::TempFolder folder_;
};

TEST(SavedCatalogueSameness, EveryAnswerAfterEachKindOfChange) {
  const struct {
    const char* what;
    std::function<void(const FontSet&)> change;
    int64_t opens;           // the files a start from the saved catalogue has to read
    bool homeMoved = false;  // the start sees another home folder: other sources, same files
  } cases[] = {
      {"nothing changed", [](const FontSet&) {}, 0},
      {"added", [](const FontSet& s) { s.put("new.ttf", face("Brand New")); }, 1},
      {"removed", [](const FontSet& s) { fs::remove(fixtures::PathOf(s.at("f1.ttf"))); }, 0},
      {"grown", [](const FontSet& s) { s.put("grow.ttf", face("Grown Much Larger")); }, 1},
      {"shrunk", [](const FontSet& s) { s.put("shrink.ttf", face("Shrunk")); }, 1},
      {"replaced in place within the same second",
       [](const FontSet& s) {
         const auto path = fixtures::PathOf(s.at("same.ttf"));
         const auto size = fs::file_size(path);
         const auto mtime = fs::last_write_time(path);
         s.put("same.ttf", face("Bbbb"));
         fs::last_write_time(path, mtime);
         ASSERT_EQ(fs::file_size(path), size);
       },
       1},
      {"renamed",
       [](const FontSet& s) {
         fs::rename(fixtures::PathOf(s.at("rename.ttf")), fixtures::PathOf(s.at("zz.ttf")));
       },
       1},
      {"a folder removed", [](const FontSet& s) { fs::remove_all(fixtures::PathOf(s.at("sub"))); },
       0},
      {"a skipped file became a font", [](const FontSet& s) { s.put("w.woff2", face("Was Woff")); },
       1},
      {"the home folder moved", [](const FontSet&) {}, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FontSet set;
    fixtures::TempFolder data;
    const std::string saved = data.path() + "/fonts.catalogue";
    uint64_t keyBefore = 0;
    const Answers before = [&] {
      // The last run: its scans saved what they read. Settling time 0: these files are all
      // moments old, and a real start sees files older than the re-read window.
      catalogue::FileCache cache(0);
      catalogue::CatalogueStore store(saved, kOwner);
      const catalogue::InstalledFiles installed = set.installed();
      const catalogue::Result result =
          catalogue::Scan(installed, std::nullopt, set.env(), {.cache = &cache});
      store.save(cache);
      EXPECT_TRUE(store.idle(std::chrono::seconds(10)));
      // The key the serving loop saves the list answer with.
      auto settled = cache.settledStamps(installed.files);
      EXPECT_TRUE(settled);
      if (settled) keyBefore = catalogue::ScanKey(installed, std::nullopt, set.env(), *settled);
      return answersOf(result);
    }();
    c.change(set);
    catalogue::Env env = set.env();
    if (c.homeMoved) env.Home = "/home/elsewhere";
    // A start answers the saved list at once only when nothing changed: every other change
    // gives another key.
    {
      const catalogue::InstalledFiles installed = set.installed();
      const uint64_t keyNow =
          catalogue::ScanKey(installed, std::nullopt, env, catalogue::StampsOf(installed.files));
      EXPECT_EQ(keyNow == keyBefore, std::string(c.what) == "nothing changed");
    }

    const catalogue::Result without = catalogue::Scan(set.installed(), std::nullopt, env);
    catalogue::FileCache cache(0);
    catalogue::CatalogueStore store(saved, kOwner);
    ASSERT_TRUE(store.load(cache));
    const int64_t opens = fonts::FontOpens();
    const catalogue::Result with =
        catalogue::Scan(set.installed(), std::nullopt, env, {.cache = &cache});
    EXPECT_EQ(fonts::FontOpens() - opens, c.opens);
    const Answers want = answersOf(without);
    expectSame(answersOf(with), want, c.what);
    if (c.opens == 0 && std::string(c.what) == "nothing changed") {
      expectSame(want, before, "the unchanged set against the last run");
    } else if (!c.homeMoved || kHomeRulesApply) {
      EXPECT_NE(want.list, before.list) << "the change should show in the list";
    }
    // The rescan in the same process, from the cache the start filled.
    const catalogue::Result rescan =
        catalogue::Scan(set.installed(), std::nullopt, env, {.cache = &cache});
    expectSame(answersOf(rescan), want, std::string(c.what) + ", rescan");

    // A start that took the candidates' stamps while the saved catalogue was still being read,
    // and one as the program's starts run it (whether the stamps come first then depends on
    // which ends first).
    const catalogue::InstalledFiles installed = set.installed();
    const std::vector<std::optional<platform::FileStamp>> stamps =
        catalogue::StampsOf(installed.files);
    catalogue::FileCache early(0);
    ASSERT_TRUE(catalogue::CatalogueStore(saved, kOwner).load(early));
    const int64_t earlyOpens = fonts::FontOpens();
    const catalogue::Result taken =
        catalogue::Scan(installed, std::nullopt, env, {.cache = &early, .stamps = &stamps});
    EXPECT_EQ(fonts::FontOpens() - earlyOpens, c.opens);
    expectSame(answersOf(taken), want, std::string(c.what) + ", stamps taken first");
    catalogue::FileCache started(0);
    catalogue::BackgroundLoad loading(std::make_shared<catalogue::CatalogueStore>(saved, kOwner));
    const catalogue::Result start = *catalogue::ScanAfterLoad(installed, std::nullopt, env, started,
                                                              &loading, std::chrono::seconds(10));
    expectSame(answersOf(start), want, std::string(c.what) + ", a start");
  }
}

// The saved catalogue of a run whose files were all within the re-read window holds none of
// them, so the next start reads every file and still answers alike.
TEST(SavedCatalogueSameness, FilesWithinTheRereadWindowAreReadAgain) {
  FontSet set;
  fixtures::TempFolder data;
  const std::string saved = data.path() + "/fonts.catalogue";
  {
    catalogue::FileCache cache;  // two seconds: every file of the set is younger
    catalogue::CatalogueStore store(saved, kOwner);
    (void)catalogue::Scan(set.installed(), std::nullopt, set.env(), {.cache = &cache});
    store.save(cache);
    ASSERT_TRUE(store.idle(std::chrono::seconds(10)));
  }
  catalogue::FileCache cache(0);
  ASSERT_TRUE(catalogue::CatalogueStore(saved, kOwner).load(cache));
  const int64_t opens = fonts::FontOpens();
  const catalogue::Result with =
      catalogue::Scan(set.installed(), std::nullopt, set.env(), {.cache = &cache});
  EXPECT_EQ(fonts::FontOpens() - opens, static_cast<int64_t>(set.installed().files.size()));
  expectSame(answersOf(with), answersOf(catalogue::Scan(set.installed(), std::nullopt, set.env())),
             "fresh files");
}

TEST(SavedCatalogueSameness, ThisMachinesInstalledFonts) {
  const catalogue::Env env = environment();
  const catalogue::InstalledFiles installed = catalogue::Installed(env);
  ASSERT_FALSE(installed.files.empty());
  fixtures::TempFolder data;
  const std::string saved = data.path() + "/fonts.catalogue";
  const catalogue::Result without = catalogue::Scan(installed, std::nullopt, env);
  {
    catalogue::FileCache cache;
    catalogue::CatalogueStore store(saved, kOwner);
    (void)catalogue::Scan(installed, std::nullopt, env, {.cache = &cache});
    store.save(cache);
    ASSERT_TRUE(store.idle(std::chrono::seconds(30)));
  }
  catalogue::FileCache cache;
  ASSERT_TRUE(catalogue::CatalogueStore(saved, kOwner).load(cache));
  EXPECT_GT(cache.size(), 0u);
  const int64_t opens = fonts::FontOpens();
  const catalogue::Result with = catalogue::Scan(installed, std::nullopt, env, {.cache = &cache});
  // Installed fonts are older than the re-read window; any opened here changed meanwhile.
  EXPECT_EQ(fonts::FontOpens() - opens, 0);
  expectSame(answersOf(with), answersOf(without), "installed fonts");
}

}  // namespace
}  // namespace app
