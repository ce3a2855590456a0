// File questions on both builds; links and special files, which the two systems make
// differently, are in files_posix_test.cpp.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"

namespace platform {
namespace {

TEST(FilesTest, StatusOfFileFolderAndMissing) {
  fixtures::TempFolder folder;
  std::string file = folder.write("a.ttf", fixtures::Text("x"));
  std::string missing = folder.path() + "/absent";
  struct Case {
    std::string path;
    std::optional<FileType> status;
  } cases[] = {
      {file, FileType::Regular},
      {folder.path(), FileType::Directory},
      {missing, std::nullopt},
      {missing + "/below", std::nullopt},
  };
  // No path here is a link, so the following and the non-following query must agree on each one.
  for (const auto& c : cases) {
    EXPECT_EQ(StatusOf(c.path), c.status) << c.path;
    EXPECT_EQ(LinkStatusOf(c.path), c.status) << c.path;
    EXPECT_EQ(Exists(c.path), c.status.has_value()) << c.path;
  }
}

TEST(FilesTest, ListFolderSortsByUtf8BytesAndGivesOwnTypes) {
  fixtures::TempFolder folder;
  // The systems list these in other orders: case-insensitive on Windows, hash order on ext4.
  for (const char* name : {"b.ttf", "\xC3\xA9.ttf", "Z.ttf", "a.ttf", "_.ttf"})
    folder.write(name, fixtures::Text("x"));
  // A folder among the files shows that entries are sorted by name alone, with no grouping by
  // type.
  std::filesystem::create_directory(fixtures::PathOf(folder.path()) / "sub");
  auto entries = ListFolder(folder.path());
  ASSERT_TRUE(entries.has_value());
  std::vector<std::pair<std::string, FileType>> got;
  for (const auto& e : *entries) got.emplace_back(e.name, e.type);
  // The first bytes rise: Z 0x5A, _ 0x5F, a 0x61, b 0x62, s 0x73 and 0xC3 for the accented letter.
  // Compared as signed chars, 0xC3 would be negative and come first; ignoring case would move Z to
  // the end.
  std::vector<std::pair<std::string, FileType>> want = {
      {"Z.ttf", FileType::Regular}, {"_.ttf", FileType::Regular},
      {"a.ttf", FileType::Regular}, {"b.ttf", FileType::Regular},
      {"sub", FileType::Directory}, {"\xC3\xA9.ttf", FileType::Regular}};
  EXPECT_EQ(got, want);
}

TEST(FilesTest, ListFolderFailsOnMissingFolderAndOnFile) {
  fixtures::TempFolder folder;
  std::string file = folder.write("a.ttf", fixtures::Text("x"));
  EXPECT_FALSE(ListFolder(folder.path() + "/absent").has_value());
  // A path that exists but is not a folder gives none, not an empty list.
  EXPECT_FALSE(ListFolder(file).has_value());
  // The trailing slash must not change the answer. The folder holds a.ttf, so a size of 1 also
  // shows that "." and ".." are left out.
  auto empty = ListFolder(folder.path() + "/");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 1u);
}

TEST(FilesTest, RealPathResolvesDotDotToTheSameFolder) {
  fixtures::TempFolder folder;
  std::filesystem::create_directory(fixtures::PathOf(folder.path()) / "sub");
  auto direct = RealPath(folder.path());
  // The subfolder has to exist, since POSIX realpath looks up each part before it steps back over
  // "..".
  auto roundabout = RealPath(folder.path() + "/sub/..");
  ASSERT_TRUE(direct.has_value());
  ASSERT_TRUE(roundabout.has_value());
  // The two answers are compared with each other and not with folder.path(), which may itself lead
  // through a link.
  EXPECT_EQ(*direct, *roundabout);
  EXPECT_TRUE(fixtures::PathOf(*direct).is_absolute()) << *direct;
  // The resolved path must also work as input to the other queries.
  EXPECT_EQ(StatusOf(*direct), FileType::Directory);
  EXPECT_FALSE(RealPath(folder.path() + "/absent").has_value());
}

}  // namespace
}  // namespace platform
