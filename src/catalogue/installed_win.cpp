// Installed on Windows: the font folders, then the font registry of this PC and user.
#include "catalogue/folders.h"
#include "catalogue/installed.h"
#include "catalogue/walk.h"
#include "platform/files.h"

namespace catalogue {

InstalledFiles Installed(const Env& env) {
  std::vector<std::string> walked = walk(FontFolders(env), walkDepth, walkLimit);
  return windowsInstalled(env, std::move(walked), platform::SystemRegistry(), platform::Exists);
}

}  // namespace catalogue
