// Installed on Linux: the font files fontconfig knows, so the list matches what the desktop's
// programs offer; the font folders only when fontconfig gives nothing.
#include "catalogue/folders.h"
#include "catalogue/installed.h"
#include "catalogue/walk.h"
#include "platform/files.h"
#include "platform/fontconfig.h"

namespace catalogue {

InstalledFiles Installed(const Env& env) {
  InstalledFiles result{"fontconfig", {}, {}};
  // fontconfig answers from its caches, which can name files removed since.
  for (auto& file : platform::FontconfigFiles())
    if (platform::Exists(file)) result.files.push_back(std::move(file));
  if (!result.files.empty()) return result;
  result.how = "folders";
  result.files = walk(FontFolders(env), walkDepth, walkLimit);
  return result;
}

}  // namespace catalogue
