// The built program run as a user's system runs it: exit status, standard output and standard
// error for the command lines that must behave alike on both builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "fixtures/files.h"
#include "fixtures/run_program.h"
#include "fixtures/sfnt_builder.h"
#include "platform/paths.h"

namespace {

using fixtures::RunProgram;

// The variable that places the data folder on this build.
#ifdef _WIN32
const char* const kDataBaseVariable = "LOCALAPPDATA";
#else
const char* const kDataBaseVariable = "XDG_STATE_HOME";
#endif

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

TEST(CommandLine, VersionHelpAndRefusals) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string outFirstLine;
    std::string err;  // a refusal is this one line on standard error; empty: nothing there
  } cases[] = {
      {{"--version"}, 0, "0.1.3", ""},
      {{"-version"}, 0, "0.1.3", ""},
      {{"--version", "--list"}, 0, "0.1.3", ""},
      {{"--list", "--uninstall", "--version"}, 0, "0.1.3", ""},
      {{"-psn_0_123", "--version"}, 0, "0.1.3", ""},
      {{"--serve=false", "-psn_0_123", "--version"}, 0, "0.1.3", ""},
      {{"--allow-origin=http://localhost:8787/", "--version"}, 0, "0.1.3", ""},
      {{"--origin", "http://zo\xc3\xab.test/", "--version"}, 0, "0.1.3", ""},
      {{"--bogus"}, 2, "", "option provided but not defined: --bogus (see --help)\n"},
      {{"--version", "--bogus"}, 2, "", "option provided but not defined: --bogus (see --help)\n"},
      {{"--allow-origin=localhost:8787"},
       2,
       "",
       "invalid value \"localhost:8787\" for option --allow-origin: an origin such as "
       "http://localhost:8787, not localhost:8787 (see --help)\n"},
      {{"--allow-origin", "http://localhost:8787/fonts", "--version"},
       2,
       "",
       "invalid value \"http://localhost:8787/fonts\" for option --allow-origin: an origin such "
       "as http://localhost:8787, not http://localhost:8787/fonts (see --help)\n"},
      {{"--origin", "notaurl", "--serve"},
       2,
       "",
       "invalid value \"notaurl\" for option --origin: an origin such as "
       "http://localhost:8787, not notaurl (see --help)\n"},
      // The argument travels through the system's own form (UTF-16 on Windows) and back intact.
      {{"--allow-origin=zo\xc3\xab.test/\xe5\xad\x97/"},
       2,
       "",
       "invalid value \"zo\xc3\xab.test/\xe5\xad\x97/\" for option --allow-origin: an origin such "
       "as http://localhost:8787, not zo\xc3\xab.test/\xe5\xad\x97 (see --help)\n"},
      {{"--port=70000", "--version"},
       2,
       "",
       "invalid value \"70000\" for option --port: not a port number (0 to 65535) (see --help)\n"},
#ifdef _WIN32
      {{"-h"}, 0, "Usage: \"Morvanta Helper.exe\" [options]", ""},
      {{"--help", "--version"}, 0, "Usage: \"Morvanta Helper.exe\" [options]", ""},
#else
      {{"-h"}, 0, "Usage: morvanta-helper [options]", ""},
      {{"--help", "--version"}, 0, "Usage: morvanta-helper [options]", ""},
#endif
  };
  for (const auto& c : cases) {
    auto run = RunProgram(c.args);
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
    EXPECT_EQ(firstLine(run.out), c.outFirstLine) << shown;
    EXPECT_EQ(run.err, c.err) << shown;
    if (!c.outFirstLine.starts_with("Usage")) {
      EXPECT_EQ(run.out, c.outFirstLine.empty() ? "" : c.outFirstLine + "\n") << shown;
    } else {
      // The whole listing, in this build's own words.
      EXPECT_NE(run.out.find("  --allow-origin origin\n"), std::string::npos) << shown;
#ifdef _WIN32
      EXPECT_NE(run.out.find("login item"), std::string::npos) << shown;
#else
      EXPECT_NE(run.out.find("autostart entry"), std::string::npos) << shown;
#endif
    }
  }
}

