// What a start from a terminal says there. The log keeps the full story; a user who started the
// helper by hand from a terminal sees one line when it listens, or the reason it ends at once or
// waits, and nothing more. The serving loop and the start by hand (modes.cpp) ask TerminalLines
// which line an event gives; main.cpp decides whether there is a terminal at all
// (platform::StandardErrorIsTerminal).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

enum class TerminalEvent {
  Listening,    // the service answers on port
  RunsAlready,  // another instance of the app answers on port: this one ends
  Waiting,      // every port is held by others: this one waits for one to come free
  Installed,    // installed in path and started from there (the start by hand)
  InstalledWithoutLoginStart,  // the same, but nothing could be set to start it at login
};

// The lines of one start. Without a terminal, and when the log itself goes to standard error
// (no log file: the log's own lines are already there), no event gives a line; the waiting line
// is given once however often the loop waits.
class TerminalLines {
 public:
  TerminalLines(bool terminal, std::optional<std::string> logFile)
      : terminal_(terminal), logFile_(std::move(logFile)) {}

  std::optional<std::string> LineFor(TerminalEvent event, uint16_t port = 0,
                                     const std::string& path = {});

 private:
  bool terminal_;
  std::optional<std::string> logFile_;
  bool waitingSaid_ = false;
};

}  // namespace app
