// Windows has no such option; the file answers' headers go out as they are written.
#include "platform/socket_cork.h"

namespace platform {

void HoldPartialSegments(intptr_t, bool) {}

}  // namespace platform
