// The program started by hand on Linux, as a user starts a downloaded program: it installs
// itself under a home of the test's own, starts the installed copy on the program's own ports,
// is found by a second start, and is taken away by --uninstall; so does one started from outside
// the home (a USB stick). Run from a system tree, as the package's /usr/bin/morvanta-helper is,
// it copies nothing and stays where it is. The installed copy serves on the real ports, so these
// run only in a network of their own (scripts/install-test.sh runs them inside `unshare -n`, with
// MH_PRIVATE_NETWORK set); elsewhere they are skipped. The same script mounts empty folders of
// the namespace's own over /opt (a system tree, named in MH_SYSTEM_TREE) and /etc/systemd/user
// (MH_SYSTEM_UNITS), where the tests put the package's program and a system-wide unit enable;
// without them those tests are skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/files.h"
#include "fixtures/run_program.h"
#include "fixtures/sfnt_builder.h"
#include "platform/paths.h"
#include "service/probe.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr uint16_t kFirstPort = 36687;

// Waits up to limit for a helper to answer, or (answers false) to stop answering, on the first
// port; whether it did.
bool helperAnswers(bool answers, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (service::HelloAt(kFirstPort, 1s).has_value() == answers) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The regular files below folder, as paths relative to it, sorted.
std::vector<std::string> filesBelow(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(fixtures::PathOf(folder)))
    if (!entry.is_directory()) out.push_back(fs::relative(entry.path(), folder).string());
  std::sort(out.begin(), out.end());
  return out;
}

// A home of its own: a name with a space and a letter beyond ASCII, a fontconfig of one folder
// (so the scans are quick and the same everywhere), an xdg-open on PATH that writes down the
// pages it is asked to open, and the built program three times: downloaded into the home, on a
// USB stick outside it, and (when the script gave a system tree) installed as a package installs
// it.
class Home {
 public:
  Home() : home_(platform::JoinPath({temp_.path(), "Zo\xc3\xab Smith"})) {
    if (const char* tree = std::getenv("MH_SYSTEM_TREE"))
      packaged_ = platform::JoinPath(
          {tree, fs::path(temp_.path()).filename().string(), "bin", "morvanta-helper"});
    const std::string tools = platform::JoinPath({temp_.path(), "tools"});
    fs::create_directories(fixtures::PathOf(home_));
    fs::create_directories(fixtures::PathOf(tools));
    opened_ = platform::JoinPath({temp_.path(), "opened.txt"});
    const std::string opener = platform::JoinPath({tools, "xdg-open"});
    fixtures::WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened_ + "'\n");
    ::chmod(opener.c_str(), 0755);
    const std::string config = platform::JoinPath({temp_.path(), "fonts.conf"});
    fixtures::WriteFile(config, "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + temp_.path() +
                                    "/fonts</dir><cachedir>" + temp_.path() +
                                    "/cache</cachedir></fontconfig>\n");
    const char* path = std::getenv("PATH");
    for (const auto& copy : {download(), stick(), packaged_}) {
      if (copy.empty()) continue;
      fs::create_directories(fixtures::PathOf(copy).parent_path());
      fs::copy_file(fixtures::PathOf(fixtures::ProgramPath()), fixtures::PathOf(copy));
    }
    env_ = {{"HOME", home_},
            {"XDG_CONFIG_HOME", ""},
            {"XDG_STATE_HOME", ""},
            {"FONTCONFIG_FILE", config},
            {"PATH", tools + ":" + (path ? path : "/usr/bin:/bin")}};
  }

  const std::string& home() const { return home_; }
  const std::map<std::string, std::string>& env() const { return env_; }
  std::string program() const { return home_ + "/.local/bin/morvanta-helper"; }
  std::string download() const { return home_ + "/Downloads/morvanta-helper"; }
  std::string stick() const { return temp_.path() + "/media/USB STICK/morvanta-helper"; }
  // Empty without a system tree.
  const std::string& packaged() const { return packaged_; }
  std::string unitLink() const {
    return home_ + "/.config/systemd/user/default.target.wants/morvanta-helper.service";
  }
  std::string entry() const { return home_ + "/.config/autostart/morvanta-helper.desktop"; }
  std::string data() const { return home_ + "/.local/state/morvanta-helper"; }
  std::string opened() const { return fixtures::ContentsOf(opened_); }

 private:
  fixtures::TempFolder temp_;
  std::string home_;
  std::string packaged_;
  std::string opened_;
  std::map<std::string, std::string> env_;
};

class InstallByHand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("MH_PRIVATE_NETWORK"))
      GTEST_SKIP() << "serves on the program's own ports: run by scripts/install-test.sh";
    ASSERT_FALSE(service::HelloAt(kFirstPort, 1s)) << "a helper already answers here";
  }
};

