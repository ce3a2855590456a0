// Opening and positioned reads, on both builds; the special files each system has are tested in
// read_only_file_posix_test.cpp and read_only_file_win_test.cpp.
#include "platform/read_only_file.h"

#include <gtest/gtest.h>

#include <filesystem>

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

// A stamp is what the file cache trusts instead of reading a file again: the same file must give
// the same stamp whichever way it is asked (by path, by another spelling of its folder, from the
// open file), and another file or another state of it must give another.
TEST(FileStampTest, OneFileGivesOneStampByEveryRouteAndAnotherStateAnother) {
  fixtures::TempFolder folder;
  const std::string a = folder.write("a.ttf", fixtures::Text("abcd"));
  const std::string b = folder.write("b.ttf", fixtures::Text("abcd"));
  std::filesystem::create_directory(std::filesystem::path(folder.path()) / "sub");
  const std::optional<FileStamp> stamp = StampOf(a);
  ASSERT_TRUE(stamp.has_value());
  EXPECT_EQ(stamp->size, 4);

  auto opened = ReadOnlyFile::Open(a);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const ReadOnlyFile& file = **opened;
  EXPECT_EQ(file.stamp(), *stamp);
  EXPECT_EQ(file.stampNow(), stamp);
  for (const std::string& spelling : {folder.path() + "/sub/../a.ttf", folder.path() + "/./a.ttf"})
    EXPECT_EQ(StampOf(spelling), stamp) << spelling;

  // Another file of the same size in the same folder: the same volume, another file.
  const std::optional<FileStamp> other = StampOf(b);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->volume, stamp->volume);
  EXPECT_NE(other->file, stamp->file);

  // The same file written again in place: a new stamp, which the open file sees too.
  folder.write("a.ttf", fixtures::Text("abcdef"));
  const std::optional<FileStamp> written = StampOf(a);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->size, 6);
  EXPECT_EQ(written->file, stamp->file);
  EXPECT_NE(written, stamp);
  EXPECT_EQ(file.stampNow(), written);
  EXPECT_EQ(file.stamp(), *stamp);

  EXPECT_FALSE(StampOf(folder.path() + "/absent.ttf").has_value());
  EXPECT_FALSE(StampOf(folder.path() + "/absent/a.ttf").has_value());
}

}  // namespace
}  // namespace platform
