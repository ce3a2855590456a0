// The autostart entry takes the home folder and the program's path from outside (HOME, the
// path the program runs from), which may be any bytes but NUL. Input: the home, a NUL, then the
// program's path (without a NUL, the program is the home followed by the input). Besides
// crashes, this checks what the login relies on: an entry, when there is one, is UTF-8 text
// without control characters but its line ends, and what a launcher reads from its Exec value
// (tests/fixtures/desktop_exec.h) starts that very program with --serve: directly, or through
// /bin/sh from "$HOME" when the home is what cannot be written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop/xdg_install.h"
#include "fixtures/desktop_exec.h"
#include "platform/utf8.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool entryText(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const auto c = platform::DecodeUtf8At(text, at);
    if (!c.valid || (c.code < 0x20 && c.code != '\n') || c.code == 0x7f) return false;
    at += c.length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string home(input.substr(0, split));
  const std::string program = split == std::string_view::npos
                                  ? home + "/.local/bin/morvanta-helper"
                                  : std::string(input.substr(split + 1));
  if (program.find('\0') != std::string::npos) return 0;
  const auto entry = desktop::AutostartEntry(program, home);
  if (!entry) return 0;
  check(entryText(*entry));
  const auto value = fixtures::EntryValueOf(*entry, "Exec");
  check(value.has_value());
  const auto words = fixtures::ExecWordsOf(*value);
  check(words.has_value());
  if (words->size() == 2) {
    check((*words)[0] == program && (*words)[1] == "--serve");
    return 0;
  }
  // exec "$HOME"<the rest, one shell word> --serve
  check(words->size() == 3 && (*words)[0] == "/bin/sh" && (*words)[1] == "-c");
  const std::string_view script = (*words)[2];
  constexpr std::string_view head = "exec \"$HOME\"", tail = " --serve";
  check(script.starts_with(head) && script.ends_with(tail));
  const auto rest =
      fixtures::ShellWordOf(script.substr(head.size(), script.size() - head.size() - tail.size()));
  check(rest.has_value() && home + *rest == program);
  return 0;
}
