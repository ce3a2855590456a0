// --list end to end: the real catalogue over this machine's fonts (fontconfig natively, the
// registry and font folders under Wine), the site's lists from a real local server, and the
// list text exactly as the program prints it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#ifdef _WIN32
#include <windows.h>
#endif
#include <string>

#include "app/app.h"
#include "app/list_mode.h"
#include "app/site_lists.h"
#include "catalogue/data_folder.h"
#include "catalogue/saved_answer.h"
#include "catalogue/saved_catalogue.h"
#include "catalogue/scan.h"
#include "fixtures/http_server.h"
#include "fixtures/run_program.h"
#include "fixtures/sfnt_builder.h"
#include "fonts/font_file.h"
#include "platform/paths.h"
#include "service/helper.h"
#include "service/list_body.h"

namespace {

using nlohmann::json;

// Checks what every listed face and family must hold, whatever the machine's fonts are.
void expectWellFormed(const json& list) {
  ASSERT_TRUE(list.is_object());
  // Only the Body's keys: no "app" or "version" as GET /v1/fonts has (their order is checked on
  // the text).
  std::set<std::string> keys;
  for (const auto& [key, value] : list.items()) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"families", "hidden", "os", "read_from", "skipped"}));
  ASSERT_TRUE(list["families"].is_array());
  for (const auto& family : list["families"]) {
    ASSERT_TRUE(family["faces"].is_array()) << family.dump();
    EXPECT_FALSE(family["faces"].empty()) << family["name"];
    EXPECT_TRUE(family["sources"].is_array());
    for (const auto& face : family["faces"]) {
      const std::string id = face["id"];
      EXPECT_EQ(id.size(), 16u);
      EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
      EXPECT_TRUE(face["source"].is_string()) << face.dump();  // the catalogue always sets it
    }
  }
}

void expectIndentedText(const std::string& text) {
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text.substr(0, 11), "{\n  \"os\": \"") << text.substr(0, 40);
  EXPECT_EQ(text.substr(text.size() - 3), "\n}\n");
  const size_t os = text.find("\n  \"os\":"), from = text.find("\n  \"read_from\":"),
               families = text.find("\n  \"families\":"), skipped = text.find("\n  \"skipped\":"),
               hidden = text.find("\n  \"hidden\":");
  EXPECT_LT(os, from);
  EXPECT_LT(from, families);
  EXPECT_LT(families, skipped);
  EXPECT_LT(skipped, hidden);
  EXPECT_NE(hidden, std::string::npos);
}

// A saved list answer in env's data folder, as the serving loop saves it, keyed with key.
void plantAnswer(const catalogue::Env& env, const std::string& text, uint64_t key,
                 const std::vector<std::string>& files) {
  const std::optional<std::string> path = catalogue::SavedAnswerPath(env);
  ASSERT_TRUE(path);
  std::filesystem::create_directories(std::filesystem::u8path(*path).parent_path());
  ASSERT_TRUE(catalogue::WriteSavedFile(
      *path, catalogue::SavedAnswerOf(text, key, 1, files, catalogue::CurrentOwner(app::version))));
}

