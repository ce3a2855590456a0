// The Linux package's manual page, morvanta-helper(1), written in roff from the same option
// table and start-up text as --help (command_line.h), so the page and the program cannot say
// different things. The build's man-page tool (man_page_main.cpp) writes it; scripts/package.sh
// puts it in the package.
#pragma once

#include <string>
#include <string_view>

#include "catalogue/records.h"

namespace app {

// The whole page for os, in the man macros: name, synopsis, description, options, files, exit
// status, examples. programVersion goes into the page's title line.
std::string ManPage(catalogue::OS os, std::string_view programVersion);

// text as roff body text: backslashes and hyphens escaped (a "-" in an option must stay a
// hyphen-minus when the page is shown), and a line that would start with "." or "'" guarded so it
// is not read as a request.
std::string RoffText(std::string_view text);

}  // namespace app
