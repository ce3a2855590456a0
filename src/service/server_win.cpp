// Windows has no per-process limit of sockets to raise. Its I/O threads all wait on the
// listener's completion port, which hands each completion to one waiting thread by itself.
#include "service/server.h"

namespace service {

bool IoContextPerThread() {
  return false;
}

size_t RegistrationsToReserve(size_t) {
  return 0;
}

uint64_t RaiseOpenFileLimit() {
  return 0;
}

}  // namespace service
