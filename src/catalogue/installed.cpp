// The Windows rules of Installed, shared by both builds.
#include "catalogue/installed.h"

#include <unordered_set>

#include "catalogue/folders.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace catalogue {

bool AbsolutePathPattern(std::string_view path) {
  if (path.size() >= 3 && platform::IsAsciiLetter(path[0]) && path[1] == ':' &&
      (path[2] == '\\' || path[2] == '/'))
    return true;
  return path.starts_with("\\\\");
}

InstalledFiles WindowsInstalled(const Env& env, std::vector<std::string> walked,
                                const platform::Registry& registry,
                                const std::function<bool(const std::string&)>& exists) {
  std::string fontsFolder = platform::JoinWindows({WindowsDir(env), "Fonts"});
  InstalledFiles result{ReadFrom::Folders, {}, {}};
  // The walk has just listed its files as regular files: only the registry's paths need the
  // question whether they exist.
  std::vector<std::string> files = std::move(walked);
  const size_t walkedCount = files.size();
  for (auto root : {platform::RegistryRoot::LocalMachine, platform::RegistryRoot::CurrentUser}) {
    auto key = registry.Open(root, kFontsKey);
    if (!key) continue;
    auto names = key->ValueNames();
    if (!names) continue;
    for (const auto& name : *names) {
      auto value = key->Value(name);
      if (!value || value->type == platform::RegistryType::Other || value->text.empty()) continue;
      // Windows itself expands plain strings here too, so every value is expanded.
      std::string path = registry.Expand(value->text).value_or(value->text);
      if (!AbsolutePathPattern(path)) path = platform::JoinWindows({fontsFolder, path});
      files.push_back(std::move(path));
    }
    result.how = ReadFrom::Registry;
  }
  std::unordered_set<std::string> seen;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string& path = files[i];
    std::string lower = platform::LowerCase(path);
    if (seen.contains(lower) || (i >= walkedCount && !exists(path))) continue;
    seen.insert(std::move(lower));
    result.files.push_back(std::move(path));
  }
  return result;
}

}  // namespace catalogue
