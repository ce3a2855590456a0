#include "app/site_lists.h"

#include "catalogue/os_lists.h"
#include "platform/http_client.h"

namespace app {
namespace {

constexpr size_t kBodyLimit = 4 * 1024 * 1024;
constexpr std::chrono::seconds kTimeout{10};

}  // namespace

std::optional<catalogue::OSLists> siteLists(const std::string& origin,
                                            std::chrono::milliseconds timeout) {
  auto answer = platform::HttpGet(origin + "/os-fonts.json", timeout, kBodyLimit);
  // A body cut at the limit is unreadable, whatever its first bytes hold.
  if (!answer || answer->Status != 200 || answer->Cut) return std::nullopt;
  return catalogue::ReadOSLists(answer->Body);
}

std::optional<catalogue::OSLists> siteLists(const std::string& origin) {
  return siteLists(origin, kTimeout);
}

}  // namespace app
