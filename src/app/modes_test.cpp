/*
 * Runs StartModes with every collaborator replaced by a fake and checks which of them it calls, in
 * what order and with which log in place. Start holds the canned answers, set before go, and the
 * record of what happened, read after it. Each fake appends one string to calls, so comparing the
 * whole vector also catches a call too many or in the wrong place. The two captured logs tell
 * standard error apart from the opened log file.
 */
#include "app/modes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/log_capture.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// The app name and port stay fixed, so two results differ only in kind and version, the two things
// the cases vary. The port comes back in the string that whileRunning records.
service::Hello helloOf(std::string kind, std::string version) {
  service::Hello h;
  h.App = service::kAppName;
  h.Kind = std::move(kind);
  h.Version = std::move(version);
  h.Port = 36687;
  return h;
}

// Every collaborator faked; calls is what the start did, in order.
struct Start {
  // Serves as the home folder in the environment, so the data folder StartModes creates lands in
  // here and not in the real user's home.
  fixtures::TempFolder home;
  // err stands in for standard error and file for whatever openLog opens; the fakes compare a.log
  // with their loggers to record which one was set by then.
  fixtures::LogCapture err, file;
  std::optional<service::Hello> running;
  std::expected<desktop::Installed, std::string> setUp = desktop::Installed{};
  desktop::Removal removal;
  // What waitForHelper reports: whether the installed copy replied within the limit.
  bool answers = false;
  std::vector<std::string> calls;
  // The data folder as run saw it; it stays empty when run is not called or the app has none.
  std::string dataSeen;

  // Builds the seams, starts the program once and returns its exit status. The fakes capture this,
  // and setUp and running are read only when called, so a test must fill them in before go.
  // terminal stays false and tell empty unless change sets them.
  int go(CommandLine options, const std::function<void(ModeSeams&)>& change = nullptr) {
    // The slash at the end is deliberate: kPage matches only if it is dropped before "/app/fonts/"
    // is appended.
    if (options.origin.empty()) options.origin = "http://localhost:8787/";
    ModeSeams s;
    // Records how many ports are probed and the time limit in milliseconds: three ports and 1500ms
    // give "running 3 1500".
    s.running = [this](const std::vector<uint16_t>& ports, std::chrono::milliseconds t) {
      calls.push_back("running " + std::to_string(ports.size()) + " " + std::to_string(t.count()));
      return running;
    };
    // The log is compared at the moment of the call, so " to file" also proves that openLog's
    // result was stored in a.log before serving began.
    s.run = [this](app& a, bool open, const std::string& page) {
      calls.push_back(std::string("run ") + (open ? "open " : "closed ") + page +
                      (a.log == file.logger() ? " to file" : " elsewhere"));
      dataSeen = a.data.value_or("");
    };
    s.setUp = [this](app&) {
      calls.push_back("setUp");
      return setUp;
    };
    s.waitForHelper = [this](const std::vector<uint16_t>&, std::chrono::milliseconds limit) {
      calls.push_back("wait " + std::to_string(limit.count()));
      return answers;
    };
    s.openURL = [this](const std::string& page) { calls.push_back("open " + page); };
    s.removeApp = [this](app& a) {
      calls.push_back(std::string("remove") + (a.log == err.logger() ? " to stderr" : ""));
      return removal;
    };
    s.whileRunning = [this](app& a, const std::string& page, const service::Hello& h, bool open) {
      calls.push_back("whileRunning " + page + " " + std::to_string(h.Port) +
                      (open ? " open" : " closed") + (a.log == err.logger() ? " to stderr" : ""));
    };
    s.openLog = [this](const std::optional<std::string>&) { return file.logger(); };
    s.standardError = [this] { return err.logger(); };
    // The build's own system, so that the data folder lands under this home in its path style.
#ifdef _WIN32
    catalogue::Env env{catalogue::OS::Windows, home.path(), {}};
#else
    catalogue::Env env{catalogue::OS::Linux, home.path(), {}};
#endif
    // Applied last, so that a test can replace any of the fakes above.
    if (change) change(s);
    return StartModes(options, env, s);
  }
};

const std::string kPage = "http://localhost:8787/app/fonts/";

