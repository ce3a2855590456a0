#include "app/wait_for_helper.h"

#include "app/app.h"

namespace app {

bool SameProgram(const service::Hello& hello) {
  return hello.Kind == service::kAppKind && hello.Version == version;
}

bool WaitForHelper(const std::vector<uint16_t>& ports, std::chrono::milliseconds limit,
                   const WaitSeams& seams) {
  const auto deadline = seams.now() + limit;
  while (seams.now() < deadline) {
    const auto hello = seams.running(ports, std::chrono::milliseconds(1500));
    // Another kind of helper answers the pages too; an older app is what set-up replaces.
    if (hello && (hello->Kind != service::kAppKind || hello->Version == version)) return true;
    seams.sleep(std::chrono::milliseconds(300));
  }
  return false;
}

}  // namespace app
