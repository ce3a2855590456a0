// Windows has no fontconfig: its candidates come from the font folders and the registry, so a
// listing begun early has nothing to begin.
#include "platform/fontconfig.h"

namespace platform {

void BeginFontconfigListing() {}

}  // namespace platform
