/*
 * Feeds sequences of events to a TerminalLines and compares the whole list of answers, silent ones
 * included, with the expected lines. Each row of the table fixes one kind of start (with or
 * without a terminal, with or without a log file) and the events it meets, in order. One object
 * takes all events of a row, because the answer to Waiting depends on what was asked before; the
 * next row starts with a fresh object.
 */
#include "app/terminal.h"

#include <gtest/gtest.h>

#include <vector>

namespace app {
namespace {

using Lines = std::vector<std::optional<std::string>>;

// The lines a run of events gives.
Lines run(TerminalLines lines, const std::vector<TerminalEvent>& events) {
  Lines out;
  // Port and path go along with each event, whether its line shows them or not: Listening shows
  // the port, Installed the path.
  for (auto event : events) out.push_back(lines.LineFor(event, 36687, "/home/u/.local/bin/x"));
  return out;
}

TEST(TerminalLines, OneLinePerSituation) {
  using enum TerminalEvent;
  const std::string log = "/home/u/.local/state/morvanta-helper/helper.log";
  const std::optional<std::string> none;
  const struct {
    const char* what;
    bool terminal;
    std::optional<std::string> logFile;
    std::vector<TerminalEvent> events;
    Lines lines;
  } cases[] = {
      {"listens", true, log, {Listening}, {"Listening on port 36687; log in " + log + "."}},
      {"runs already",
       true,
       log,
       {RunsAlready},
       {"Morvanta Helper runs already (port 36687): this one stops."}},
      {"waits once, however often the loop waits, then listens",
       true,
       log,
       {Waiting, Waiting, Waiting, Listening},
       {"Every port is taken: waiting for a free port; log in " + log + ".", none, none,
        "Listening on port 36687; log in " + log + "."}},
      {"installed",
       true,
       log,
       {Installed},
       {"Installed in /home/u/.local/bin/x: it runs now and starts when you log in; log in " + log +
        "."}},
      {"installed, but no entry could name it",
       true,
       log,
       {InstalledWithoutLoginStart},
       {"Installed in /home/u/.local/bin/x: it runs now, but nothing starts it when you log in; "
        "log in " +
        log + "."}},
      {"no terminal: nothing",
       false,
       log,
       {Listening, RunsAlready, Waiting, Installed},
       {none, none, none, none}},
      {"the log is standard error already: nothing",
       true,
       none,
       {Listening, Waiting},
       {none, none}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run(TerminalLines(c.terminal, c.logFile), c.events), c.lines) << c.what;
}

}  // namespace
}  // namespace app
