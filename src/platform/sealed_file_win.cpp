// Windows answers shared bytes from memory: TransmitFile would need a file on disk, and a plain
// write of the list is cheap enough there.
#include "platform/sealed_file.h"

namespace platform {

std::unique_ptr<const ReadOnlyFile> SealedFileOf(std::string_view) {
  return nullptr;
}

}  // namespace platform