TEST(StartModes, WhatEachStartDoes) {
  CommandLine byHand, noOpen, serve, remove;
  noOpen.noOpen = true;
  serve.serve = true;
  remove.uninstall = true;
  remove.serve = true;  // removal wins over serving
  // notStarted is a set-up that succeeded without starting a copy, so this process goes on to
  // serve and logs no failure.
  const desktop::Installed notStarted, started{true, "/h/.local/bin/morvanta-helper"};
  // The hand-over cases need "app" with "0.1.3" to count as this very program; older differs in
  // version alone and other in kind alone, and either difference must lead to set-up.
  const auto same = helloOf("app", "0.1.3"), older = helloOf("app", "0.1.2"),
             other = helloOf("terminal", "0.1.3");
  using Calls = std::vector<std::string>;
  // running, setUp and answers are fed to the fakes; calls, errLines and fileLines are the exact
  // results expected, so an empty list means that nothing may be logged there.
  const struct {
    std::string name;
    CommandLine options;
    std::optional<service::Hello> running;
    std::expected<desktop::Installed, std::string> setUp;
    bool answers;
    Calls calls;
    Calls errLines, fileLines;
  } cases[] = {
      // What removal says is removal_lines_test.cpp's; here: it goes to standard error.
      {"removal", remove, same, notStarted, false, Calls{"remove to stderr"},
       Calls{"Morvanta Helper is not installed for this user: there was nothing to take away."},
       Calls{}},
      {"same version runs", byHand, same, notStarted, false,
       Calls{"running 3 1500", "whileRunning " + kPage + " 36687 open to stderr"}, Calls{},
       Calls{}},
      {"same version runs, --no-open", noOpen, same, notStarted, false,
       Calls{"running 3 1500", "whileRunning " + kPage + " 36687 closed to stderr"}, Calls{},
       Calls{}},
      // The login item never probes: it is what the others probe for.
      {"login item", serve, same, notStarted, false, Calls{"run closed " + kPage + " to file"},
       Calls{}, Calls{}},
      {"older version runs: set up", byHand, older, notStarted, false,
       Calls{"running 3 1500", "setUp", "run open " + kPage + " to file"}, Calls{}, Calls{}},
      {"another kind runs: set up", noOpen, other, notStarted, false,
       Calls{"running 3 1500", "setUp", "run closed " + kPage + " to file"}, Calls{}, Calls{}},
      {"set-up fails", byHand, std::nullopt, std::unexpected("not built yet"), false,
       Calls{"running 3 1500", "setUp", "run open " + kPage + " to file"}, Calls{},
       Calls{"Setting up did not finish: not built yet"}},
      {"login item answers", byHand, std::nullopt, started, true,
       Calls{"running 3 1500", "setUp", "wait 20000", "open " + kPage}, Calls{}, Calls{}},
      {"login item answers, --no-open", noOpen, std::nullopt, started, true,
       Calls{"running 3 1500", "setUp", "wait 20000"}, Calls{}, Calls{}},
      {"login item silent", byHand, std::nullopt, started, false,
       Calls{"running 3 1500", "setUp", "wait 20000", "run open " + kPage + " to file"}, Calls{},
       Calls{"The login item did not answer in time: this one answers the pages until you log "
             "out."}},
  };
  for (const auto& c : cases) {
    Start s;
    s.running = c.running;
    s.setUp = c.setUp;
    s.answers = c.answers;
    EXPECT_EQ(s.go(c.options), 0) << c.name;
    EXPECT_EQ(s.calls, c.calls) << c.name;
    EXPECT_EQ(s.err.lines(), c.errLines) << c.name;
    EXPECT_EQ(s.file.lines(), c.fileLines) << c.name;
  }
}

TEST(StartModes, RemovalSaysWhatItDidUnlessQuiet) {
  for (bool quiet : {false, true}) {
    Start s;
    // Stopped, login start removed and one deleted file: each part yields one of the three lines
    // below.
    s.removal = {true, true, {"/h/.local/bin/morvanta-helper"}};
    CommandLine remove;
    remove.uninstall = true;
    remove.quiet = quiet;
    EXPECT_EQ(s.go(remove), 0);
    const std::vector<std::string> said = {
        "Stopped the running helper.",
        "Removed the login start: Morvanta Helper no longer starts when you log in.",
        "Deleted /h/.local/bin/morvanta-helper."};
    EXPECT_EQ(s.err.lines(), quiet ? std::vector<std::string>{} : said);
  }
}

// Started from a terminal, a start by hand that installed says so there once the installed copy
// answers, and nothing when it did not answer (this process serves and says it then).
TEST(StartModes, AnInstallSaysWhereOnTheTerminal) {
  for (bool answers : {true, false}) {
    Start s;
    std::vector<std::string> told;
    // The last true says the copy also starts at login, which selects the first of the two
    // wordings.
    s.setUp = desktop::Installed{true, "/h/.local/bin/morvanta-helper", true};
    s.answers = answers;
    CommandLine byHand;
    byHand.noOpen = true;
    s.go(byHand, [&](ModeSeams& seams) {
      seams.terminal = true;
      seams.tell = [&](const std::string& line) { told.push_back(line); };
    });
    // Stops the test before told[0] is read from an empty vector.
    ASSERT_EQ(told.size(), answers ? 1u : 0u);
    if (answers) {
      // Only the start is compared, up to the home folder, because the rest of the log path
      // depends on the system.
      EXPECT_TRUE(
          told[0].starts_with("Installed in /h/.local/bin/morvanta-helper: it runs now "
                              "and starts when you log in; log in " +
                              s.home.path()))
          << told[0];
    }
  }
  // Nothing could be set to start it at login: the line does not say it does.
  Start s;
  std::vector<std::string> told;
  // The escape ends at "r", which is no hex digit, so this is the single byte 0xF6. Alone it is
  // not valid UTF-8, and the line must carry the path's bytes unchanged.
  s.setUp = desktop::Installed{true, "/opt/m\xf6rvanta/helper", false};
  s.answers = true;
  CommandLine byHand;
  byHand.noOpen = true;
  s.go(byHand, [&](ModeSeams& seams) {
    seams.terminal = true;
    seams.tell = [&](const std::string& line) { told.push_back(line); };
  });
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].starts_with("Installed in /opt/m\xf6rvanta/helper: it runs now, but nothing "
                                  "starts it when you log in; log in "))
      << told[0];
}

TEST(StartModes, ServingMakesTheDataFolderFirst) {
  Start s;
  CommandLine serve;
  serve.serve = true;
  s.go(serve);
  // Empty here would mean that run was never reached or had no data folder.
  ASSERT_FALSE(s.dataSeen.empty());
  EXPECT_TRUE(s.dataSeen.starts_with(s.home.path())) << s.dataSeen;
  EXPECT_TRUE(std::filesystem::is_directory(fixtures::PathOf(s.dataSeen)));
}

TEST(StartModes, APortGivenIsTheOnlyOneProbed) {
  Start s;
  CommandLine options;
  // With a port given the probe gets a list of one, where the default starts above probe three.
  options.port = 45678;
  s.go(options);
  ASSERT_FALSE(s.calls.empty());
  EXPECT_EQ(s.calls[0], "running 1 1500");
}

}  // namespace
}  // namespace app
