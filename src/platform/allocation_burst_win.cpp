// The Windows heap grows by itself in large steps: nothing to change.
#include "platform/allocation_burst.h"

namespace platform {

AllocationBurst::AllocationBurst() = default;
AllocationBurst::~AllocationBurst() = default;

}  // namespace platform
