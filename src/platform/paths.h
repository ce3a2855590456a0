// Joining and cleaning paths in both separator styles, as pure functions, so the Windows rules of
// the catalogue can be tested in the native build too.
//
// Clean: no doubled separators, no "." elements, ".." resolved where it can be (kept at the start
// of a relative path, dropped at a root); the empty path cleans to ".". Join: the non-empty parts
// joined with the style's separator, then cleaned; no non-empty part gives "".
// Windows style takes "\" and "/" on input and writes "\"; it keeps volume names ("C:",
// "\\server\share") as the path's root.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// A separator of Windows style: "\" or "/".
constexpr bool IsWindowsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string CleanWindows(std::string_view path);
std::string JoinWindows(std::initializer_list<std::string_view> parts);
std::string CleanPosix(std::string_view path);
std::string JoinPosix(std::initializer_list<std::string_view> parts);

// The last element of path: after the last "\" or "/" in Windows style, the last "/" in POSIX
// style; the whole path when it has no separator.
std::string_view FileNameWindows(std::string_view path);
std::string_view FileNamePosix(std::string_view path);

// The style of the platform the program was built for.
std::string CleanPath(std::string_view path);
std::string JoinPath(std::initializer_list<std::string_view> parts);
std::string_view FileNameOf(std::string_view path);

}  // namespace platform
