// Windows implementation: wmain's wide argv, the wide environment block and GetLocalTime,
// converted to UTF-8 here and nowhere else.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "platform/process_env.h"
#include "platform/text.h"

namespace platform {
namespace {

// The environment block, freed on every way out.
struct EnvironmentBlock {
  wchar_t* block = GetEnvironmentStringsW();
  ~EnvironmentBlock() {
    if (block) FreeEnvironmentStringsW(block);
  }
};

}  // namespace

std::vector<std::string> ArgumentsOf(int argc, ArgumentChar** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Narrow(argv[i]));
  return arguments;
}

std::vector<std::string> EnvironmentEntries() {
  std::vector<std::string> entries;
  EnvironmentBlock environment;
  if (!environment.block) return entries;
  // The block is a run of NUL-terminated entries ended by an empty one.
  for (const wchar_t* entry = environment.block; *entry; entry += std::wcslen(entry) + 1)
    entries.push_back(Narrow(entry));
  return entries;
}

std::string HomeFolder() {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    DWORD n =
        GetEnvironmentVariableW(L"USERPROFILE", value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return {};  // unset, or set to nothing
    if (n < value.size()) {
      value.resize(n);
      return Narrow(value);
    }
    value.resize(n);  // n is the size needed, terminator included
  }
}

void UseBinaryStandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

LocalTime LocalTimeNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

std::string_view BuiltFor() {
  return "windows";
}

bool StandardErrorIsTerminal() {
  // A windowed program has no console; a console that runs it hands over a handle of its own.
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return error != nullptr && error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode) != 0;
}

}  // namespace platform