// The package's program needs a system tree of the test's own.
class InstallByHandFromASystemTree : public InstallByHand {
 protected:
  void SetUp() override {
    InstallByHand::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!std::getenv("MH_SYSTEM_TREE"))
      GTEST_SKIP() << "no system tree of the test's own: run by scripts/install-test.sh";
  }
};

TEST_F(InstallByHand, InstallsStartsIsFoundAgainAndIsTakenAwayWhole) {
  Home h;
  const std::string page = "https://morvanta.com/app/fonts/\n";

  // The first start installs, starts the installed copy, waits for it and opens the page.
  const auto first = fixtures::RunProgram({}, h.env(), h.download());
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(first.err, "");  // not a terminal: the log says it all
  ASSERT_TRUE(helperAnswers(true));
  EXPECT_EQ(h.opened(), page);
  EXPECT_EQ(fixtures::ContentsOf(h.program()), fixtures::ContentsOf(fixtures::ProgramPath()));
  EXPECT_NE(fs::status(fixtures::PathOf(h.program())).permissions() & fs::perms::owner_exec,
            fs::perms::none);
  EXPECT_EQ(fixtures::ContentsOf(h.entry()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Morvanta Helper\n"
            "Comment=Lets the pages of the Morvanta site use the fonts installed on this computer\n"
            "Exec=\"" +
                h.program() +
                "\" --serve\n"
                "Terminal=false\n"
                "NoDisplay=true\n"
                "X-GNOME-Autostart-enabled=true\n");
  if (fs::exists("/usr/bin/desktop-file-validate")) {
    const std::string check = "/usr/bin/desktop-file-validate '" + h.entry() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
  }
  // The log is the installed copy's, in the data folder; the pid file names it.
  const std::string log = fixtures::ContentsOf(h.data() + "/helper.log");
  EXPECT_NE(
      log.find("Installed in " + h.program() + ": it starts when you log in (" + h.entry() + ")."),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("Listening on port 36687, for pages of"), std::string::npos) << log;
  const std::string pid = fixtures::ContentsOf(h.data() + "/helper.pid");
  ASSERT_FALSE(pid.empty());
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink("/proc/" + pid + "/exe", ec).string(), h.program());

  // A second start finds it, opens the page again and leaves it as it was.
  const auto second = fixtures::RunProgram({}, h.env(), h.download());
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.err.find("Morvanta Helper runs already (port 36687)."), std::string::npos)
      << second.err;
  EXPECT_EQ(h.opened(), page + page);
  EXPECT_EQ(fixtures::ContentsOf(h.data() + "/helper.pid"), pid);
  EXPECT_TRUE(helperAnswers(true, 1s));

  // Removal stops it and leaves no file of the program's in the home.
  const auto removed = fixtures::RunProgram({"--uninstall"}, h.env(), h.download());
  EXPECT_EQ(removed.status, 0);
  EXPECT_NE(removed.err.find("Stopped the running helper."), std::string::npos) << removed.err;
  EXPECT_NE(removed.err.find("no longer starts when you log in."), std::string::npos)
      << removed.err;
  EXPECT_NE(removed.err.find("Deleted " + h.program() + "."), std::string::npos) << removed.err;
  EXPECT_NE(removed.err.find("Deleted " + h.data() + "."), std::string::npos) << removed.err;
  EXPECT_TRUE(helperAnswers(false, 5s));
  EXPECT_EQ(filesBelow(h.home()), std::vector<std::string>{"Downloads/morvanta-helper"});

  // Taken away already: a second removal says so in one line; --quiet says nothing at all.
  const auto again = fixtures::RunProgram({"--uninstall"}, h.env(), h.download());
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.err.find("Morvanta Helper is not installed for this user"), std::string::npos)
      << again.err;
  EXPECT_EQ(std::count(again.err.begin(), again.err.end(), '\n'), 1) << again.err;
  const auto quiet = fixtures::RunProgram({"--uninstall", "--quiet"}, h.env(), h.download());
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

// XDG_CONFIG_HOME, when absolute, is where the entry goes; removal finds it there.
TEST_F(InstallByHand, TheEntryFollowsXdgConfigHome) {
  Home h;
  const std::string config = h.home() + "/elsewhere";
  auto env = h.env();
  env["XDG_CONFIG_HOME"] = config;
  const auto first = fixtures::RunProgram({"--no-open"}, env, h.download());
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(helperAnswers(true));
  EXPECT_TRUE(fs::exists(fixtures::PathOf(config + "/autostart/morvanta-helper.desktop")));
  EXPECT_FALSE(fs::exists(fixtures::PathOf(h.entry())));
  EXPECT_EQ(h.opened(), "");
  const auto removed = fixtures::RunProgram({"--uninstall", "--quiet"}, env, h.download());
  EXPECT_EQ(removed.err, "");
  EXPECT_TRUE(helperAnswers(false, 5s));
  EXPECT_EQ(filesBelow(h.home()), std::vector<std::string>{"Downloads/morvanta-helper"});
}

