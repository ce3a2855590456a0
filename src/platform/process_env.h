// What the process was started with, as UTF-8: its arguments, its environment and the user's
// home folder. The entry (app/main.cpp, and app::environment in app/app.cpp) reads them once at
// start. On Windows they come from the wide (UTF-16) forms, never through the ANSI code page, so
// a user folder such as C:\Users\Zoë arrives intact.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

#ifdef _WIN32
using ArgumentChar = wchar_t;  // wmain's argv
#else
using ArgumentChar = char;
#endif

// The arguments after the program's name.
std::vector<std::string> ArgumentsOf(int argc, ArgumentChar** argv);

// Every entry of the process environment, normally "NAME=value", in the system's order and
// unfiltered (Windows keeps entries such as "=C:=C:\x" for each drive's current folder).
std::vector<std::string> EnvironmentEntries();

// The user's home folder: USERPROFILE on Windows, HOME elsewhere; empty when it is not set.
std::string HomeFolder();

// Makes standard output and standard error carry bytes as written: the Windows C runtime would
// otherwise turn each "\n" into "\r\n", and the version line and the font list must be the same
// bytes on both builds. Called once, first thing, by the entry.
void UseBinaryStandardStreams();

// The local date and time now, to the second.
struct LocalTime {
  int year, month, day;      // month and day from 1
  int hour, minute, second;  // hour 0-23
};
LocalTime LocalTimeNow();

// The name of the system the program was built for: "windows", "darwin" or "linux".
std::string_view BuiltFor();

// Whether standard error is a terminal (a user started the program from one and reads it).
bool StandardErrorIsTerminal();

}  // namespace platform
