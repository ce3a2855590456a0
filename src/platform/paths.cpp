// Path cleaning and joining for "/" and for Windows' "\" style. Both work on UTF-8 bytes: every
// separator, dot and colon is ASCII, so multi-byte characters pass through untouched.
#include "platform/paths.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ascii.h"

namespace platform {
namespace {

bool isPosixSeparator(char c) {
  return c == '/';
}

// Whether path begins with prefix, letters compared without case and either separator matching
// either, and the prefix ends at the path's end or at a separator.
bool hasElementPrefixFold(std::string_view path, std::string_view prefix) {
  if (path.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = path[i], b = prefix[i];
    if (IsWindowsSeparator(b)) {
      if (!IsWindowsSeparator(a)) return false;
      continue;
    }
    if (AsciiLower(a) != AsciiLower(b)) return false;
  }
  return path.size() == prefix.size() || IsWindowsSeparator(path[prefix.size()]);
}

// The index of the first separator at or after from, or the path's length.
size_t separatorFrom(std::string_view path, size_t from) {
  size_t at = path.find_first_of("\\/", from);
  return at == std::string_view::npos ? path.size() : at;
}

// The length of the volume name that leads path: "C:", "\\server\share", or a device path
// ("\\.\COM1", "\\?\C:", "\??\C:") with its first element, where "\\?\UNC\server\share"
// keeps host and share; 0 when there is none.
size_t windowsVolumeLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) return 2;
  if (path.empty() || !IsWindowsSeparator(path[0])) return 0;
  if (hasElementPrefixFold(path, "\\\\.\\UNC") || hasElementPrefixFold(path, "\\\\?\\UNC")) {
    // The host ends at the next separator, the share at the one after it.
    if (path.size() <= 8) return path.size();
    return separatorFrom(path, separatorFrom(path, 8) + 1);
  }
  if (hasElementPrefixFold(path, "\\\\.") || hasElementPrefixFold(path, "\\\\?") ||
      hasElementPrefixFold(path, "\\??")) {
    if (path.size() <= 4) return path.size();
    return separatorFrom(path, 4);
  }
  if (path.size() >= 2 && IsWindowsSeparator(path[1]))
    return separatorFrom(path, separatorFrom(path, 2) + 1);
  return 0;
}

// Cleans the part of a path after its volume: separators collapsed, "." dropped, ".." taking
// away the element before it, kept at the start of a relative path and dropped at a root.
std::string cleanElements(std::string_view path, bool (*isSeparator)(char), char separator) {
  const bool rooted = !path.empty() && isSeparator(path[0]);
  std::string out;
  size_t floor = 0;  // out[0, floor) is the root or leading ".."s, which ".." never removes
  if (rooted) {
    out.push_back(separator);
    floor = 1;
  }
  size_t i = 0;
  while (i < path.size()) {
    if (isSeparator(path[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    std::string_view element = path.substr(i, end - i);
    i = end;
    if (element == ".") continue;
    if (element == "..") {
      if (out.size() > floor) {
        size_t cut = out.size();
        while (cut > floor && !isSeparator(out[cut - 1])) --cut;
        // Drop the separator before the removed element too, unless it is the root's.
        if (cut > floor) --cut;
        out.resize(cut);
      } else if (!rooted) {
        if (!out.empty()) out.push_back(separator);
        out += "..";
        floor = out.size();
      }
      continue;
    }
    if (out.size() > (rooted ? 1u : 0u)) out.push_back(separator);
    out += element;
  }
  if (out.empty()) out.push_back('.');
  return out;
}

std::string fromSlash(std::string text) {
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

// prefix + text, appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) about
// operator+ on a literal and a string.
std::string prefixed(std::string_view prefix, std::string_view text) {
  std::string out;
  out.reserve(prefix.size() + text.size());
  out.append(prefix);
  out.append(text);
  return out;
}

}  // namespace

std::string CleanWindows(std::string_view path) {
  const size_t volumeLength = windowsVolumeLength(path);
  std::string volume = fromSlash(std::string(path.substr(0, volumeLength)));
  std::string_view rest = path.substr(volumeLength);
  if (rest.empty()) {
    // "\\server\share" is a whole root; "C:" alone means the current folder on drive C.
    if (volumeLength > 1 && IsWindowsSeparator(path[0])) return volume;
    return prefixed(volume, ".");
  }
  std::string cleaned = cleanElements(rest, IsWindowsSeparator, '\\');
  if (volumeLength == 0) {
    // Cleaning must not turn a plain relative path into one with a volume: "a\..\c:x" would
    // become drive C's "x", and "\a\..\??\c:" a device path.
    size_t first = cleaned.find('\\');
    std::string_view head = std::string_view(cleaned).substr(0, first);
    if (head.find(':') != std::string_view::npos) return prefixed(".\\", cleaned);
    if (windowsVolumeLength(cleaned) != 0) return prefixed("\\.", cleaned);
    return cleaned;
  }
  return prefixed(volume, cleaned);
}

std::string JoinWindows(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (joined.empty()) {
      joined = part;
      continue;
    }
    if (IsWindowsSeparator(joined.back())) {
      // Leading separators of a later part would make "\" + "\x" into the UNC "\\x".
      while (!part.empty() && IsWindowsSeparator(part.front())) part.remove_prefix(1);
      // Nor may "\" + "??" become the device prefix "\??\".
      if (joined.size() == 1 && part.starts_with("??") &&
          (part.size() == 2 || IsWindowsSeparator(part[2])))
        joined += ".\\";
    } else if (joined.back() != ':') {
      // After a bare drive ("C:") nothing is put in: "C:" + "f" stays relative on drive C.
      joined.push_back('\\');
    }
    joined += part;
  }
  if (joined.empty()) return {};
  return CleanWindows(joined);
}

std::string CleanPosix(std::string_view path) {
  return cleanElements(path, isPosixSeparator, '/');
}

std::string JoinPosix(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined.push_back('/');
    joined += part;
  }
  if (joined.empty()) return {};
  return CleanPosix(joined);
}

std::string_view FileNameWindows(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view FileNamePosix(std::string_view path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view FileNameOf(std::string_view path) {
#ifdef _WIN32
  return FileNameWindows(path);
#else
  return FileNamePosix(path);
#endif
}

std::string CleanPath(std::string_view path) {
#ifdef _WIN32
  return CleanWindows(path);
#else
  return CleanPosix(path);
#endif
}

std::string JoinPath(std::initializer_list<std::string_view> parts) {
#ifdef _WIN32
  return JoinWindows(parts);
#else
  return JoinPosix(parts);
#endif
}

}  // namespace platform
