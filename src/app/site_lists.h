// siteLists: the site's lists of Windows' own fonts, fetched from origin + "/os-fonts.json".
// Called once by --list and by the serving loop's scan until one fetch succeeds; keeps nothing
// itself. The document is read by catalogue::ReadOSLists.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "catalogue/records.h"

namespace app {

// The lists, or none when anything goes wrong (no answer in 10 s, a status other than 200, a
// body over 4 MiB, JSON that cannot be read). Nothing is logged.
std::optional<catalogue::OSLists> siteLists(const std::string& origin);

// The same with another overall time-out, so that tests need not wait 10 s.
std::optional<catalogue::OSLists> siteLists(const std::string& origin,
                                            std::chrono::milliseconds timeout);

}  // namespace app
