// The walk through links and special files, as POSIX makes them.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalogue/walk.h"
#include "fixtures/sfnt_builder.h"

namespace catalogue {
namespace {

TEST(WalkPosixTest, FollowsLinksReadsEachFolderOnceAndPassesOverTheRest) {
  fixtures::TempFolder temp;
  std::string r = temp.path() + "/r", outside = temp.path() + "/outside";
  std::filesystem::create_directories(r);
  std::filesystem::create_directories(outside + "/deeper");
  std::ofstream(r + "/a.ttf") << "x";
  std::ofstream(outside + "/o.ttf") << "x";
  std::ofstream(outside + "/deeper/d.ttf") << "x";
  ASSERT_EQ(symlink(r.c_str(), (r + "/loop").c_str()), 0);                      // back to itself
  ASSERT_EQ(symlink((outside + "/o.ttf").c_str(), (r + "/b.ttf").c_str()), 0);  // to a file
  ASSERT_EQ(symlink(outside.c_str(), (r + "/out").c_str()), 0);                 // to a folder
  ASSERT_EQ(symlink((r + "/absent").c_str(), (r + "/dangling").c_str()), 0);
  ASSERT_EQ(mkfifo((r + "/pipe").c_str(), 0600), 0);

  std::vector<std::string> want = {r + "/a.ttf", r + "/b.ttf", r + "/out/o.ttf",
                                   r + "/out/deeper/d.ttf"};
  EXPECT_EQ(Walk({r}, 8, 1000), want);
  // The folder behind the link is read once, under the path by which it was reached first.
  EXPECT_EQ(Walk({r, outside}, 8, 1000),
            (std::vector<std::string>{outside + "/o.ttf", outside + "/deeper/d.ttf", r + "/a.ttf",
                                      r + "/b.ttf"}));
}

}  // namespace
}  // namespace catalogue
