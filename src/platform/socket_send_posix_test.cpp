#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/socket_send.h"

namespace platform {
namespace {

// A connected pair of TCP sockets on loopback, the sending end with TCP_NODELAY as the server's
// connections have it.
struct LoopbackPair {
  int sender = -1, receiver = -1;
  LoopbackPair() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener, 1), 0);
    EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    receiver = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(::connect(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sender = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    const int on = 1;
    ::setsockopt(sender, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~LoopbackPair() {
    if (sender >= 0) ::close(sender);
    if (receiver >= 0) ::close(receiver);
  }
  bool readableWithin(int milliseconds) const {
    pollfd p{receiver, POLLIN, 0};
    return ::poll(&p, 1, milliseconds) == 1;
  }
  // Reads until size bytes came or none come for five seconds.
  std::string read(size_t size) const {
    std::string got;
    char buffer[4096];
    while (got.size() < size && readableWithin(5000)) {
      const ssize_t n = ::recv(receiver, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
};

// Both pieces arrive, in order, as one run of bytes; with more, they wait for the bytes that
// follow instead of leaving as a short segment of their own (an answer's head held for its
// body), and leave with them.
TEST(SendBytesNow, SendsBothPiecesAndHoldsThemForMoreOnlyWhenAsked) {
  LoopbackPair pair;
  FileSend sent = SendBytesNow(pair.sender, "HTTP/1.1 200 OK\r\n\r\n", "body", false);
  ASSERT_EQ(sent.outcome, SendOutcome::Sent);
  EXPECT_EQ(sent.bytes, 23);
  // Held bytes would wait up to 200 ms for more; these leave at once.
  EXPECT_TRUE(pair.readableWithin(150)) << "bytes without more were held back";
  EXPECT_EQ(pair.read(23), "HTTP/1.1 200 OK\r\n\r\nbody");

  sent = SendBytesNow(pair.sender, "head\r\n\r\n", "", true);
  ASSERT_EQ(sent.outcome, SendOutcome::Sent);
  EXPECT_EQ(sent.bytes, 8);
  EXPECT_FALSE(pair.readableWithin(50)) << "the head left before its body";
  sent = SendBytesNow(pair.sender, "", "the file's bytes", false);
  ASSERT_EQ(sent.outcome, SendOutcome::Sent);
  EXPECT_EQ(pair.read(24), "head\r\n\r\nthe file's bytes");

  EXPECT_EQ(SendBytesNow(pair.sender, "", "", false).bytes, 0);
}

// A full socket says so instead of blocking; a peer that has gone is a failure, not the SIGPIPE
// that would end this test binary.
TEST(SendBytesNow, SaysWhenFullAndSurvivesAPeerThatWent) {
  LoopbackPair pair;
  const std::string piece(64 * 1024, 'x');
  FileSend last;
  for (int i = 0; i < 100000; ++i) {
    last = SendBytesNow(pair.sender, piece, piece, false);
    if (last.outcome != SendOutcome::Sent) break;
  }
  EXPECT_EQ(last.outcome, SendOutcome::WouldBlock);

  ::close(pair.receiver);
  pair.receiver = -1;
  // The first send after the peer went may still be taken (and answered by a reset); the ones
  // after it fail.
  for (int i = 0; i < 3; ++i) (void)SendBytesNow(pair.sender, "a", "b", false);
  EXPECT_EQ(SendBytesNow(pair.sender, "a", "b", false).outcome, SendOutcome::Failed);
}

}  // namespace
}  // namespace platform
