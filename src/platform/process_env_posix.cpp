// POSIX implementation: arguments and environment are taken as the bytes they are (UTF-8 on any
// desktop this runs on); the home folder is $HOME.
#include <cstdlib>
#include <ctime>

#include <unistd.h>

#include "platform/process_env.h"

extern char** environ;

namespace platform {

std::vector<std::string> ArgumentsOf(int argc, ArgumentChar** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::vector<std::string> EnvironmentEntries() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

void UseBinaryStandardStreams() {}  // POSIX streams never translate line breaks

LocalTime LocalTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::string_view BuiltFor() {
#if defined(__APPLE__)
  return "darwin";
#else
  return "linux";
#endif
}

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace platform
