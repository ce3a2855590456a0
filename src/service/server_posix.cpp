// The open-file limit on Linux: every idle browser connection holds a descriptor, and a soft
// limit of 1024 is easily reached, while the hard limit is usually far higher. Each I/O thread
// waits on an epoll set of its own, so its connections' completions run where they arrive.
#include <sys/resource.h>

#include "service/server.h"

namespace service {

bool IoContextPerThread() {
  return true;
}

size_t RegistrationsToReserve(size_t connections) {
  return connections;
}

uint64_t RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return static_cast<uint64_t>(limit.rlim_cur);
}

}  // namespace service
