// The records the font catalogue takes in and gives out: the environment a scan works in (Env),
// the site's lists of Windows' own fonts (OSLists), and what a scan gives (Result with its
// Family and Skipped entries).
//
// A Result owns its families and skipped entries; faces are shared by reference with the scan
// cache and the request handlers, and nothing changes any of them once the scan has ended.
// SharedResult hands one Result on without a copy.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/face.h"

namespace catalogue {

using FacePtr = std::shared_ptr<const fonts::Face>;

// The operating systems whose font places the catalogue knows.
enum class OS { Windows, Macos, Linux };

// Where a scan found its candidate files: the Windows font registry was read, fontconfig
// answered (Linux), Core Text answered (macOS; no build of this program asks it yet), or only
// the font folders were walked.
enum class ReadFrom { Registry, Fontconfig, CoreText, Folders };

// The text of each in the font list ("os", "read_from").
constexpr std::string_view TextOf(OS os) {
  switch (os) {
    case OS::Windows:
      return "windows";
    case OS::Macos:
      return "macos";
    case OS::Linux:
      return "linux";
  }
  return {};
}
constexpr std::string_view TextOf(ReadFrom how) {
  switch (how) {
    case ReadFrom::Registry:
      return "registry";
    case ReadFrom::Fontconfig:
      return "fontconfig";
    case ReadFrom::CoreText:
      return "coretext";
    case ReadFrom::Folders:
      return "folders";
  }
  return {};
}

// Where a scan looks: the operating system's name, the user's home folder, the environment.
struct Env {
  catalogue::OS OS = catalogue::OS::Linux;
  std::string Home;
  std::map<std::string, std::string> Vars;  // names exactly as the system gives them

  // The value of the first of names that is set and not empty; empty text when none is. Names
  // are compared exactly, letter case included.
  std::string get(std::initializer_list<std::string_view> names) const {
    for (auto name : names) {
      auto it = Vars.find(std::string(name));
      if (it != Vars.end() && !it->second.empty()) return it->second;
    }
    return {};
  }
};

// Whether env is a Windows one: its paths, folders and lists follow Windows' rules.
inline bool IsWindows(const Env& env) {
  return env.OS == OS::Windows;
}

// The site's lists of the fonts that come with Windows ("/os-fonts.json"). Entries are family
// keys in OSFontKey form and are compared exactly as they stand.
struct WindowsLists {
  std::vector<std::string> System;
  std::vector<std::string> Optional;
};

struct OSLists {
  std::optional<WindowsLists> Windows;

  // The system and optional sets of the Windows lists; none without them.
  std::optional<std::pair<std::set<std::string>, std::set<std::string>>> windows() const {
    if (!Windows) return std::nullopt;
    return std::pair{std::set<std::string>(Windows->System.begin(), Windows->System.end()),
                     std::set<std::string>(Windows->Optional.begin(), Windows->Optional.end())};
  }
};

// Origins, ranked where one face or family is preferred over another: lower is better, no
// origin last.
constexpr int OriginRank(fonts::Origin origin) {
  switch (origin) {
    case fonts::Origin::Own:
      return 0;
    case fonts::Origin::Optional:
      return 1;
    case fonts::Origin::System:
      return 2;
    case fonts::Origin::None:
      return 3;
  }
  return 3;
}

// One font file that yielded no face.
struct Skipped {
  std::string Path;
  fonts::SkipReason Reason = fonts::SkipReason::Unreadable;
};

struct Family {
  std::string Name;  // display name of its first face in scan order, as that face has it
  std::string Key;   // FamilyKey of Name; unique within a Result
  fonts::Origin Origin = fonts::Origin::None;  // the best of its faces' origins
  std::vector<std::string> Sources;            // distinct Source labels, in face order
  std::vector<FacePtr> Faces;                  // never empty
};

struct Hidden {
  int64_t Families = 0;
  int64_t Fonts = 0;
};

struct Result {
  catalogue::OS OS = catalogue::OS::Linux;
  ReadFrom How = ReadFrom::Folders;
  std::vector<Family> Families;             // ordered by name
  std::vector<catalogue::Skipped> Skipped;  // in reading order
  catalogue::Hidden Hidden;
  int64_t Files = 0;  // candidate files the scan was given
};

// A scan's Result as it is handed on to the list: shared and never changed, so that a rescan
// after which nothing changed hands out the very Result the file cache keeps (at 50,000 files a
// copy of it costs some 20 ms). Made from a Result of its own, too, for callers that make one.
class SharedResult {
 public:
  SharedResult() : result_(std::make_shared<const Result>()) {}
  // Both implicit: a scan operation may give either.
  SharedResult(Result result) : result_(std::make_shared<const Result>(std::move(result))) {}
  SharedResult(std::shared_ptr<const Result> result)
      : result_(result ? std::move(result) : std::make_shared<const Result>()) {}
  const Result& operator*() const { return *result_; }
  const Result* operator->() const { return result_.get(); }
  const std::shared_ptr<const Result>& shared() const { return result_; }

 private:
  std::shared_ptr<const Result> result_;  // never null
};

}  // namespace catalogue
