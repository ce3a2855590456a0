// Opening and positioned reads, on both builds; the special files each system has are tested in
// read_only_file_posix_test.cpp and read_only_file_win_test.cpp.
#include "platform/read_only_file.h"

#include <gtest/gtest.h>

#include "fixtures/sfnt_builder.h"

namespace platform {
namespace {

TEST(ReadOnlyFileTest, ReadsAtAnyOffsetWithoutSharedPosition) {
  fixtures::TempFile file(fixtures::Text("0123456789"));
  auto opened = ReadOnlyFile::Open(file.path());
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const ReadOnlyFile& f = **opened;
  EXPECT_EQ(f.size(), 10);
  std::vector<uint8_t> buf(3);
  ASSERT_TRUE(f.readAt(7, buf));
  EXPECT_EQ(buf, fixtures::Text("789"));
  ASSERT_TRUE(f.readAt(0, buf));
  EXPECT_EQ(buf, fixtures::Text("012"));
  // Past the end the system gives fewer bytes; that is an error, never a short buffer.
  EXPECT_FALSE(f.readAt(8, buf));
}

TEST(ReadOnlyFileTest, FolderIsNotRegularAndMissingFileIsAnOpenError) {
  fixtures::TempFolder folder;
  auto dir = ReadOnlyFile::Open(folder.path());
  ASSERT_FALSE(dir.has_value());
  EXPECT_TRUE(dir.error().notRegular);

  auto missing = ReadOnlyFile::Open(folder.path() + "/absent.ttf");
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().notRegular);
  EXPECT_FALSE(missing.error().message.empty());
}

TEST(ReadOnlyFileTest, OpensNonAsciiPaths) {
  fixtures::TempFile file(fixtures::Text("abc"), "Schrift \xC3\xA9\xE6\x97\xA5.ttf");
  auto opened = ReadOnlyFile::Open(file.path());
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ((*opened)->size(), 3);
}

}  // namespace
}  // namespace platform