// The list as the pages get it, without the "app" and "version" keys, and nothing else touched.
// The origin is a closed local port, so no site is asked over the network.
TEST(CommandLine, ListPrintsTheBodyAndTouchesNothing) {
  fixtures::TempFolder folder;
  const std::string local = platform::JoinPath({folder.path(), "Local"});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--list", "--origin", "http://127.0.0.1:9/"},
        std::vector<std::string>{"--uninstall", "--list", "--origin=http://127.0.0.1:9"}}) {
    auto run = RunProgram(args, {{kDataBaseVariable, local}});
    const std::string shown = ::testing::PrintToString(args);
    EXPECT_EQ(run.status, 0) << shown << "\n" << run.err;
    EXPECT_EQ(run.err, "") << shown;
    ASSERT_TRUE(run.out.ends_with("}\n")) << shown << "\n" << run.out.substr(0, 200);
    EXPECT_TRUE(run.out.starts_with("{\n  \"")) << shown;  // indented by two spaces
    auto body = nlohmann::ordered_json::parse(run.out, nullptr, false);
    ASSERT_TRUE(body.is_object()) << shown;
    std::vector<std::string> keys;
    for (const auto& item : body.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"os", "read_from", "families", "skipped", "hidden"}))
        << shown;
#ifdef _WIN32
    EXPECT_EQ(body["os"], "windows");
#else
    EXPECT_EQ(body["os"], "linux");
#endif
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(std::u8string(local.begin(), local.end()))))
        << "the data folder was made";
  }
}

#ifndef _WIN32
// A FIFO in the home folder's .fonts, where the desktop's fontconfig configuration looks, blocks
// fontconfig's scan for ever. --list still ends: after fontconfig's deadline it walks the font
// folders, which pass the FIFO over, and the font beside it is listed as the user's own. No
// listing's child is left behind.
TEST(CommandLine, ListEndsWhenAFifoBlocksFontconfig) {
  constexpr const char* realFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(realFont)) GTEST_SKIP() << realFont << " is not installed";
  fixtures::TempFolder home;
  const std::string fonts = home.path() + "/.fonts";
  std::filesystem::create_directories(fonts);
  std::filesystem::copy_file(realFont, fonts + "/mine.ttf");
  ASSERT_EQ(::mkfifo((fonts + "/pipe.ttf").c_str(), 0600), 0);
  // The listing's child is killed at the deadline: nothing of fontconfig's stays in the
  // program for the leak checker to find.
  auto run = RunProgram({"--list", "--origin", "http://127.0.0.1:9/"},
                        {{"HOME", home.path()},
                         {"FONTCONFIG_FILE", "/etc/fonts/fonts.conf"},
                         {"XDG_CONFIG_HOME", home.path() + "/.config"},
                         {"XDG_CACHE_HOME", home.path() + "/.cache"},
                         {"XDG_DATA_HOME", home.path() + "/.local/share"}});
  ASSERT_EQ(run.status, 0) << run.err;
  auto body = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_TRUE(body.is_object()) << run.out.substr(0, 200);
  EXPECT_EQ(body["read_from"], "folders");
  std::set<std::string> sources;
  for (const auto& family : body["families"])
    for (const auto& source : family["sources"]) sources.insert(source.get<std::string>());
  EXPECT_TRUE(sources.contains("Installed by you")) << run.out.substr(0, 400);
  // A listing left blocked would still run, with the test's home in its environment.
  const std::string mark = std::string("HOME=") + home.path() + '\0';
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string environment = fixtures::ContentsOf((entry.path() / "environ").string());
    EXPECT_EQ(environment.find(mark), std::string::npos) << "process " << name << " still runs";
  }
}
#endif

}  // namespace
