// Grouping faces into families.
#include "catalogue/families.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "catalogue/folders.h"
#include "platform/text.h"

namespace catalogue {
namespace {

// Within a family, two faces are one face installed twice when this is alike for both. The
// name alone is not enough: some variable families give their upright and italic files one
// PostScript name (Debian's Inter does), and faces of another weight or slant are not copies.
using DuplicateKey = std::tuple<std::string_view, int64_t, bool>;

// The key holds a view into the face's own string, so the face must outlive the key. The fallback
// goes from PostscriptName to FullName to Style, so nameless faces of one family count as copies
// when style, weight and slant agree.
DuplicateKey duplicateKeyOf(const fonts::Face& face) {
  const std::string& name = !face.PostscriptName.empty() ? face.PostscriptName
                            : !face.FullName.empty()     ? face.FullName
                                                         : face.Style;
  return {name, face.Weight, face.Italic};
}

// Doubling the weight leaves room for the slant between two weights: 400 upright gives 800, 400
// italic 801, 700 upright 1400.
int64_t faceOrder(const fonts::Face& face) {
  return face.Weight * 2 + (face.Italic ? 1 : 0);
}

Family familyOf(std::string name, std::string key, const std::vector<FacePtr>& members) {
  std::vector<FacePtr> ranked = members;
  // Best origin first, so that the pass below keeps the preferred copy. The sort must be stable:
  // among copies of equal rank the one read first stays.
  std::stable_sort(ranked.begin(), ranked.end(), [](const FacePtr& a, const FacePtr& b) {
    return OriginRank(a->Origin) < OriginRank(b->Origin);
  });
  std::vector<FacePtr> kept;
  std::set<DuplicateKey> seen;
  // Moving the pointer leaves the face itself where it is, so the views in seen stay valid.
  for (auto& face : ranked)
    if (seen.insert(duplicateKeyOf(*face)).second) kept.push_back(std::move(face));
  // Stable again, so faces alike in weight, slant and style keep the rank order from above.
  std::stable_sort(kept.begin(), kept.end(), [](const FacePtr& a, const FacePtr& b) {
    int64_t oa = faceOrder(*a), ob = faceOrder(*b);
    if (oa != ob) return oa < ob;
    return a->Style < b->Style;
  });

  Family family{std::move(name), std::move(key), {}, {}, {}};
  fonts::Origin best = fonts::Origin::None;
  for (const auto& face : kept) {
    // Goes over the kept faces only, so the source of a dropped copy is not named.
    if (std::find(family.Sources.begin(), family.Sources.end(), face->Source) ==
        family.Sources.end())
      family.Sources.push_back(face->Source);
    if (OriginRank(face->Origin) < OriginRank(best)) best = face->Origin;
  }
  family.Origin = best;
  family.Faces = std::move(kept);
  return family;
}

}  // namespace

const std::string& displayName(const fonts::Face& face) {
  if (!face.Family.empty()) return face.Family;
  if (!face.FullName.empty()) return face.FullName;
  return face.PostscriptName;
}

bool IsHidden(const fonts::Face& face) {
  return displayName(face).starts_with('.');
}

bool IsUnlisted(const fonts::Face& face, fonts::Origin origin,
                const std::set<std::string>& listed) {
  // With an empty set nothing is known to be missing, and a face without a PostScript name cannot
  // be looked up; neither counts as unlisted.
  return !listed.empty() &&
         (origin == fonts::Origin::System || origin == fonts::Origin::Optional) &&
         !face.PostscriptName.empty() && !listed.contains(face.PostscriptName);
}

std::string HiddenNameOf(const fonts::Face& face) {
  if (!face.PostscriptName.empty()) return face.PostscriptName;
  if (!face.FullName.empty()) return face.FullName;
  return face.Path + "#" + std::to_string(face.Index < 0 ? 0 : face.Index);
}

std::vector<Family> FamiliesOf(const std::vector<FacePtr>& faces) {
  struct Group {
    std::string name;
    std::vector<FacePtr> members;
  };
  std::vector<std::pair<std::string, Group>> groups;  // in the order keys first appear
  std::unordered_map<std::string, size_t> byKey;
  for (const auto& face : faces) {
    const std::string& name = displayName(*face);
    // The key decides the group, but the family shows the name of its first face: "Arial" followed
    // by "arial" gives one family called "Arial".
    std::string key = FamilyKey(name);
    // The map holds positions in groups, not pointers, which growth of the vector would break.
    // try_emplace copies the key, so it can still be moved into the new group.
    auto [it, added] = byKey.try_emplace(key, groups.size());
    if (added) groups.push_back({std::move(key), Group{name, {}}});
    groups[it->second].second.members.push_back(face);
  }

  struct Sorted {
    std::string lowerName;
    Family family;
  };
  std::vector<Sorted> sorted;
  sorted.reserve(groups.size());
  for (auto& [key, group] : groups) {
    // Taken before the next statement moves group.name away.
    std::string lower = platform::LowerCase(group.name);
    sorted.push_back({std::move(lower), familyOf(std::move(group.name), key, group.members)});
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
    // Compares bytes, so a name starting with a non-ASCII letter comes after "Zeta".
    if (a.lowerName != b.lowerName) return a.lowerName < b.lowerName;
    return a.family.Name < b.family.Name;
  });
  std::vector<Family> families;
  families.reserve(sorted.size());
  for (auto& entry : sorted) families.push_back(std::move(entry.family));
  return families;
}

}  // namespace catalogue
