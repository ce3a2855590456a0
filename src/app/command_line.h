// The command line: the program's nine options, parsed by hand as a pure function from the
// arguments (the program's name left out) to the options or to what the program must print and
// the status it ends with. main.cpp calls ParseCommandLine once at start; the Linux package's man
// page (man_page.h) is written from the same table, so the two cannot drift apart.
//
// Rules: one or two leading dashes; a value after "=" or as the next argument, except for on/off
// options, which take a value only after "=" (true, false, 1, 0, t, f and their capitalised
// forms); parsing stops at the first argument that is not an option, or after "--"; every
// argument beginning with "-psn_" (added by some launchers) is dropped wherever it stands.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/origins.h"
#include "catalogue/records.h"

namespace app {

struct CommandLine {
  bool serve = false;
  bool noOpen = false;
  bool uninstall = false;
  bool quiet = false;
  std::string origin;  // the first of DefaultOrigins unless given; always a bare origin
  int port = 0;        // 0..65535; 0 means the default ports
  bool version = false;
  bool list = false;
  OriginList allowOrigin;
};

// Why parsing ended the program. A request for help ends with status 0 and the listing for
// standard output; a command line that cannot be parsed ends with status 2 and one line for
// standard error that names the fault and points to --help.
struct ParseExit {
  enum class Stream { Output, Error };
  int status;
  std::string message;
  Stream stream;
};

// os chooses the words of the help text (each system's own names for how the program starts at
// login and how it is removed); the options themselves are the same everywhere.
std::expected<CommandLine, ParseExit> ParseCommandLine(const std::vector<std::string>& arguments,
                                                       catalogue::OS os);

// One option as the help text and the man page show it.
struct OptionHelp {
  std::string_view Name;   // without dashes: "serve"
  std::string_view Value;  // the word for its value ("origin"), empty for on/off options
  std::string Usage;       // what it does, in this system's terms
  std::string Default;     // "off", "0" or the default origin; empty when there is none
  bool Repeated;           // may be given more than once
};

// Every option in registration order, worded for os.
std::vector<OptionHelp> OptionsHelpOf(catalogue::OS os);

// The name a user types to start the program on os.
std::string_view ProgramNameOf(catalogue::OS os);

// What a start without options does on os, in a few sentences on one line (the help text wraps
// it, the man page leaves that to roff; both open with it).
std::string_view StartsOf(catalogue::OS os);

// How options and values are written, in one line (the help text and the man page end with it).
inline constexpr std::string_view kOptionSyntax =
    "Options take one or two dashes. A value follows \"=\" or comes as the next argument; on/off "
    "options take one only after \"=\" (--serve=false).";

// The help text: how to start the program, what a start does, every option in registration order
// with its usage text and default, and how values are written.
std::string Usage(catalogue::OS os);

}  // namespace app
