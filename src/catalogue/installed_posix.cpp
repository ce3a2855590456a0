// Installed on Linux: the font files fontconfig knows, so the list matches what the desktop's
// programs offer; the font folders when fontconfig gives nothing or does not answer in time.
#include "catalogue/folders.h"
#include "catalogue/installed.h"
#include "catalogue/walk.h"
#include "platform/files.h"
#include "platform/fontconfig.h"

namespace catalogue {

InstalledFiles PosixInstalled(const Env& env, std::chrono::milliseconds fontconfigDeadline) {
  InstalledFiles result{ReadFrom::Fontconfig, {}, {}};
  // fontconfig answers from its caches, which can name files removed since; Scan's open tells
  // those from the files that are there, without a stat of each beforehand.
  if (auto files = platform::FontconfigFiles(fontconfigDeadline)) result.files = std::move(*files);
  if (!result.files.empty()) return result;
  // The walk takes regular files only and opens nothing but folders, so a FIFO that stopped
  // fontconfig cannot stop it.
  result.how = ReadFrom::Folders;
  result.files = Walk(FontFolders(env), kWalkDepth, kWalkLimit);
  return result;
}

InstalledFiles Installed(const Env& env) {
  return PosixInstalled(env, platform::kFontconfigDeadline);
}

}  // namespace catalogue
