// Windows processes: the current process id.
#include <windows.h>

#include "platform/process.h"

namespace platform {

uint64_t CurrentProcessID() {
  return GetCurrentProcessId();
}

}  // namespace platform