// A program on a USB stick, outside the home but no system's, is the user's own: it is copied
// and the copy is what starts at login; removal deletes the copy and leaves the stick alone.
TEST_F(InstallByHand, FromAStickOutsideTheHomeItIsCopied) {
  Home h;
  const auto first = fixtures::RunProgram({"--no-open"}, h.env(), h.stick());
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(helperAnswers(true));
  EXPECT_EQ(fixtures::ContentsOf(h.program()), fixtures::ContentsOf(fixtures::ProgramPath()));
  const std::string entry = fixtures::ContentsOf(h.entry());
  EXPECT_NE(entry.find("\nExec=\"" + h.program() + "\" --serve\n"), std::string::npos) << entry;
  const std::string pid = fixtures::ContentsOf(h.data() + "/helper.pid");
  ASSERT_FALSE(pid.empty());
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink("/proc/" + pid + "/exe", ec).string(), h.program());
  const auto removed = fixtures::RunProgram({"--uninstall"}, h.env(), h.stick());
  EXPECT_NE(removed.err.find("Deleted " + h.program() + "."), std::string::npos) << removed.err;
  EXPECT_EQ(removed.err.find("The program itself"), std::string::npos) << removed.err;
  EXPECT_TRUE(helperAnswers(false, 5s));
  EXPECT_EQ(filesBelow(h.home()), std::vector<std::string>{"Downloads/morvanta-helper"});
  EXPECT_TRUE(fs::exists(fixtures::PathOf(h.stick())));
}

// The package's program, in a system tree, started by hand: no copy; the autostart entry starts
// it where it is, or there is none when the package's systemd unit is enabled (by the user, or
// for every user when the script gave a system unit folder). Removal stops it and takes the
// user's files away, leaves the program, and says how the rest goes.
TEST_F(InstallByHandFromASystemTree, ItIsStartedWhereItIsAndNotCopied) {
  enum class Unit { None, ThisUser, Everyone };
  for (const Unit unit : {Unit::None, Unit::ThisUser, Unit::Everyone}) {
    const char* units = std::getenv("MH_SYSTEM_UNITS");
    if (unit == Unit::Everyone && !units) continue;
    SCOPED_TRACE(unit == Unit::None       ? "no systemd unit"
                 : unit == Unit::ThisUser ? "the systemd unit enabled by the user"
                                          : "the systemd unit enabled for everyone");
    Home h;
    const std::string link =
        unit == Unit::Everyone
            ? std::string(units) + "/default.target.wants/morvanta-helper.service"
            : h.unitLink();
    if (unit != Unit::None) {
      fs::create_directories(fixtures::PathOf(link).parent_path());
      fs::create_symlink("/usr/lib/systemd/user/morvanta-helper.service", fixtures::PathOf(link));
    }
    const auto first = fixtures::RunProgram({}, h.env(), h.packaged());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    ASSERT_TRUE(helperAnswers(true));
    EXPECT_EQ(h.opened(), "https://morvanta.com/app/fonts/\n");
    EXPECT_FALSE(fs::exists(fixtures::PathOf(h.program())));
    if (unit != Unit::None) {
      EXPECT_FALSE(fs::exists(fixtures::PathOf(h.entry())));
    } else {
      const std::string entry = fixtures::ContentsOf(h.entry());
      EXPECT_NE(entry.find("\nExec=" + h.packaged() + " --serve\n"), std::string::npos) << entry;
    }
    const std::string log = fixtures::ContentsOf(h.data() + "/helper.log");
    EXPECT_NE(log.find("Installed in " + h.packaged() + ": it starts when you log in ("),
              std::string::npos)
        << log;
    const std::string pid = fixtures::ContentsOf(h.data() + "/helper.pid");
    ASSERT_FALSE(pid.empty());
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink("/proc/" + pid + "/exe", ec).string(), h.packaged());

    // A second start finds it.
    const auto second = fixtures::RunProgram({"--no-open"}, h.env(), h.packaged());
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.err.find("Morvanta Helper runs already (port 36687)."), std::string::npos)
        << second.err;
    EXPECT_EQ(fixtures::ContentsOf(h.data() + "/helper.pid"), pid);

    const auto removed = fixtures::RunProgram({"--uninstall"}, h.env(), h.packaged());
    EXPECT_EQ(removed.status, 0);
    EXPECT_NE(removed.err.find("Stopped the running helper."), std::string::npos) << removed.err;
    EXPECT_EQ(removed.err.find("no longer starts when you log in.") != std::string::npos,
              unit == Unit::None)
        << removed.err;
    EXPECT_NE(removed.err.find("Deleted " + h.data() + "."), std::string::npos) << removed.err;
    EXPECT_NE(removed.err.find("The program itself, " + h.packaged() +
                               ", lies outside your home and stays"),
              std::string::npos)
        << removed.err;
    EXPECT_EQ(
        removed.err.find("systemctl --user disable --now morvanta-helper") != std::string::npos,
        unit == Unit::ThisUser)
        << removed.err;
    EXPECT_EQ(removed.err.find("systemctl --user mask --now morvanta-helper") != std::string::npos,
              unit == Unit::Everyone)
        << removed.err;
    EXPECT_TRUE(helperAnswers(false, 5s));
    EXPECT_EQ(fixtures::ContentsOf(h.packaged()), fixtures::ContentsOf(fixtures::ProgramPath()));
    std::vector<std::string> left{"Downloads/morvanta-helper"};
    if (unit == Unit::ThisUser)
      left.push_back(".config/systemd/user/default.target.wants/morvanta-helper.service");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(filesBelow(h.home()), left);
    // The system-wide link is the administrator's to take away.
    if (unit == Unit::Everyone) {
      EXPECT_TRUE(fs::is_symlink(fixtures::PathOf(link)));
      fs::remove(fixtures::PathOf(link));
    }
  }
}

