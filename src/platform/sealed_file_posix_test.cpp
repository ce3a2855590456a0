// The sealed file holds the bytes it was given, and nothing can write, shrink or grow them, not
// even through a descriptor opened anew for writing.
#include "platform/sealed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

TEST(SealedFile, HoldsItsBytesAndCannotBeChanged) {
  for (const std::string& bytes : {std::string(), std::string("x"), std::string(300000, 'q')}) {
    SCOPED_TRACE(bytes.size());
    auto file = SealedFileOf(bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), std::ssize(bytes));
    std::vector<uint8_t> got(bytes.size());
    ASSERT_TRUE(file->readAt(0, got));
    EXPECT_TRUE(std::string(got.begin(), got.end()) == bytes);

    const std::string path = "/proc/self/fd/" + std::to_string(file->nativeHandle());
    const int writable = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    // The seal refuses a writable open, or at least every change through it.
    if (writable >= 0) {
      EXPECT_LT(::write(writable, "changed", 7), 0);
      EXPECT_LT(::pwrite(writable, "changed", 7, 0), 0);
      if (!bytes.empty()) EXPECT_NE(::ftruncate(writable, 0), 0);
      EXPECT_NE(::ftruncate(writable, static_cast<off_t>(bytes.size()) + 4096), 0);
      ::close(writable);
    }
    const auto after = file->stampNow();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size, std::ssize(bytes));
    std::vector<uint8_t> still(bytes.size());
    ASSERT_TRUE(file->readAt(0, still));
    EXPECT_TRUE(still == got);
  }
}

}  // namespace
}  // namespace platform
