// The --list mode: the site's lists (on Windows), one scan, and the font list body written to
// standard output as indented JSON in one write. When the serving loop's saved list answer is
// the one this scan would give (the same candidates, stamps and inputs) the body is that
// answer's, indented, and the scan is not made. Logs nothing and writes nothing to the data
// folder.
#pragma once

#include <string>

#include "catalogue/records.h"

namespace app {

// site is the --origin value with its trailing "/" removed.
void PrintFontList(const catalogue::Env& env, const std::string& site);

// What PrintFontList writes: the Body indented by two spaces, and one line break.
std::string FontListText(const catalogue::Env& env, const std::string& site);

}  // namespace app
