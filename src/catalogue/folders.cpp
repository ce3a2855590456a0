// Font folders and the source rules of each OS.
#include "catalogue/folders.h"

#include <algorithm>

#include "catalogue/data_folder.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "platform/white_space.h"

namespace catalogue {
namespace {

using fonts::Origin;

bool isMacos(const Env& env) {
  return env.OS == OS::Macos;
}

// Takes off every c at the end, not just one, so a caller can append its own separator without
// doubling it; a home of "/" comes out empty.
std::string withoutTrailing(std::string text, char c) {
  while (!text.empty() && text.back() == c) text.pop_back();
  return text;
}

// Lower-cased (Unicode's simple mapping) with "/" turned into "\": the form in which Windows paths
// are compared.
std::string windowsTestForm(std::string_view path) {
  std::string lower = platform::LowerCase(path);
  std::replace(lower.begin(), lower.end(), '/', '\\');
  return lower;
}

}  // namespace

// Never empty: with neither variable giving a value it falls back to a fixed folder, so callers
// can join onto it unchecked.
std::string WindowsDir(const Env& env) {
  std::string dir = env.get({"WINDIR", "SystemRoot"});
  return dir.empty() ? "C:\\Windows" : dir;
}

std::string AdobeFolder(const Env& env) {
  if (IsWindows(env)) {
    std::string base = env.get({"APPDATA"});
    // Without APPDATA the roaming folder is worked out from the home; with neither, the result is
    // empty, which FontFolders drops.
    if (base.empty() && !env.Home.empty()) base = JoinIn(env, {env.Home, "AppData", "Roaming"});
    if (base.empty()) return {};
    return JoinIn(env, {base, "Adobe", "CoreSync", "plugins", "livetype"});
  }
  if (isMacos(env) && !env.Home.empty())
    return JoinIn(env, {env.Home, "Library/Application Support/Adobe/CoreSync/plugins/livetype"});
  return {};
}

// A folder that can't be worked out stays in the list as an empty string, so the other places in
// the list don't shift. FontFolders does the filtering.
std::vector<std::string> FontFolderCandidates(const Env& env) {
  auto underHome = [&](std::string_view rest) {
    return env.Home.empty() ? std::string() : JoinIn(env, {env.Home, rest});
  };
  if (IsWindows(env)) {
    const auto local = localAppData(env);
    return {JoinIn(env, {WindowsDir(env), "Fonts"}),
            local ? JoinIn(env, {*local, "Microsoft", "Windows", "Fonts"}) : std::string(),
            AdobeFolder(env)};
  }
  if (isMacos(env))
    return {"/System/Library/Fonts", "/System/Library/AssetsV2", "/Library/Fonts",
            underHome("Library/Fonts"), AdobeFolder(env)};
  return {"/usr/share/fonts", "/usr/local/share/fonts", underHome(".local/share/fonts"),
          underHome(".fonts")};
}

std::vector<std::string> FontFolders(const Env& env) {
  std::vector<std::string> folders;
  for (auto& candidate : FontFolderCandidates(env))
    if (!candidate.empty() && platform::Exists(candidate)) folders.push_back(std::move(candidate));
  return folders;
}

// Gives the segment right after the first marker, up to a separator of either kind:
// "/Library/Containers/" in "/Users/me/Library/Containers/Foo/a.ttf" gives "Foo". It is empty when
// the marker is absent or a separator follows it at once; with no further separator the whole rest
// is given, even a file name.
std::string AppIn(std::string_view path, std::string_view marker) {
  size_t at = path.find(marker);
  if (at == std::string_view::npos) return {};
  std::string_view rest = path.substr(at + marker.size());
  return std::string(rest.substr(0, rest.find_first_of("\\/")));
}

// The key windowsOf looks up in the lists, so their keys must be in this same form. "Segoe UI
// (Bold)" gives "segoeuibold".
std::string OSFontKey(std::string_view name) {
  std::string lower = platform::LowerCase(platform::Nfkc(name));
  std::string key;
  key.reserve(lower.size());
  for (size_t pos = 0; pos < lower.size();) {
    const platform::Utf8Char c = platform::DecodeUtf8At(lower, pos);
    // Below U+00C0 only digits and a to z are kept, which drops spaces and punctuation; everything
    // from there up stays.
    if ((c.code >= '0' && c.code <= '9') || (c.code >= 'a' && c.code <= 'z') || c.code >= 0xC0)
      key.append(lower, pos, c.length);
    pos += c.length;
  }
  return key;
}

std::string FamilyKey(std::string_view name) {
  // These start crossed over, so a name that is empty or all white space leaves begin >= end and
  // gives an empty key. For "  Noto Sans " they end as 2 and 11, giving "noto sans"; inner spaces
  // stay.
  size_t begin = name.size(), end = 0;
  // An ill-formed sequence reads as U+FFFD, which is not white space: an overlong form of a
  // space is not trimmed.
  for (size_t pos = 0; pos < name.size();) {
    const platform::Utf8Char c = platform::DecodeUtf8At(name, pos);
    if (!platform::IsSpace(c.code, platform::Spaces::Unicode)) {
      begin = std::min(begin, pos);
      // The end of the character in bytes, so that a last character of several bytes is not cut.
      end = pos + c.length;
    }
    pos += c.length;
  }
  if (begin >= end) return {};
  return platform::LowerCase(name.substr(begin, end - begin));
}

// Looks for the folder anywhere in the path, with either slash and any ASCII case. Only the path's
// characters are folded, so segments must stay in lower case with backslashes.
bool AdobePattern(std::string_view path) {
  static constexpr std::string_view segments = "\\adobe\\coresync\\plugins\\livetype\\";
  if (path.size() < segments.size()) return false;
  for (size_t at = 0; at + segments.size() <= path.size(); ++at) {
    size_t i = 0;
    for (; i < segments.size(); ++i) {
      char c = path[at + i];
      if (c == '/') c = '\\';
      if (platform::AsciiLower(c) != segments[i]) break;
    }
    if (i == segments.size()) return true;
  }
  return false;
}

SourceRules::SourceRules(const Env& env, const std::optional<OSLists>& lists)
    : os_(env.OS), home_(withoutTrailing(env.Home, '/')) {
  if (IsWindows(env)) {
    windowsFolder_ = withoutTrailing(platform::LowerCase(WindowsDir(env)), '\\');
    // Stays empty when the local folder is unknown, which windowsOf tests for. The closing
    // backslash keeps a sibling folder whose name merely begins with "fonts" from matching.
    if (const auto local = localAppData(env))
      userFontsFolder_ =
          withoutTrailing(platform::LowerCase(*local), '\\') + "\\microsoft\\windows\\fonts\\";
    if (lists) windowsLists_ = lists->windows();
  }
}

// The Adobe test comes before the system's own rules, which would otherwise name such a path after
// its parent folder: under "\AppData\Roaming\" windowsOf would give "From Adobe".
Source SourceRules::of(std::string_view path, std::string_view name) const {
  if (AdobePattern(path)) return {Origin::Own, "Adobe Fonts"};
  switch (os_) {
    case OS::Windows:
      return windowsOf(path, name);
    case OS::Macos:
      return macosOf(path);
    case OS::Linux:
      return linuxOf(path);
  }
  return linuxOf(path);
}

Source SourceRules::windowsOf(std::string_view path, std::string_view name) const {
  std::string test = windowsTestForm(path);
  // The emptiness test is needed because every path starts with an empty string.
  if (!userFontsFolder_.empty() && test.starts_with(userFontsFolder_))
    return {Origin::Own, "Installed by you"};
  if (test.starts_with(windowsFolder_ + "\\fonts\\")) {
    // Without the lists, a font that came with Windows can't be told from one added later, so no
    // origin is claimed.
    if (!windowsLists_) return {Origin::None, "Windows Fonts folder"};
    std::string key = OSFontKey(name);
    // A key in both sets counts as a system font, since this set is asked first.
    if (windowsLists_->first.contains(key)) return {Origin::System, "Windows"};
    if (windowsLists_->second.contains(key)) return {Origin::Optional, "Windows, optional"};
    return {Origin::Own, "Installed for all users"};
  }
  // Searched in the path as given rather than in test, so the app's name keeps its capitals in the
  // label.
  for (std::string_view marker : {"\\AppData\\Roaming\\", "\\AppData\\Local\\", "\\Program Files\\",
                                  "\\Program Files (x86)\\"}) {
    std::string app = AppIn(path, marker);
    if (!app.empty()) return {Origin::Own, "From " + app};
  }
  return {Origin::Own, "Another folder"};
}

Source SourceRules::macosOf(std::string_view path) const {
  // Must come before the wider "/System/" test below, which would take these paths as well.
  if (path.starts_with("/System/Library/Assets/") || path.starts_with("/System/Library/AssetsV2/"))
    return {Origin::Optional, "macOS, downloaded"};
  if (path.starts_with("/System/")) return {Origin::System, "macOS"};
  if (hasHome() && path.starts_with(home_ + "/Library/Fonts/"))
    return {Origin::Own, "Installed by you"};
  if (path.starts_with("/Library/Fonts/")) return {Origin::Own, "Installed for all users"};
  // appBundlePattern /([^/]+)\.app/: the first whole segment named <name>.app with a "/" after it.
  for (size_t slash = path.find('/'); slash != std::string_view::npos;) {
    // Each turn takes the segment between two neighbouring slashes, so the file name itself is
    // never tested. In "/Applications/Foo.app/Contents/a.ttf" the second turn finds "Foo.app" and
    // gives "From Foo".
    size_t next = path.find('/', slash + 1);
    if (next == std::string_view::npos) break;
    std::string_view segment = path.substr(slash + 1, next - slash - 1);
    // Longer than 4 means that something stands before ".app", so the label never lacks a name.
    if (segment.size() > 4 && segment.ends_with(".app"))
      return {Origin::Own, "From " + std::string(segment.substr(0, segment.size() - 4))};
    slash = next;
  }
  for (std::string_view marker : {"/Library/Application Support/", "/Library/Containers/"}) {
    std::string app = AppIn(path, marker);
    if (!app.empty()) return {Origin::Own, "From " + app};
  }
  // The widest home rule comes last, after the font folder, app bundle and app data rules that can
  // also match under the home.
  if (hasHome() && path.starts_with(home_ + "/")) return {Origin::Own, "Another folder of yours"};
  return {Origin::Own, "Another folder"};
}

Source SourceRules::linuxOf(std::string_view path) const {
  // The slash after home_ ends the segment, so a home of "/home/me" does not claim files under
  // "/home/mel".
  if (hasHome() &&
      (path.starts_with(home_ + "/.local/share/fonts/") || path.starts_with(home_ + "/.fonts/")))
    return {Origin::Own, "Installed by you"};
  if (path.starts_with("/usr/local/share/fonts/")) return {Origin::Own, "Installed for all users"};
  if (path.starts_with("/usr/share/fonts/")) return {Origin::System, "Linux packages"};
  if (hasHome() && path.starts_with(home_ + "/")) return {Origin::Own, "Another folder of yours"};
  return {Origin::Own, "Another folder"};
}

// Works the rules out anew on each call; for many paths with the same env and lists, one
// SourceRules asked repeatedly gives the same answers with less work.
Source SourceOf(std::string_view path, const Env& env, std::string_view name,
                const std::optional<OSLists>& lists) {
  return SourceRules(env, lists).of(path, name);
}

}  // namespace catalogue
