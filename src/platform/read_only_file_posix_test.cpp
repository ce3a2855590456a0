// Special files a font folder may hold on Linux: none of them may block the open.
#include "platform/read_only_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "fixtures/sfnt_builder.h"

namespace platform {
namespace {

TEST(ReadOnlyFilePosixTest, RefusesSpecialFilesWithoutBlocking) {
  fixtures::TempFolder folder;
  const std::string fifo = folder.path() + "/pipe.ttf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  const std::string sock = folder.path() + "/sock.ttf";
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  // A FIFO without a writer would block a plain open forever; the socket cannot be opened at all
  // and gives an open error.
  for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/zero")}) {
    auto opened = ReadOnlyFile::Open(path);
    ASSERT_FALSE(opened.has_value()) << path;
    EXPECT_TRUE(opened.error().notRegular) << path;
  }
  EXPECT_FALSE(ReadOnlyFile::Open(sock).has_value());
  close(s);
}

TEST(ReadOnlyFilePosixTest, FollowsLinksToRegularFiles) {
  fixtures::TempFolder folder;
  const std::string target = folder.write("real.ttf", fixtures::Text("abcd"));
  const std::string link = folder.path() + "/link.ttf";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  auto opened = ReadOnlyFile::Open(link);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ((*opened)->size(), 4);
}

}  // namespace
}  // namespace platform
