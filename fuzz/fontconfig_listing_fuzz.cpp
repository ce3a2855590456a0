// The fontconfig listing's child writes its files NUL-separated to a pipe the program reads, up
// to 64 MiB. Besides crashes, this checks what the catalogue relies on: every file is non-empty
// and holds no NUL, and the files joined by NULs give back the input without its empty names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/fontconfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto files = platform::FilesOfListing(input);
  std::string joined, expected;
  for (const auto& file : files) {
    if (file.empty() || file.find('\0') != std::string::npos) std::abort();
    if (!joined.empty()) joined += '\0';
    joined += file;
  }
  // The input with its runs of NULs made single and the NULs at either end dropped.
  for (char c : input) {
    if (c == '\0' && (expected.empty() || expected.back() == '\0')) continue;
    expected += c;
  }
  if (!expected.empty() && expected.back() == '\0') expected.pop_back();
  if (joined != expected) std::abort();
  return 0;
}