// Installed for the user first, then from the package: the package's program started by hand
// takes the login over, so the copy in the home is no longer started; removal deletes the copy.
TEST_F(InstallByHandFromASystemTree, ThePackageAfterASelfInstallTakesTheLoginOver) {
  Home h;
  ASSERT_EQ(fixtures::RunProgram({"--no-open"}, h.env(), h.download()).status, 0);
  ASSERT_TRUE(helperAnswers(true));
  // The copy serves until the user logs out.
  const std::string pid = fixtures::ContentsOf(h.data() + "/helper.pid");
  ASSERT_FALSE(pid.empty());
  ::kill(static_cast<pid_t>(std::stol(pid)), SIGTERM);
  ASSERT_TRUE(helperAnswers(false, 10s));

  const auto packaged = fixtures::RunProgram({"--no-open"}, h.env(), h.packaged());
  ASSERT_EQ(packaged.status, 0) << packaged.err;
  ASSERT_TRUE(helperAnswers(true));
  const std::string entry = fixtures::ContentsOf(h.entry());
  EXPECT_NE(entry.find("\nExec=" + h.packaged() + " --serve\n"), std::string::npos) << entry;
  const std::string now = fixtures::ContentsOf(h.data() + "/helper.pid");
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink("/proc/" + now + "/exe", ec).string(), h.packaged());
  const std::string log = fixtures::ContentsOf(h.data() + "/helper.log");
  EXPECT_NE(log.find("An earlier copy stays in " + h.program()), std::string::npos) << log;

  const auto removed = fixtures::RunProgram({"--uninstall"}, h.env(), h.packaged());
  EXPECT_NE(removed.err.find("Deleted " + h.program() + "."), std::string::npos) << removed.err;
  EXPECT_TRUE(helperAnswers(false, 5s));
  EXPECT_EQ(filesBelow(h.home()), std::vector<std::string>{"Downloads/morvanta-helper"});
  EXPECT_TRUE(fs::exists(fixtures::PathOf(h.packaged())));
}

// Without an absolute home there is nowhere to install: the start says why in its log (standard
// error, as there is no data folder either), serves from its own process and writes nothing,
// least of all under the working folder.
TEST_F(InstallByHand, AHomeMissingOrRelativeIsRefusedAndNothingIsWritten) {
  for (const std::string home : {"", "mh-relative-home"}) {
    Home h;
    auto env = h.env();
    env["HOME"] = home;
    const char* landed[] = {"mh-relative-home", ".local", ".config"};
    for (const char* name : landed) ASSERT_FALSE(fs::exists(name)) << name;
    fixtures::StartedProgram program({"--no-open"}, env);
    ASSERT_TRUE(program.started());
    EXPECT_TRUE(helperAnswers(true)) << "home " << home;
    ::kill(static_cast<pid_t>(program.pid()), SIGTERM);
    const auto ended = program.wait(30s);
    ASSERT_TRUE(ended) << "home " << home;
    EXPECT_EQ(ended->status, 0);
    EXPECT_NE(ended->err.find("Setting up did not finish: no home folder"), std::string::npos)
        << ended->err;
    for (const char* name : landed) EXPECT_FALSE(fs::exists(name)) << name;
    EXPECT_EQ(h.opened(), "");
    EXPECT_TRUE(helperAnswers(false, 5s));
  }
}

}  // namespace
