// Path cleaning and joining take outside text (registry values, environment variables), and the
// command-line parser takes whatever a launcher passes. Inputs are NUL-separated parts. Besides
// crashes, this checks what the rest of the program relies on: a cleaned path cleans to itself,
// and cleaning a Windows path keeps whether it has a volume.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "platform/paths.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool hasVolume(const std::string& cleaned) {
  // A volume shows in a clean Windows path as "X:" or a leading "\\".
  const bool drive =
      cleaned.size() >= 2 && cleaned[1] == ':' &&
      ((cleaned[0] >= 'a' && cleaned[0] <= 'z') || (cleaned[0] >= 'A' && cleaned[0] <= 'Z'));
  return drive || cleaned.starts_with("\\\\") || cleaned.starts_with("\\??\\");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= input.size(); ++i) {
    if (i == input.size() || input[i] == '\0') {
      parts.emplace_back(input.substr(start, i - start));
      start = i + 1;
    }
  }

  for (const auto& part : parts) {
    const std::string windows = platform::CleanWindows(part);
    check(platform::CleanWindows(windows) == windows);
    check(!windows.empty());
    const std::string posix = platform::CleanPosix(part);
    check(platform::CleanPosix(posix) == posix);
    check(posix.find("//") == std::string::npos);
    // A plain path never gains a volume by being cleaned.
    const bool plain = !(part.size() >= 2 && part[1] == ':') &&
                       !(part.size() >= 2 && (part[0] == '\\' || part[0] == '/') &&
                         (part[1] == '\\' || part[1] == '/' || part[1] == '?'));
    if (plain) check(!hasVolume(windows));
  }
  if (parts.size() >= 3) {
    const std::string joined = platform::JoinWindows({parts[0], parts[1], parts[2]});
    // No non-empty part joins to "", which is not a path and so not cleaned.
    check(joined.empty() || platform::CleanWindows(joined) == joined);
    const std::string posix = platform::JoinPosix({parts[0], parts[1], parts[2]});
    check(posix.empty() || platform::CleanPosix(posix) == posix);
  }

  for (const catalogue::OS os : {catalogue::OS::Linux, catalogue::OS::Windows}) {
    auto parsed = app::ParseCommandLine(parts, os);
    if (!parsed) check(parsed.error().status == 0 || parsed.error().status == 2);
  }
  return 0;
}
