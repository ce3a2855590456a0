// Which faces a scan hides, and how the faces it shows are grouped into families: by a loose
// family key, one copy of each face (copies are alike in name, weight and slant; the user's own
// copy is preferred), faces ordered by weight, italic and style, families by name. Called by
// Scan; the font list keeps this order.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/records.h"

namespace catalogue {

// The face's Family; else its FullName; else its PostscriptName.
const std::string& displayName(const fonts::Face& face);

// Whether the face is one the system keeps to itself: its display name begins with ".".
bool IsHidden(const fonts::Face& face);

// Whether a system or optional face is missing from a non-empty listed set of PostScript names.
// origin is the one SourceOf gave, since the face's own is not yet set when the scan asks.
bool IsUnlisted(const fonts::Face& face, fonts::Origin origin, const std::set<std::string>& listed);

// The name a hidden face is counted under within its family: its PostscriptName; else its
// FullName; else its Path, "#" and its Index (0 for a whole-file face).
std::string HiddenNameOf(const fonts::Face& face);

// The families of faces (in scan order, Origin and Source set), ordered by lower-cased name,
// then name. The faces are shared, not copied.
std::vector<Family> FamiliesOf(const std::vector<FacePtr>& faces);

}  // namespace catalogue
