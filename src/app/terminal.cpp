/*
 * Words the line for a terminal event, or gives none when there is nothing to say.
 */
#include "app/terminal.h"

namespace app {

std::optional<std::string> TerminalLines::LineFor(TerminalEvent event, uint16_t port,
                                                  const std::string& path) {
  // Tested first because the next line dereferences logFile_; without a log file even RunsAlready,
  // which names no log, gives none.
  if (!terminal_ || !logFile_) return std::nullopt;
  const std::string log = "log in " + *logFile_ + ".";
  switch (event) {
    case TerminalEvent::Listening:
      return "Listening on port " + std::to_string(port) + "; " + log;
    case TerminalEvent::RunsAlready:
      return "Morvanta Helper runs already (port " + std::to_string(port) + "): this one stops.";
    case TerminalEvent::Waiting:
      // Repeated Waiting events give one line per object; a call turned away above leaves the flag
      // unset.
      if (waitingSaid_) return std::nullopt;
      waitingSaid_ = true;
      return "Every port is taken: waiting for a free port; " + log;
    case TerminalEvent::Installed:
      return "Installed in " + path + ": it runs now and starts when you log in; " + log;
    case TerminalEvent::InstalledWithoutLoginStart:
      return "Installed in " + path + ": it runs now, but nothing starts it when you log in; " +
             log;
  }
  return std::nullopt;
}

}  // namespace app
