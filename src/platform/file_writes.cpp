// The parts of NewFile that are the same on both systems: moving the open file between owners
// and closing it when the owner goes. Creating, writing and closing are in the _posix / _win files.
#include "platform/file_writes.h"

#include <utility>

namespace platform {

NewFile::NewFile(NewFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

NewFile::~NewFile() {
  (void)close();
}

}  // namespace platform
