// sendfile(2) with an explicit offset: the file's own position is never moved, so several
// answers may send from one open file at once.
//
// sendfile has no MSG_NOSIGNAL: to a peer that has gone it raises SIGPIPE, whose default ends
// the process. The signal is blocked in the calling thread for the call and, when the call
// raised it, taken back before the mask is restored, so no other part of the process is touched.
// A thread that keeps it blocked for good (QuietPipeInThisThread: the server's I/O threads) skips
// the two changes of the mask and only takes back what a call raised.
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/types.h>
#include <time.h>

#include <cerrno>

#include "platform/file_send.h"

namespace platform {

namespace {

sigset_t pipeSignal() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  return pipe;
}

// Takes the SIGPIPE a call raised (blocked, so pending on this thread) off the thread.
void takeBackPipe() {
  const sigset_t pipe = pipeSignal();
  const timespec none{0, 0};
  while (sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {
  }
}

// SIGPIPE blocked in this thread while it lives; one the call raised is consumed on the way out.
class QuietPipe {
 public:
  QuietPipe() : pipe_(pipeSignal()) {
    sigset_t pending;
    sigemptyset(&pending);
    // One already pending for the thread or the process is not ours to take.
    wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
  }
  ~QuietPipe() {
    if (!blocked_) return;
    if (raised && !wasPending_) takeBackPipe();
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  QuietPipe(const QuietPipe&) = delete;
  QuietPipe& operator=(const QuietPipe&) = delete;

  bool raised = false;  // the call failed with EPIPE

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool wasPending_ = false;
  bool blocked_ = false;
};

// Set once the thread keeps SIGPIPE blocked for good.
thread_local bool quietThread = false;

// One sendfile of the range; pipeRaised says the call failed with EPIPE (and so raised SIGPIPE).
FileSend sendOnce(intptr_t socket, const ReadOnlyFile& file, int64_t offset, int64_t count,
                  bool& pipeRaised) {
  off_t at = static_cast<off_t>(offset);
  for (;;) {
    const ssize_t n = ::sendfile(static_cast<int>(socket), static_cast<int>(file.nativeHandle()),
                                 &at, static_cast<size_t>(count));
    if (n >= 0) return {SendOutcome::Sent, static_cast<int64_t>(n)};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {SendOutcome::WouldBlock, 0};
    // A file system whose files cannot be mapped into the socket (some FUSE mounts): the
    // caller reads and writes instead.
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
      return {SendOutcome::Unsupported, 0};
    pipeRaised = errno == EPIPE;
    return {SendOutcome::Failed, 0};
  }
}

}  // namespace

void QuietPipeInThisThread() {
  const sigset_t pipe = pipeSignal();
  quietThread = pthread_sigmask(SIG_BLOCK, &pipe, nullptr) == 0;
}

FileSend SendFilePiece(intptr_t socket, const ReadOnlyFile& file, int64_t offset, int64_t count) {
  bool raised = false;
  if (quietThread) {
    const FileSend sent = sendOnce(socket, file, offset, count, raised);
    if (raised) takeBackPipe();  // or it would stay pending on the thread
    return sent;
  }
  QuietPipe quiet;
  const FileSend sent = sendOnce(socket, file, offset, count, raised);
  quiet.raised = raised;
  return sent;
}

}  // namespace platform
