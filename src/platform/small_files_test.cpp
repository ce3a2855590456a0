/*
 * Runs the small file functions against real files in a temporary folder of each test's own: a
 * round trip, the size limit and a path that cannot be created.
 */
#include "platform/small_files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"
#include "platform/paths.h"

namespace platform {
namespace {

TEST(SmallFiles, WriteReplacesReadGivesItBackRemoveDeletes) {
  fixtures::TempFolder folder;
  const std::string path = JoinPath({folder.path(), "helper.pid"});
  EXPECT_FALSE(ReadSmallFile(path));
  ASSERT_TRUE(WritePrivateFile(path, "123456789"));
  ASSERT_TRUE(WritePrivateFile(path, "42"));  // emptied first, not overwritten in place
  EXPECT_EQ(ReadSmallFile(path), "42");
#ifndef _WIN32
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
  EXPECT_TRUE(RemoveFile(path));
  // The file is gone by now, and a missing file counts as not deleted.
  EXPECT_FALSE(RemoveFile(path));
  EXPECT_FALSE(ReadSmallFile(path));
}

TEST(SmallFiles, ReadRefusesAFileOverTheLimit) {
  fixtures::TempFolder folder;
  const std::string path = JoinPath({folder.path(), "big"});
  fixtures::WriteFile(path, std::string(5000, 'x'));
  EXPECT_FALSE(ReadSmallFile(path, 4096));
  // The limit is inclusive: 5000 bytes pass a limit of 5000.
  EXPECT_EQ(ReadSmallFile(path, 5000)->size(), 5000u);
}

TEST(SmallFiles, WriteIntoAMissingFolderFails) {
  fixtures::TempFolder folder;
  // Writing creates the file but not the folders above it, and "no" does not exist.
  EXPECT_FALSE(WritePrivateFile(JoinPath({folder.path(), "no", "such"}), "1"));
}

}  // namespace
}  // namespace platform
