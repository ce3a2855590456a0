// FeaturesOf: the OpenType feature tags of a face ('liga', 'kern', 'ss01' ...), read from the
// feature lists of its 'GSUB' and 'GPOS' tables, for the pages' feature menus. The service's
// features route calls it from its request tasks.
//
// Only the feature lists' headers and tag records are read; scripts, lookups and the features'
// own contents never are. A feature list claiming more than kMaxFeatureRecords records is read up
// to that many.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fonts/face.h"

namespace fonts {

inline constexpr int64_t kMaxFeatureRecords = 2000;

// The face's distinct feature tags of four ASCII letters, digits or spaces, sorted by their bytes:
// empty when it has no such tags, none when the face is damaged, not an sfnt we accept, or any
// read of its feature lists fails.
std::optional<std::vector<std::string>> FeaturesOf(const Face& face);

}  // namespace fonts