// --list prints the saved list answer, indented, when it is this scan's (the same candidates,
// stamps and inputs give its key) and the program's own; otherwise the list of its own scan.
// env's data folder is the test's own and empty; filesSettled: every candidate is older than the
// re-read window.
void expectTheSavedAnswerOfThisScanOnly(const catalogue::Env& env, const std::string& origin,
                                        bool filesSettled) {
  const std::string scanned = app::FontListText(env, origin);
  std::optional<catalogue::OSLists> lists;
  if (env.OS == catalogue::OS::Windows) lists = app::siteLists(origin);
  const catalogue::InstalledFiles installed = catalogue::Installed(env);
  ASSERT_FALSE(installed.files.empty());
  const uint64_t key =
      catalogue::ScanKey(installed, lists, env, catalogue::StampsOf(installed.files));
  const std::string head =
      R"({"app":"morvanta-helper","version":")" + std::string(app::version) + "\",";
  // This scan's answer as GET /v1/fonts gives it: "app" and "version", then the Body's keys.
  service::Options served;
  served.Version = std::string(app::version);
  const std::string answer =
      service::FontsJSON(served, service::ListOf(catalogue::Scan(installed, lists, env)).body);
  const std::string planted = head + R"("os":"planted","families":[],"hidden":{}})";
  const std::string plantedText =
      "{\n  \"os\": \"planted\",\n  \"families\": [],\n  \"hidden\": {}\n}\n";
  std::vector<std::string> fewer = installed.files;
  fewer.pop_back();
  const struct {
    const char* what;
    std::string text;
    uint64_t key;
    const std::vector<std::string>& files;
    const std::string& want;
  } cases[] = {
      {"this scan's own answer", answer, key, installed.files, scanned},
      {"another answer of this scan's key", planted, key, installed.files, plantedText},
      {"another key", planted, key ^ 1, installed.files, scanned},
      {"other candidates", planted, key, fewer, scanned},
      {"another program's answer",
       R"({"app":"other","version":")" + std::string(app::version) +
           R"(","os":"planted","families":[]})",
       key, installed.files, scanned},
      {"an answer cut short", head + R"("os":"planted","families":[)", key, installed.files,
       scanned},
  };
  for (const auto& c : cases) {
    plantAnswer(env, c.text, c.key, c.files);
    EXPECT_EQ(app::FontListText(env, origin), c.want) << c.what;
  }
  // The look at the list wrote nothing beside the planted answer.
  const std::filesystem::path folder =
      std::filesystem::u8path(*catalogue::SavedAnswerPath(env)).parent_path();
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"fonts.answer"}));

  // An answer that cannot give the list leaves it to the saved catalogue, which is read when
  // there is no answer file from the start and otherwise once the listing has ended: the list
  // is the scan's own, and with settled files (this machine's installed fonts, not the test's
  // fresh ones) no font file is opened.
  {
    catalogue::FileCache cache;
    (void)catalogue::Scan(installed, lists, env, {.cache = &cache});
    catalogue::CatalogueStore store(*catalogue::SavedCataloguePath(env),
                                    catalogue::CurrentOwner(app::version));
    store.save(cache);
    ASSERT_TRUE(store.idle(std::chrono::seconds(30)));
  }
  for (const bool withAnswer : {false, true}) {
    if (withAnswer)
      plantAnswer(env, planted, key ^ 1, installed.files);
    else
      std::filesystem::remove(std::filesystem::u8path(*catalogue::SavedAnswerPath(env)));
    const int64_t opens = fonts::FontOpens();
    EXPECT_EQ(app::FontListText(env, origin), scanned) << "an answer file: " << withAnswer;
    if (filesSettled) {
      EXPECT_EQ(fonts::FontOpens() - opens, 0) << "an answer file: " << withAnswer;
    }
  }
}

#ifndef _WIN32

TEST(ListMode, ThisLinuxMachine) {
  const catalogue::Env env = app::environment();
  fixtures::HttpServer site;
  site.on("/os-fonts.json", {200, R"({"windows":{"system":["dejavusans"]}})"});

  const std::string text = app::FontListText(env, site.origin());
  expectIndentedText(text);
  const json list = json::parse(text);
  expectWellFormed(list);
  EXPECT_EQ(list["os"], "linux");
  EXPECT_EQ(list["read_from"], "fontconfig");
  EXPECT_FALSE(list["families"].empty());
  // The site's lists are about Windows: a Linux list never asks for them.
  EXPECT_EQ(site.hits("/os-fonts.json"), 0);

  // Every Type 1, bitmap and WOFF file the desktop knows yields no face and is counted.
  int unreadable = 0;
  for (const auto& file : catalogue::Installed(env).files) {
    for (const char* end : {".pfb", ".pfa", ".pcf", ".pcf.gz", ".woff", ".woff2"})
      if (file.ends_with(end)) {
        ++unreadable;
        break;
      }
  }
  EXPECT_GT(unreadable, 0) << "the test machine should have Type 1, bitmap or WOFF fonts";
  EXPECT_GE(list["skipped"].get<int>(), unreadable);

  // Ids depend on path and index alone: a second scan lists the same text.
  EXPECT_EQ(app::FontListText(env, site.origin()), text);
}

