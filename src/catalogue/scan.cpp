// Scan: reads each candidate file, gives its faces their origin and source, hides what is not
// shown and groups the rest.
#include "catalogue/scan.h"

#include <map>

#include "catalogue/families.h"
#include "catalogue/folders.h"
#include "fonts/read_font.h"

namespace catalogue {
Result Scan(const InstalledFiles& installed, const std::optional<OSLists>& lists, const Env& env) {
  const std::vector<std::string>& files = installed.files;
  const std::set<std::string>& listed = installed.listed;
  Result result;
  result.OS = env.OS;
  result.How = installed.how;
  result.Files = static_cast<int64_t>(files.size());
  SourceRules sources(env, lists);
  std::map<std::string, std::set<std::string>> hidden;
  std::vector<FacePtr> shown;
  for (const auto& path : files) {
    fonts::FontRead read = fonts::ReadFont(path);
    if (!read.isFont) continue;
    if (read.reason || read.faces.empty()) {
      // A font file that gave no face without saying why is still one we could not read.
      result.Skipped.push_back({path, read.reason.value_or(fonts::SkipReason::Unreadable)});
      continue;
    }
    for (auto& face : read.faces) {
      const std::string& name = face.Family.empty() ? face.FullName : face.Family;
      Source source = sources.of(path, name);
      if (IsHidden(face) || IsUnlisted(face, source.origin, listed)) {
        hidden[FamilyKey(displayName(face))].insert(hiddenNameOf(face));
        continue;
      }
      face.Origin = source.origin;
      face.Source = std::move(source.label);
      shown.push_back(std::make_shared<const fonts::Face>(std::move(face)));
    }
  }
  result.Families = FamiliesOf(shown);
  result.Hidden.Families = static_cast<int64_t>(hidden.size());
  for (const auto& [key, names] : hidden) result.Hidden.Fonts += static_cast<int64_t>(names.size());
  return result;
}

}  // namespace catalogue
