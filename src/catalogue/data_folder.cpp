/*
 * Derives the paths of the program's own files from an Env. The lookups form a chain: the local
 * application data folder or a state folder gives the data folder, and each file is one name
 * joined onto that. Absence travels down the chain, so a missing or relative base leaves no path
 * at all.
 */
#include "catalogue/data_folder.h"

#include "platform/ascii.h"
#include "platform/paths.h"

namespace catalogue {
namespace {

// path joined with one more element, when there is a path.
std::optional<std::string> within(const Env& env, const std::optional<std::string>& path,
                                  std::string_view name) {
  if (!path) return std::nullopt;
  return JoinIn(env, {*path, name});
}

}  // namespace

bool IsAbsolutePath(const Env& env, std::string_view path) {
  if (!IsWindows(env)) return path.starts_with('/');
  if (path.size() >= 2 && platform::IsWindowsSeparator(path[0]) &&
      platform::IsWindowsSeparator(path[1]))
    return true;
  // The length is tested first, so "C:" ends here before path[2] is read.
  return path.size() >= 3 && platform::IsAsciiLetter(path[0]) && path[1] == ':' &&
         platform::IsWindowsSeparator(path[2]);
}

std::optional<std::string> localAppData(const Env& env) {
  if (!IsWindows(env)) return std::nullopt;
  std::string local = env.get({"LOCALAPPDATA"});
  if (local.empty()) {
    if (!IsAbsolutePath(env, env.Home)) return std::nullopt;
    return platform::JoinWindows({env.Home, "AppData", "Local"});
  }
  if (!IsAbsolutePath(env, local)) return std::nullopt;
  return platform::CleanWindows(local);
}

std::optional<std::string> dataDir(const Env& env) {
  if (IsWindows(env)) return within(env, localAppData(env), "Morvanta Helper");
  // A relative XDG_STATE_HOME is to be ignored, as if it were unset.
  if (std::string state = env.get({"XDG_STATE_HOME"}); IsAbsolutePath(env, state))
    return platform::JoinPosix({state, "morvanta-helper"});
  // Reached when XDG_STATE_HOME is empty or relative; here, unlike with LOCALAPPDATA, a relative
  // value does fall back to the home folder.
  if (!IsAbsolutePath(env, env.Home)) return std::nullopt;
  return platform::JoinPosix({env.Home, ".local", "state", "morvanta-helper"});
}

std::optional<std::string> LogPath(const Env& env) {
  return within(env, dataDir(env), "helper.log");
}

std::string JoinIn(const Env& env, std::initializer_list<std::string_view> parts) {
  return IsWindows(env) ? platform::JoinWindows(parts) : platform::JoinPosix(parts);
}

std::optional<std::string> SavedCataloguePath(const Env& env) {
  return within(env, dataDir(env), "fonts.catalogue");
}

std::optional<std::string> SavedAnswerPath(const Env& env) {
  return within(env, dataDir(env), "fonts.answer");
}

}  // namespace catalogue