TEST(ListMode, TheProgramPrintsTheList) {
  fixtures::TempFolder local;
  const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", local.path()}};
  const fixtures::ProgramRun first = fixtures::RunProgram({"--list"}, env);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.err, "");  // nothing is logged
  expectIndentedText(first.out);
  const json list = json::parse(first.out);
  expectWellFormed(list);
  EXPECT_EQ(list["os"], "linux");
  EXPECT_EQ(list["read_from"], "fontconfig");
  EXPECT_GT(list["skipped"].get<int>(), 0);
  // The same list, ids included, from one run to the next.
  EXPECT_EQ(fixtures::RunProgram({"--list"}, env).out, first.out);
  // A look at the list makes no data folder.
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::u8path(local.path())));
}

TEST(ListMode, TheSavedAnswerOfThisScanOnly) {
  fixtures::TempFolder state;
  catalogue::Env env = app::environment();
  env.Vars["XDG_STATE_HOME"] = state.path();
  fixtures::HttpServer site;
  expectTheSavedAnswerOfThisScanOnly(env, site.origin(), true);
}

#else

const json* familyNamed(const json& list, const std::string& name) {
  for (const auto& family : list["families"])
    if (family["name"] == name) return &family;
  return nullptr;
}

// Under Wine: the registry lists the fonts Wine registered, and the test adds a Windows folder
// and a user's Fonts folder of its own through the environment the scan is given.
class WineList : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    const fs::path root = fs::u8path(temp_.path());
    windir_ = platform::JoinPath({temp_.path(), "Windows"});
    local_ = platform::JoinPath({temp_.path(), "Local"});
    fs::create_directories(root / "Windows" / "Fonts");
    fs::create_directories(root / "Local" / "Microsoft" / "Windows" / "Fonts");
    write(root / "Windows" / "Fonts" / "morvsys.ttf", "Morvanta System Test");
    write(root / "Local" / "Microsoft" / "Windows" / "Fonts" / "x.ttf", "Morvanta Own Test");
    env_ = app::environment();
    env_.Vars["WINDIR"] = windir_;
    env_.Vars["SystemRoot"] = windir_;
    env_.Vars["LOCALAPPDATA"] = local_;
  }

 public:
  static void write(const std::filesystem::path& path, const char* family) {
    const fixtures::Bytes bytes = fixtures::Sfnt(fixtures::NamedFace(family));
    FILE* f = _wfopen(path.wstring().c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

 protected:
  fixtures::TempFolder temp_;
  std::string windir_, local_;
  catalogue::Env env_;
};

TEST_F(WineList, RegistryOwnAndSystemFonts) {
  fixtures::HttpServer site;
  site.on("/os-fonts.json", {200, R"({"windows":{"system":["morvantasystemtest"]}})"});
  const std::string text = app::FontListText(env_, site.origin());
  EXPECT_EQ(site.hits("/os-fonts.json"), 1);
  expectIndentedText(text);
  const json list = json::parse(text);
  expectWellFormed(list);
  EXPECT_EQ(list["os"], "windows");
  EXPECT_EQ(list["read_from"], "registry");
  // Wine's registered fonts are there beside the two the test placed.
  EXPECT_GT(list["families"].size(), 2u);

  const json* own = familyNamed(list, "Morvanta Own Test");
  ASSERT_NE(own, nullptr) << text.substr(0, 2000);
  EXPECT_EQ((*own)["origin"], "own");
  EXPECT_EQ((*own)["sources"], json::array({"Installed by you"}));
  EXPECT_EQ((*own)["faces"][0]["source"], "Installed by you");
  EXPECT_EQ((*own)["faces"][0]["format"], "ttf");
  EXPECT_TRUE((*own)["faces"][0]["index"].is_null());

  const json* system = familyNamed(list, "Morvanta System Test");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ((*system)["origin"], "system");
  EXPECT_EQ((*system)["sources"], json::array({"Windows"}));
  EXPECT_EQ((*system)["faces"][0]["origin"], "system");
}

// A font file in the real Windows Fonts folder of the Wine prefix, removed again on every way
// out. A child process gets windir and SystemRoot from Wine itself, whatever its parent set.
class WindowsFontsFile {
 public:
  explicit WindowsFontsFile(const char* family) {
    wchar_t folder[MAX_PATH];
    const UINT size = GetWindowsDirectoryW(folder, MAX_PATH);
    path_ = std::filesystem::path(std::wstring(folder, size)) / L"Fonts" /
            (L"morvanta-test-" + std::to_wstring(GetCurrentProcessId()) + L".ttf");
    std::filesystem::create_directories(path_.parent_path());
    WineList::write(path_, family);
  }
  ~WindowsFontsFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  WindowsFontsFile(const WindowsFontsFile&) = delete;
  WindowsFontsFile& operator=(const WindowsFontsFile&) = delete;

 private:
  std::filesystem::path path_;
};

// The whole program, as a user's system starts it: the environment reaches it through the
// process, and --origin (trailing "/" dropped) names the site whose lists it fetches.
TEST_F(WineList, TheProgramPrintsTheList) {
  const WindowsFontsFile systemFont("Morvanta Program System Test");
  fixtures::HttpServer site;
  site.on("/os-fonts.json", {200, R"({"windows":{"system":["morvantaprogramsystemtest"]}})"});
  const fixtures::ProgramRun run =
      fixtures::RunProgram({"--list", "--origin", site.origin() + "/"}, {{"LOCALAPPDATA", local_}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(site.hits("/os-fonts.json"), 1);
  expectIndentedText(run.out);
  const json list = json::parse(run.out);
  expectWellFormed(list);
  EXPECT_EQ(list["os"], "windows");
  EXPECT_EQ(list["read_from"], "registry");
  const json* own = familyNamed(list, "Morvanta Own Test");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ((*own)["origin"], "own");
  EXPECT_EQ((*own)["faces"][0]["source"], "Installed by you");
  const json* system = familyNamed(list, "Morvanta Program System Test");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ((*system)["origin"], "system");
  EXPECT_EQ((*system)["sources"], json::array({"Windows"}));
  // Nothing in the data folder: it was not even made.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(local_) / "Morvanta Helper"));
}

TEST_F(WineList, TheSavedAnswerOfThisScanOnly) {
  fixtures::HttpServer site;
  site.on("/os-fonts.json", {200, R"({"windows":{"system":["morvantasystemtest"]}})"});
  expectTheSavedAnswerOfThisScanOnly(env_, site.origin(), false);
}

TEST_F(WineList, WithoutTheSiteListsWindowsFontsAreUndecided) {
  fixtures::HttpServer site;  // answers 404 for everything
  const json list = json::parse(app::FontListText(env_, site.origin()));
  EXPECT_EQ(site.hits("/os-fonts.json"), 1);
  const json* system = familyNamed(list, "Morvanta System Test");
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE((*system)["origin"].is_null());
  EXPECT_EQ((*system)["faces"][0]["source"], "Windows Fonts folder");
  const json* own = familyNamed(list, "Morvanta Own Test");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ((*own)["origin"], "own");
}

#endif

}  // namespace
