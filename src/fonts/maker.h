// Who made a face: the manufacturer and vendor URL from the 'name' table and the OS/2 vendor
// code. faceOf calls makerInfo once per face; the catalogue matches Words against its lists of
// foundries.
#pragma once

#include <string>
#include <vector>

#include "fonts/face.h"
#include "fonts/names.h"

namespace fonts {

// The maker from name IDs 8 (manufacturer) and 11 (vendor URL), ranked Windows English (United
// States) first, then Macintosh English, other Windows records, everything else; code is the
// vendor code already taken from 'OS/2'.
Maker makerInfo(const std::vector<NameRecord>& records, const std::string& code);

}  // namespace fonts
