// Where the program keeps its own files: the user's local application data folder (a Windows
// idea), and the data folder with the log and the pid file in it (the pid file itself:
// pid_file.h). Called by the entry (the data folder, the log), by the font folders (the user's own
// Fonts folder sits in the local application data folder) and by the installation (its install
// folder sits there too).
//
// Each is a function of the Env alone, in the path style of the Env's OS, so the Windows and the
// Linux rules are both tested on either build. None is ever relative: a path built on an unknown
// or relative base would land under whatever the working folder happens to be, so without an
// absolute base there is none, the log goes to standard error and nothing is written.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/records.h"

namespace catalogue {

// Windows: LOCALAPPDATA when set and not empty, else the home folder joined with AppData and
// Local; none when that is not an absolute Windows path. Other systems have none.
std::optional<std::string> localAppData(const Env& env);

// The data folder. Windows: localAppData joined with "Morvanta Helper". Elsewhere, as the XDG
// base directories have it: XDG_STATE_HOME joined with "morvanta-helper" when XDG_STATE_HOME is
// an absolute path, else the home folder joined with ".local/state/morvanta-helper" when the
// home folder is absolute. None when neither rule gives an absolute path.
std::optional<std::string> dataDir(const Env& env);

// The log file: dataDir joined with "helper.log"; none without a data folder.
std::optional<std::string> LogPath(const Env& env);

// parts joined in the path style of env's OS (platform::JoinWindows or JoinPosix).
std::string JoinIn(const Env& env, std::initializer_list<std::string_view> parts);

// The saved catalogue (what the last scan learned per font file, saved_catalogue.h): dataDir
// joined with "fonts.catalogue"; none without a data folder. Removal deletes it with the folder.
std::optional<std::string> SavedCataloguePath(const Env& env);

// The saved list answer (the last scan's list, saved_answer.h): dataDir joined with
// "fonts.answer"; none without a data folder. Removal deletes it with the folder.
std::optional<std::string> SavedAnswerPath(const Env& env);

// Whether path is absolute in the path style of env's OS: on Windows a drive letter, a colon and
// a separator ("C:\", "C:/") or a leading pair of separators (\\server\share, \\?\C:\); elsewhere
// a leading "/". "C:x" and "\x" are relative to a current folder and so are not absolute.
bool IsAbsolutePath(const Env& env, std::string_view path);

}  // namespace catalogue
