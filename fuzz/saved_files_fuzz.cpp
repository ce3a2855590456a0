// What the program reads back from the files it saved, and writes into a file the desktop reads:
// the pid file's text (any bytes a file of at most 4096 bytes may hold, as ReadPid reads it) and
// the Exec value of the autostart entry for a program path. Besides crashes this checks that an
// id read back is one a process can have and reads back the same from its own digits, and that a
// desktop reading the Exec argument the way the Desktop Entry rules say (string escapes first, then
// the quoting, then "%%": fixtures::ExecWordsOf, the launcher's reading the desktop tests use)
// gets the path back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/pid_file.h"
#include "desktop/xdg_install.h"
#include "fixtures/desktop_exec.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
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
    // Read back as a launcher reads an Exec value, it is that one argument again.
    check(fixtures::ExecWordsOf(value) == std::vector<std::string>{std::string(input)});
  }
  return 0;
}
