// Permission bits: the data folder and the log are the user's alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures/sfnt_builder.h"
#include "platform/data_files.h"
#include "platform/paths.h"

namespace platform {
namespace {

// Makes two nested folders and a file, then reads their modes back; modeOf masks with 07777 to
// drop the file-type bits.
mode_t modeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(DataFilesPosix, FoldersAre0700AndFiles0600) {
  fixtures::TempFolder root;
  // Under umask 022 a request for 0777 or 0666 would give 0755 or 0644 and fail the checks below.
  const mode_t saved = ::umask(022);
  const std::string parent = JoinPath({root.path(), "a"});
  const std::string folder = JoinPath({parent, "b"});
  ASSERT_TRUE(MakeFolders(folder));
  const std::string log = JoinPath({folder, "helper.log"});
  ASSERT_TRUE(AppendFile::Open(log));
  ::umask(saved);
  EXPECT_EQ(modeOf(parent), 0700u);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(log), 0600u);
}

}  // namespace
}  // namespace platform
