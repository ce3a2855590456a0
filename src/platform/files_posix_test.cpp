// Links, dangling links and pipes, as POSIX makes them.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/sfnt_builder.h"
#include "platform/files.h"

namespace platform {
namespace {

TEST(FilesPosixTest, LinksAreReportedOrFollowedAsAsked) {
  fixtures::TempFolder folder;
  std::string target = folder.write("target.ttf", fixtures::Text("x"));
  std::string base = folder.path() + "/";
  ASSERT_EQ(symlink(target.c_str(), (base + "file-link").c_str()), 0);
  // This link points back at the folder that holds it, so the same folder can be asked about
  // through two names.
  ASSERT_EQ(symlink(folder.path().c_str(), (base + "folder-link").c_str()), 0);
  // Nothing creates "absent", so following this link fails while the link itself can still be
  // queried.
  ASSERT_EQ(symlink((base + "absent").c_str(), (base + "dangling").c_str()), 0);
  // The pipe is only queried, never opened: opening it for reading would wait for a writer.
  ASSERT_EQ(mkfifo((base + "pipe").c_str(), 0600), 0);

  struct Case {
    std::string name;
    // The first value also gives the answer expected of Exists: only "dangling", with none, must
    // not exist.
    std::optional<FileType> followed, own;
  } cases[] = {
      {"file-link", FileType::Regular, FileType::Link},
      {"folder-link", FileType::Directory, FileType::Link},
      {"dangling", std::nullopt, FileType::Link},
      {"pipe", FileType::Other, FileType::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusOf(base + c.name), c.followed) << c.name;
    EXPECT_EQ(LinkStatusOf(base + c.name), c.own) << c.name;
    EXPECT_EQ(Exists(base + c.name), c.followed.has_value()) << c.name;
  }

  auto entries = ListFolder(folder.path());
  ASSERT_TRUE(entries.has_value());
  std::vector<std::pair<std::string, FileType>> got;
  for (const auto& e : *entries) got.emplace_back(e.name, e.type);
  // The order is by bytes: "file-link" comes before "folder-link" because i (0x69) is below o
  // (0x6F). The dangling link is listed like the others, since an entry's type is its own.
  std::vector<std::pair<std::string, FileType>> want = {{"dangling", FileType::Link},
                                                        {"file-link", FileType::Link},
                                                        {"folder-link", FileType::Link},
                                                        {"pipe", FileType::Other},
                                                        {"target.ttf", FileType::Regular}};
  EXPECT_EQ(got, want);

  // Both sides go through RealPath because the temporary folder's own path may contain a link.
  EXPECT_EQ(RealPath(base + "folder-link"), RealPath(folder.path()));
  EXPECT_EQ(RealPath(base + "file-link"), RealPath(target));
  EXPECT_FALSE(RealPath(base + "dangling").has_value());
}

}  // namespace
}  // namespace platform
