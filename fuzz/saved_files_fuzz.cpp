// What the program reads back from the files it saved, and writes into a file the desktop reads:
// the pid file's text (any bytes a file of at most 4096 bytes may hold, as ReadPid reads it) and
// the Exec value of the autostart entry for a program path. Besides crashes this checks that an
// id read back is one a process can have and reads back the same from its own digits, and that a
// desktop reading the Exec argument the way the Desktop Entry rules say (string escapes first, then
// the quoting, then "%%") gets the path back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/pid_file.h"
#include "desktop/xdg_install.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The argument a desktop reads from one Exec argument value; none when it is malformed.
std::optional<std::string> readExecArgument(std::string_view value) {
  std::string unescaped;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      unescaped += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case '\\':
        unescaped += '\\';
        break;
      case 'n':
        unescaped += '\n';
        break;
      case 't':
        unescaped += '\t';
        break;
      case 'r':
        unescaped += '\r';
        break;
      case 's':
        unescaped += ' ';
        break;
      default:
        return std::nullopt;
    }
  }
  std::string argument;
  if (!unescaped.empty() && unescaped.front() == '"') {
    size_t i = 1;
    for (; i < unescaped.size() && unescaped[i] != '"'; ++i) {
      if (unescaped[i] == '\\') {
        if (++i == unescaped.size()) return std::nullopt;
        const char c = unescaped[i];
        if (c != '"' && c != '`' && c != '$' && c != '\\') return std::nullopt;
      }
      argument += unescaped[i];
    }
    if (i + 1 != unescaped.size()) return std::nullopt;  // the closing quote ends the argument
  } else {
    for (char c : unescaped)
      if (std::string_view(" \t\n\r\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos)
        return std::nullopt;  // a reserved character outside quotes
    argument = unescaped;
  }
  std::string out;
  for (size_t i = 0; i < argument.size(); ++i) {
    if (argument[i] == '%') {
      if (i + 1 == argument.size() || argument[i + 1] != '%') return std::nullopt;  // a field code
      ++i;
    }
    out += argument[i];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto id = catalogue::ParsePid(input)) {
    check(*id != 0);
    check(catalogue::ParsePid(std::to_string(*id)) == id);
  }
  // A path never holds a NUL byte, and a desktop entry cannot.
  if (input.find('\0') == std::string_view::npos) {
    const std::string value = desktop::ExecArgument(input);
    check(value.find('\n') == std::string::npos && value.find('\t') == std::string::npos);
    check(readExecArgument(value) == std::string(input));
  }
  return 0;
}
