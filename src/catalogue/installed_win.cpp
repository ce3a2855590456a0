// Installed on Windows: the font folders, then the font registry of this PC and user.
#include "catalogue/folders.h"
#include "catalogue/installed.h"
#include "catalogue/walk.h"
#include "platform/files.h"

namespace catalogue {

namespace {

// Whether a status query of path, following links, succeeds (platform::Exists), asked the cheap
// way first: the attributes of the entry itself take one call, where following means opening
// the file, reading its information and closing it again (three, each a round trip to the
// server under Wine, and an open that the virus scanner's filter sees on Windows). Only a link,
// or a path whose entry cannot be read, is asked the full question. Every registry path of a
// scan is asked, so this is paid per installed font.
bool existsFollowingLinks(const std::string& path) {
  const std::optional<platform::FileType> entry = platform::LinkStatusOf(path);
  if (entry && *entry != platform::FileType::Link) return true;
  return platform::Exists(path);
}

}  // namespace

InstalledFiles Installed(const Env& env) {
  std::vector<std::string> walked = Walk(FontFolders(env), kWalkDepth, kWalkLimit);
  return WindowsInstalled(env, std::move(walked), platform::SystemRegistry(), existsFollowingLinks);
}

}  // namespace catalogue
