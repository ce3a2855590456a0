#include "platform/data_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"
#include "platform/file_writes.h"
#include "platform/paths.h"

namespace platform {
namespace {

TEST(MakeFolders, MakesEveryMissingParent) {
  fixtures::TempFolder root;
  const std::string deep = JoinPath({root.path(), "Zoë", "AppData", "Local", "Morvanta Helper"});
  ASSERT_TRUE(MakeFolders(deep)) << deep;
  EXPECT_TRUE(std::filesystem::is_directory(fixtures::PathOf(deep)));
  // Making it again, or with a trailing separator, is no error.
  EXPECT_TRUE(MakeFolders(deep));
  EXPECT_TRUE(MakeFolders(deep + "/"));
}

TEST(MakeFolders, RefusesAFileInTheWay) {
  fixtures::TempFolder root;
  const std::string file = root.write("taken", fixtures::Text("x"));
  EXPECT_FALSE(MakeFolders(file));
  auto below = MakeFolders(JoinPath({file, "below"}));
  ASSERT_FALSE(below);
  EXPECT_NE(below.error().find("taken"), std::string::npos) << below.error();
}

TEST(FileSize, GivesTheSizeOrNone) {
  fixtures::TempFolder root;
  EXPECT_EQ(FileSize(JoinPath({root.path(), "missing"})), std::nullopt);
  EXPECT_EQ(FileSize(root.write("empty", {})), 0u);
  EXPECT_EQ(FileSize(root.write("five é", fixtures::Text("12345"))), 5u);
}

TEST(Truncate, EmptiesAnExistingFileOnly) {
  fixtures::TempFolder root;
  const std::string path = root.write("log", fixtures::Text("old lines\n"));
  ASSERT_TRUE(Truncate(path));
  EXPECT_EQ(FileSize(path), 0u);
  const std::string missing = JoinPath({root.path(), "missing"});
  EXPECT_FALSE(Truncate(missing));
  EXPECT_FALSE(std::filesystem::exists(fixtures::PathOf(missing)));  // never made by emptying
}

TEST(AppendFile, CreatesOrAppendsAndClosesWhenItGoes) {
  fixtures::TempFolder root;
  const std::string fresh = JoinPath({root.path(), "fresh.log"});
  {
    auto file = AppendFile::Open(fresh);
    ASSERT_TRUE(file) << file.error();
    EXPECT_TRUE(file->Write("one\n"));
    AppendFile moved = std::move(*file);  // the handle travels; the old object writes nothing
    EXPECT_FALSE(file->Write("lost\n"));
    EXPECT_TRUE(moved.Write("two\n"));
  }
  EXPECT_EQ(fixtures::ContentsOf(fresh), "one\ntwo\n");

  // Two handles on one file both write at its end, never over each other.
  auto first = AppendFile::Open(fresh);
  auto second = AppendFile::Open(fresh);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->Write("three\n"));
  EXPECT_TRUE(second->Write("four\n"));
  EXPECT_TRUE(first->Write("five\n"));
  EXPECT_EQ(fixtures::ContentsOf(fresh), "one\ntwo\nthree\nfour\nfive\n");
}

TEST(AppendFile, FailsWhenTheFolderIsMissing) {
  fixtures::TempFolder root;
  auto file = AppendFile::Open(JoinPath({root.path(), "no such folder", "x.log"}));
  ASSERT_FALSE(file);
  EXPECT_NE(file.error().find("no such folder"), std::string::npos) << file.error();
}

// What the logger asks of its open file: how large it is, whether the path still names it, and
// moving it aside over an older one, even while a handle (another process's) is open on it;
// then whether it was deleted while open.
TEST(AppendFile, KnowsItsSizeAndWhetherThePathStillNamesIt) {
  fixtures::TempFolder root;
  const std::string path = JoinPath({root.path(), "helper.log"});
  const std::string older = root.write("helper.log.1", fixtures::Text("older\n"));
  auto file = AppendFile::Open(path);
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(file->StatusNow());
  EXPECT_EQ(file->StatusNow()->Size, 0u);
  ASSERT_TRUE(file->Write("12345\n"));
  EXPECT_EQ(file->StatusNow()->Size, 6u);
  EXPECT_FALSE(file->StatusNow()->Deleted);
  EXPECT_TRUE(file->IsAt(path));
  EXPECT_FALSE(file->IsAt(older));
  EXPECT_FALSE(file->IsAt(JoinPath({root.path(), "missing"})));

  auto moved = RenameOver(path, older);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_FALSE(file->IsAt(path));
  EXPECT_TRUE(file->IsAt(older));
  ASSERT_TRUE(file->Write("7\n"));  // the handle follows the file to its new name
  EXPECT_EQ(fixtures::ContentsOf(older), "12345\n7\n");
  EXPECT_FALSE(std::filesystem::exists(fixtures::PathOf(path)));
  EXPECT_FALSE(file->StatusNow()->Deleted) << "moved, not deleted";

  auto missing = RenameOver(path, older);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("helper.log"), std::string::npos) << missing.error();
  EXPECT_EQ(fixtures::ContentsOf(older), "12345\n7\n");

  // Standard error is not a file of ours: no size, at no path.
  const AppendFile standardError = AppendFile::StandardError();
  EXPECT_FALSE(standardError.StatusNow());
  EXPECT_FALSE(standardError.IsAt(older));

  std::filesystem::remove(fixtures::PathOf(older));
  ASSERT_TRUE(file->StatusNow());
#ifndef _WIN32
  // Windows keeps the file, pending deletion, until its last handle closes; Wine does not even
  // say that it is pending.
  EXPECT_TRUE(file->StatusNow()->Deleted);
  EXPECT_FALSE(file->IsAt(older));
#endif
}

}  // namespace
}  // namespace platform
