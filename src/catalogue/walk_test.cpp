// The walk's order and bounds over temporary trees; links and pipes are in walk_posix_test.cpp.
#include "catalogue/walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"
#include "platform/paths.h"

namespace catalogue {
namespace {

// A tree below a temporary folder: names ending in "/" are folders, the rest files.
class Tree {
 public:
  explicit Tree(std::initializer_list<std::string> entries) {
    for (const auto& entry : entries) {
      auto p = fixtures::PathOf(root_.path()) / fixtures::PathOf(entry);
      if (entry.ends_with('/')) {
        std::filesystem::create_directories(p);
      } else {
        // A file's folders need no entry of their own: "r1/y/z/3.ttf" makes r1, y and z first, and
        // folders already there are no error. Only an empty folder has to be listed, with its "/".
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "x";
      }
    }
  }
  // The path the walk gives for a file reached along names from the root.
  std::string at(std::initializer_list<std::string_view> names) const {
    // Joined one name at a time with JoinPath, just as Walk joins an entry to its folder, so the
    // expected strings match with the separators of either system.
    std::string path = root_.path();
    for (auto name : names) path = platform::JoinPath({path, name});
    return path;
  }

 private:
  fixtures::TempFolder root_;
};

// Walk takes folders from the back of a stack, which turns the order in which they were pushed
// around: r2 before r1, n before m. Because y's subfolder z is pushed on top of x, the whole of y
// is finished before x begins. "B.ttf" precedes "c.ttf" since capitals have the lower byte values.
TEST(WalkTest, LastRootFirstFilesBeforeSubfoldersSubfoldersInReverse) {
  Tree tree({"r1/b.ttf", "r1/a.ttf", "r1/x/1.ttf", "r1/y/2.ttf", "r1/y/z/3.ttf", "r2/c.ttf",
             "r2/m/4.ttf", "r2/n/5.ttf", "r2/B.ttf"});
  std::vector<std::string> want = {
      tree.at({"r2", "B.ttf"}),      tree.at({"r2", "c.ttf"}),
      tree.at({"r2", "n", "5.ttf"}), tree.at({"r2", "m", "4.ttf"}),
      tree.at({"r1", "a.ttf"}),      tree.at({"r1", "b.ttf"}),
      tree.at({"r1", "y", "2.ttf"}), tree.at({"r1", "y", "z", "3.ttf"}),
      tree.at({"r1", "x", "1.ttf"}),
  };
  EXPECT_EQ(Walk({tree.at({"r1"}), tree.at({"r2"})}, 8, 1000), want);
}

// The root counts as level 0 and a subfolder is entered while its parent's level is below
// maxDepth. Folder 8 is entered from level 7, folder 9 is refused at level 8, which leaves f0 to
// f8: nine files. With maxDepth 0 only the root's own files remain.
TEST(WalkTest, ReadsEightLevelsBelowARoot) {
  Tree tree({"r/f0", "r/1/f1", "r/1/2/f2", "r/1/2/3/f3", "r/1/2/3/4/f4", "r/1/2/3/4/5/f5",
             "r/1/2/3/4/5/6/f6", "r/1/2/3/4/5/6/7/f7", "r/1/2/3/4/5/6/7/8/f8",
             "r/1/2/3/4/5/6/7/8/9/f9"});
  auto files = Walk({tree.at({"r"})}, 8, 1000);
  ASSERT_EQ(files.size(), 9u);
  EXPECT_EQ(files.back(), tree.at({"r", "1", "2", "3", "4", "5", "6", "7", "8", "f8"}));
  EXPECT_EQ(Walk({tree.at({"r"})}, 0, 1000), std::vector<std::string>{tree.at({"r", "f0"})});
}

TEST(WalkTest, LimitIsTestedBeforeEachFolder) {
  Tree tree({"r/a", "r/b", "r/c", "r/sub/d"});
  std::vector<std::string> top = {tree.at({"r", "a"}), tree.at({"r", "b"}), tree.at({"r", "c"})};
  std::vector<std::string> all = top;
  all.push_back(tree.at({"r", "sub", "d"}));
  struct Case {
    size_t limit;
    // Limit 1 still gives all three files of r, because the count was 0 when r was begun. At 3 the
    // count has reached the limit before sub; at 4 it has not, so d is added.
    std::vector<std::string> want;
  } cases[] = {{0, {}}, {1, top}, {3, top}, {4, all}};
  for (const auto& c : cases) EXPECT_EQ(Walk({tree.at({"r"})}, 8, c.limit), c.want) << c.limit;
}

TEST(WalkTest, PassesOverRootsThatAreNotFoldersAndReadsARepeatedRootOnce) {
  Tree tree({"r/a", "file"});
  std::vector<std::string> roots = {tree.at({"missing"}), tree.at({"file"}), tree.at({"r"}),
                                    tree.at({"r"})};
  EXPECT_EQ(Walk(roots, 8, 1000), std::vector<std::string>{tree.at({"r", "a"})});
  EXPECT_TRUE(Walk({}, 8, 1000).empty());
}

// The filter is asked while the parent is being listed, hence depth 0 for r/keep and r/skip, and
// both are asked before keep is read. A refused folder is never pushed, so b is not found.
TEST(WalkTest, FilterDecidesWhichSubfoldersAreEntered) {
  Tree tree({"r/a", "r/skip/b", "r/keep/c", "r/keep/skip/d"});
  std::vector<std::pair<std::string, int>> asked;
  auto files = Walk({tree.at({"r"})}, 8, 1000, [&](const std::string& folder, int depth) {
    asked.emplace_back(folder, depth);
    return !folder.ends_with("skip");
  });
  EXPECT_EQ(files, (std::vector<std::string>{tree.at({"r", "a"}), tree.at({"r", "keep", "c"})}));
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, int>>{{tree.at({"r", "keep"}), 0},
                                                             {tree.at({"r", "skip"}), 0},
                                                             {tree.at({"r", "keep", "skip"}), 1}}));
}

}  // namespace
}  // namespace catalogue
