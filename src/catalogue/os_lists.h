// ReadOSLists: the site's "/os-fonts.json" document read into OSLists. A pure function of the
// document's text, so it is tested and fuzzed without a network; app/site_lists.cpp fetches the
// document and hands its body here.
#pragma once

#include <optional>
#include <string_view>

#include "catalogue/records.h"

namespace catalogue {

// The OSLists of a document's first JSON value, or none when it cannot be read. Keys are matched
// without regard to ASCII letter case, keys the records do not have are passed over, and a
// missing or null list is empty.
std::optional<OSLists> ReadOSLists(std::string_view document);

}  // namespace catalogue
