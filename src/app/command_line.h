// The command line: the program's nine options, parsed by hand as a pure function from the
// arguments (the program's name left out) to the options or to what the program must print on
// standard error and the status it ends with. main.cpp calls ParseCommandLine once at start.
//
// Rules: one or two leading dashes; a value after "=" or as the next argument, except for on/off
// options, which take a value only after "=" (true, false, 1, 0, t, f and their capitalised
// forms); parsing stops at the first argument that is not an option, or after "--"; every
// argument beginning with "-psn_" (added by some launchers) is dropped wherever it stands.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "app/origins.h"

namespace app {

struct CommandLine {
  bool serve = false;
  bool noOpen = false;
  bool uninstall = false;
  bool quiet = false;
  std::string origin;  // the first of DefaultOrigins unless given
  int port = 0;        // 0..65535; 0 means the default ports
  bool version = false;
  bool list = false;
  origins allowOrigin;
};

// Why parsing ended the program: status 0 for a request for help, 2 for a command line that
// cannot be parsed; message is the text for standard error (the option listing included).
struct ParseExit {
  int status;
  std::string message;
};

std::expected<CommandLine, ParseExit> ParseCommandLine(const std::vector<std::string>& arguments);

// The option listing: every option in registration order with its usage text and default.
std::string Usage();

}  // namespace app
