// POSIX: the real user id, and the stamp of /proc/self/exe's target.
#include <unistd.h>

#include <optional>

#include "platform/read_only_file.h"
#include "platform/this_program.h"

namespace platform {

std::string CurrentUserIdentity() {
  return "uid:" + std::to_string(::getuid());
}

std::string ExecutableStamp() {
  // StampOf follows the link to the executable itself.
  const std::optional<FileStamp> stamp = StampOf("/proc/self/exe");
  if (!stamp) return {};
  return std::to_string(stamp->size) + ":" + std::to_string(stamp->modified) + ":" +
         std::to_string(stamp->file) + ":" + std::to_string(stamp->volume);
}

}  // namespace platform
