// The framing of the fontconfig listing child's output, kept apart from the calls so that it is
// tested in every build.
#include "platform/fontconfig.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<bool> inThisProcess{false};
std::atomic<bool> nextInThisProcess{false};

}  // namespace

void ListFontconfigInThisProcess() {
  inThisProcess = true;
}

bool ListsFontconfigInThisProcess() {
  return inThisProcess;
}

void ListNextFontconfigInThisProcess() {
  nextInThisProcess = true;
}

bool TakeFontconfigInThisProcess() {
  // The mark is taken even when every call runs here anyway, so it never outlives the call.
  const bool next = nextInThisProcess.exchange(false);
  return next || inThisProcess;
}

std::vector<std::string> FilesOfListing(std::string_view output) {
  std::vector<std::string> files;
  while (!output.empty()) {
    const size_t end = output.find('\0');
    const std::string_view file = output.substr(0, end);
    if (!file.empty()) files.emplace_back(file);
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return files;
}

}  // namespace platform
