// Windows has no per-process limit of sockets to raise.
#include "service/server.h"

namespace service {

uint64_t RaiseOpenFileLimit() {
  return 0;
}

}  // namespace service
