#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fixtures/record_fixtures.h"
#include "fixtures/sfnt_builder.h"
#include "platform/file_send.h"

namespace platform {
namespace {

struct SocketPair {
  int ends[2] = {-1, -1};
  SocketPair() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  }
  ~SocketPair() {
    for (int fd : ends)
      if (fd >= 0) ::close(fd);
  }
};

// What arrives is the range asked for; a full socket says so instead of blocking; a range past
// the end sends nothing; and a peer that has gone is a failure, not the end of the process
// (sendfile raises SIGPIPE there, whose default would end this test binary).
void sendsTheRangeAndSurvivesAPeerThatWent() {
  const std::vector<uint8_t> bytes = fixtures::Pattern(3000, 4);
  fixtures::TempFile path(bytes);
  auto file = ReadOnlyFile::Open(path.path());
  ASSERT_TRUE(file.has_value());

  SocketPair pair;
  FileSend sent = SendFilePiece(pair.ends[0], **file, 1000, 1500);
  ASSERT_EQ(sent.outcome, SendOutcome::Sent);
  ASSERT_EQ(sent.bytes, 1500);
  std::vector<uint8_t> got(1500);
  ASSERT_EQ(::read(pair.ends[1], got.data(), got.size()), 1500);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 1000));

  sent = SendFilePiece(pair.ends[0], **file, 3000, 10);
  EXPECT_EQ(sent.outcome, SendOutcome::Sent);
  EXPECT_EQ(sent.bytes, 0);

  // Filled until the socket takes no more.
  FileSend last;
  for (int i = 0; i < 100000; ++i) {
    last = SendFilePiece(pair.ends[0], **file, 0, 3000);
    if (last.outcome != SendOutcome::Sent) break;
  }
  EXPECT_EQ(last.outcome, SendOutcome::WouldBlock);

  ::close(pair.ends[1]);
  pair.ends[1] = -1;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(SendFilePiece(pair.ends[0], **file, 0, 10).outcome, SendOutcome::Failed);
  // Nothing is left pending for the thread either.
  sigset_t pending;
  sigemptyset(&pending);
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// Both ways: with the mask changed per call, and on a thread that keeps SIGPIPE blocked for good
// as the server's I/O threads do (run on a thread of its own, whose mask goes with it).
TEST(SendFilePiece, SendsTheRangeAndSurvivesAPeerThatWent) {
  sendsTheRangeAndSurvivesAPeerThatWent();
  std::thread quiet([] {
    QuietPipeInThisThread();
    sendsTheRangeAndSurvivesAPeerThatWent();
    sigset_t mask;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
    EXPECT_EQ(sigismember(&mask, SIGPIPE), 1);  // still blocked after the calls
  });
  quiet.join();
}

}  // namespace
}  // namespace platform
