// Where fonts live and what a font file's place says about it. FontFolders gives the folders a
// scan walks; SourceOf decides a face's origin (own, optional, system or none) and the
// short label the pages show beside it. Called by the scan (Installed and Scan).
//
// Everything here is a function of the Env and the path alone, with the path style chosen by the
// Env's OS rather than by the build, so the Windows rules are tested in the native build too.
// Only FontFolders asks the file system (whether a candidate exists).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/data_folder.h"
#include "catalogue/records.h"

namespace catalogue {

// The Windows folder: WINDIR, else SystemRoot, else "C:\Windows".
std::string WindowsDir(const Env& env);

// The folder where Adobe Fonts keeps its fonts; empty for an OS that has none, or when the
// folder it sits in is unknown.
std::string AdobeFolder(const Env& env);

// The font folders of env's OS in walking order, existing or not; a candidate that would be
// built on an unknown home folder is left out rather than made relative.
std::vector<std::string> FontFolderCandidates(const Env& env);

// The candidates that exist (a status query following links succeeds), in order.
std::vector<std::string> FontFolders(const Env& env);

// The name of the folder that follows the first exact occurrence of marker in path, up to the
// next "\" or "/"; empty when marker does not occur (or nothing follows it).
std::string AppIn(std::string_view path, std::string_view marker);

// The key under which a family name is looked up in the site's lists: NFKC, lower-cased, only
// ASCII digits and letters and the characters from U+00C0 up kept.
std::string OSFontKey(std::string_view name);

// The key under which faces are grouped into families: Unicode white space trimmed from both
// ends, then lower-cased.
std::string FamilyKey(std::string_view name);

// Whether path has the segments Adobe, CoreSync, plugins, livetype each followed by "\" or "/",
// in any letter case, after a separator:  (?i)[\\/]Adobe[\\/]CoreSync[\\/]plugins[\\/]livetype[\\/]
bool AdobePattern(std::string_view path);

struct Source {
  fonts::Origin origin = fonts::Origin::None;
  std::string label;  // "Installed by you", "Windows" ...
  bool operator==(const Source&) const = default;
};

// The source rules of one Env and one set of site lists, prepared once so that a scan does not
// redo the folder names and list sets for every face.
class SourceRules {
 public:
  SourceRules(const Env& env, const std::optional<OSLists>& lists);
  // path: the font file's path as the scan has it; name: the face's Family, else its FullName.
  Source of(std::string_view path, std::string_view name) const;

 private:
  Source windowsOf(std::string_view path, std::string_view name) const;
  Source macosOf(std::string_view path) const;
  Source linuxOf(std::string_view path) const;
  // Without a home folder (or with "/" as home) the home rules would take in every path.
  bool hasHome() const { return !home_.empty(); }

  catalogue::OS os_;
  std::string home_;             // without trailing "/"
  std::string windowsFolder_;    // lower-cased, without trailing "\"
  std::string userFontsFolder_;  // lower-cased, ending in "\microsoft\windows\fonts\"
  std::optional<std::pair<std::set<std::string>, std::set<std::string>>> windowsLists_;
};

// A face's origin and source label; see SourceRules.
Source SourceOf(std::string_view path, const Env& env, std::string_view name,
                const std::optional<OSLists>& lists);

}  // namespace catalogue
