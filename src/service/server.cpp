// The Beast server. Each connection is a Session on a strand of the listener's io_context; the
// accept loop runs on a strand of its own. A request whose handler may block is handed to the
// worker pool and its answer posted back to the session's strand, so the I/O threads only ever
// parse, call non-blocking handlers and write.
#include "service/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <new>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/allocator.h"
#include "platform/file_send.h"
#include "service/listen_impl.h"

namespace service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

using RequestParser = http::request_parser<http::empty_body>;
using SpanBody = http::span_body<const char>;

// A file answer holds at most this much of the file in the program's memory at once, where it
// has to read it at all; where the system sends files itself, each call hands it up to
// kZeroCopyPiece (the socket takes what fits in its buffer).
constexpr int64_t kFilePiece = 64 * 1024;
constexpr int64_t kZeroCopyPiece = 4 * 1024 * 1024;
// After an answer of this size the allocator is asked to give back what it no longer uses.
constexpr int64_t kLargeAnswer = 1 << 20;
// How many connections must have closed since the high-water mark before the allocator is asked
// to give back what they held, and that mark (shared by every server of the process).
constexpr size_t kBurst = 64;
std::atomic<size_t> openPeak{0};
// The allocator's arenas for the whole process: the I/O threads and the workers share them.
constexpr int kArenas = 2;

// After an answer that ends the connection, what the client still sends (a body we never read)
// is read and dropped for a moment, so that closing with unread bytes does not reset the
// connection before the client has read the answer.
constexpr auto lingerTime = 1s;
constexpr size_t lingerBytes = 1 << 20;

void configure(RequestParser& parser, size_t headerLimit) {
  parser.header_limit(static_cast<std::uint32_t>(headerLimit));
  // Bodies are never read, so their announced size must not fail the headers.
  parser.body_limit(boost::none);
}

std::optional<std::string> firstValue(const http::fields& fields, std::string_view name) {
  auto it = fields.find(name);
  if (it == fields.end()) return std::nullopt;
  return std::string(it->value());
}

Request requestOf(const RequestParser& parser, uint16_t localPort) {
  const auto& message = parser.get();
  Request request;
  request.Method = std::string(message.method_string());
  request.Target = std::string(message.target());
  request.Host = firstValue(message, "Host").value_or("");
  request.Origin = firstValue(message, "Origin");
  request.SecFetchSite = firstValue(message, "Sec-Fetch-Site");
  request.LocalPort = localPort;
  return request;
}

bool hasBodyOf(const RequestParser& parser) {
  if (parser.chunked()) return true;
  auto length = parser.content_length();
  return length && *length > 0;
}

// 431 for headers past the limit, 400 for bytes that are no request, 0 for a connection that
// ended, failed or timed out (nobody to answer).
int refusalOf(const beast::error_code& error) {
  if (error == http::error::header_limit || error == http::error::buffer_overflow) return 431;
  if (error == http::error::end_of_stream || error == http::error::partial_message) return 0;
  if (error.category() == make_error_code(http::error::bad_target).category()) return 400;
  return 0;
}

bool fatalAcceptError(const beast::error_code& error) {
  return error == asio::error::bad_descriptor || error == asio::error::not_socket ||
         error == asio::error::invalid_argument || error == asio::error::operation_not_supported;
}

Response failedResponse() {
  Response failed = RefusalOf(500);
  failed.Body = R"({"error":"failed"})";
  failed.Set("Content-Length", std::to_string(failed.Body.size()));
  return failed;
}

}  // namespace

Parsed ParseRequest(std::string_view bytes, uint16_t localPort, size_t headerLimit) {
  Parsed parsed;
  RequestParser parser;
  configure(parser, headerLimit);
  // A session's buffer holds at most headerLimit bytes; past that the headers are refused.
  const auto window = bytes.substr(0, std::min(bytes.size(), headerLimit));
  beast::error_code error;
  size_t used = 0;
  while (!parser.is_header_done() && used < window.size()) {
    const size_t n = parser.put(asio::buffer(window.data() + used, window.size() - used), error);
    used += n;
    if (error == http::error::need_more) {
      error = {};
      if (n == 0) break;
      continue;
    }
    if (error) break;
  }
  if (error) {
    parsed.refusal = refusalOf(error);
    if (parsed.refusal == 0) parsed.refusal = 400;
    return parsed;
  }
  if (!parser.is_header_done()) {
    if (bytes.size() >= headerLimit) parsed.refusal = 431;
    return parsed;
  }
  parsed.request = requestOf(parser, localPort);
  parsed.hasBody = hasBodyOf(parser);
  parsed.keepAlive = parser.get().keep_alive() && !parsed.hasBody;
  return parsed;
}

Response RefusalOf(int status) {
  Response response;
  response.Status = status;
  response.Set("Cache-Control", "no-store");
  response.Set("X-Content-Type-Options", "nosniff");
  response.Set("Content-Type", "application/json; charset=utf-8");
  response.Body = status == 431 ? R"({"error":"headers_too_large"})" : R"({"error":"bad_request"})";
  response.Set("Content-Length", std::to_string(response.Body.size()));
  return response;
}

namespace {
class Session;
}

struct Server::Core {
  ServerHandler handler;
  ServerSettings settings;
  std::shared_ptr<asio::io_context> io;
  tcp::acceptor acceptor;
  uint16_t port = 0;
  asio::strand<asio::io_context::executor_type> acceptStrand;
  asio::steady_timer retry;
  asio::thread_pool pool;
  std::vector<std::thread> threads;

  mutable std::mutex mu;
  std::condition_variable_any changed;
  std::unordered_map<uint64_t, std::weak_ptr<Session>> sessions;
  uint64_t nextId = 0;
  bool stopping = false;  // under mu
  std::atomic<bool> stoppingFlag{false};
  std::chrono::steady_clock::time_point stoppedAt;
  std::optional<std::string> failure;
  bool finished = false;

  Core(Listener::Impl& listener, ServerHandler h, ServerSettings s)
      : handler(std::move(h)),
        settings(s),
        io(listener.io),
        acceptor(std::move(listener.acceptor)),
        acceptStrand(asio::make_strand(*io)),
        retry(acceptStrand),
        pool(static_cast<size_t>(std::max(1, settings.workers))) {
    beast::error_code ignored;
    port = acceptor.local_endpoint(ignored).port();
  }

  void accept();
  void onAccept(const beast::error_code& error, tcp::socket socket);
  void forget(uint64_t id) {
    std::lock_guard lock(mu);
    sessions.erase(id);
    changed.notify_all();
  }
  void shutdown();
  void finish();
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Server::Core& core, uint64_t id, tcp::socket socket)
      : core_(core), id_(id), stream_(std::move(socket)), buffer_(core.settings.headerLimit) {
    beast::error_code error;
    auto local = stream_.socket().local_endpoint(error);
    localPort_ = error ? core.port : local.port();
  }
  ~Session() { core_.forget(id_); }

  void start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readHeader(); });
  }

  // On the shutdown: an idle connection (or one still sending its headers) is closed at once;
  // one whose answer is under way closes after it. force closes in any case (the grace is over).
  void stop(bool force) {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this(), force] {
      if (force || !self->busy_)
        self->close();
      else
        self->stopping_ = true;
    });
  }

 private:
  // Between requests the idle deadline applies until the next request's first byte; from then
  // the header deadline. Bytes already read (a pipelined request) skip the wait.
  void waitForRequest() {
    if (buffer_.size() > 0) return readHeader();
    stream_.expires_after(core_.settings.idleTimeout);
    auto space = buffer_.prepare(std::min<size_t>(4096, buffer_.max_size()));
    stream_.async_read_some(space, [self = shared_from_this()](beast::error_code error, size_t n) {
      if (error) return self->close();
      self->buffer_.commit(n);
      self->readHeader();
    });
  }

  void readHeader() {
    if (closed_) return;
    parser_.emplace();
    configure(*parser_, core_.settings.headerLimit);
    stream_.expires_after(core_.settings.headerTimeout);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, size_t) { self->onHeader(error); });
  }

  void onHeader(const beast::error_code& error) {
    if (closed_) return;
    if (error) {
      const int refusal = refusalOf(error);
      if (refusal == 0) return close();
      busy_ = true;
      stream_.expires_never();
      return write(RefusalOf(refusal), false, 11, false);
    }
    Request request = requestOf(*parser_, localPort_);
    const bool hasBody = hasBodyOf(*parser_);
    const bool keep = parser_->get().keep_alive() && !hasBody;
    const unsigned version = parser_->get().version();
    const bool head = request.Method == "HEAD";
    // The headers are consumed; a body stays unread and the connection closes after the answer.
    busy_ = true;
    stream_.expires_never();  // no deadline while answering: a big file to a slow reader is fine

    bool blocks = true;
    try {
      blocks = !core_.handler.blocks || core_.handler.blocks(request);
    } catch (...) {
    }
    if (!blocks) return write(answerOf(request), head, version, keep);
    asio::post(core_.pool, [self = shared_from_this(),
                            guard = asio::make_work_guard(stream_.get_executor()),
                            request = std::move(request), head, version, keep]() mutable {
      auto response = self->answerOf(request);
      auto executor = guard.get_executor();
      asio::post(executor, [self = std::move(self), guard = std::move(guard),
                            response = std::move(response), head, version, keep]() mutable {
        self->write(std::move(response), head, version, keep);
      });
    });
  }

  Response answerOf(const Request& request) {
    try {
      return core_.handler.serve(request);
    } catch (...) {
      return failedResponse();
    }
  }

  void write(Response response, bool head, unsigned version, bool keep) {
    if (closed_) return;
    // A header Beast refuses, or no memory for the message: this connection ends, nothing else.
    try {
      writeAnswer(std::move(response), head, version, keep);
    } catch (...) {
      close();
    }
  }

  void writeAnswer(Response response, bool head, unsigned version, bool keep) {
    // The answer owns what its body is made of until its last byte is written; the message's
    // body is only a view of those bytes, so a shared list answer is sent without a copy.
    auto out = std::make_unique<Outgoing>();
    std::string_view bytes;
    if (!head) {
      if (response.File) {
        file_ = std::move(response.File);
      } else if (response.Shared) {
        out->shared = std::move(response.Shared);
        bytes = *out->shared;
      } else {
        out->owned = std::move(response.Body);
        bytes = out->owned;
      }
    }
    auto& message = out->message;
    message.version(version);
    message.result(static_cast<unsigned>(response.Status));
    for (auto& [name, value] : response.Headers) message.insert(name, value);
    // The handler sets Content-Length itself (and for HEAD, the length a GET would send); the
    // server only fills it in for an answer that has none, so a kept-alive client knows where
    // it ends.
    const bool noBody = response.Status == 204 || response.Status == 304 || response.Status < 200;
    if (!response.Get("Content-Length") && !noBody && !head) {
      const uint64_t length = file_ ? static_cast<uint64_t>(file_->Length) : bytes.size();
      message.set(http::field::content_length, std::to_string(length));
    }
    message.body() = SpanBody::value_type(bytes.data(), bytes.size());
    keep = keep && !stopping_ && !core_.stoppingFlag.load();
    message.keep_alive(keep);
    keep_ = keep;
    out->serializer.emplace(message);
    // One write hands the system at most a piece, so the deadline measures a piece's progress
    // (on Windows an overlapped send completes only when all it was given is sent).
    out->serializer->limit(static_cast<size_t>(kFilePiece));
    out_ = std::move(out);
    writeMessage();
  }

  // The headers and a body held in memory, written as far as the socket takes them each time;
  // the idle deadline applies to each piece and starts again whenever one is written, so a slow
  // reader that keeps reading is never cut off, and one that stops is.
  void writeMessage() {
    if (closed_) return;
    if (out_->serializer->is_done()) {
      if (file_) return startFile();
      return answered();
    }
    stream_.expires_after(core_.settings.idleTimeout);
    http::async_write_some(stream_, *out_->serializer,
                           [self = shared_from_this()](beast::error_code error, size_t) {
                             if (error) return self->close();
                             self->writeMessage();
                           });
  }

  // A file answer after its headers: the length was fixed by the handler, from the file it
  // opened. Its stamp now is what each piece is checked against.
  void startFile() {
    stream_.expires_never();
    auto stamp = file_->File ? file_->File->stampNow() : std::nullopt;
    if (!stamp) return close();
    fileStamp_ = *stamp;
    fileSent_ = 0;
    // The answer is written in large pieces; the last, short one must not wait for the
    // client's acknowledgement of the one before.
    beast::error_code ignored;
    stream_.socket().set_option(tcp::no_delay(true), ignored);
    if (zeroCopy_) stream_.socket().non_blocking(true, ignored);
    sendFile();
  }

  // Whether the file may still give the rest of the answer: same size or larger, not written
  // since the answer began. A file that shrinks or is rewritten under the answer ends the
  // connection short, so the client sees a cut answer rather than bytes of two files.
  bool fileUnchanged() const {
    auto now = file_->File->stampNow();
    return now && now->modified == fileStamp_.modified &&
           now->size >= file_->Offset + file_->Length;
  }

  void sendFile() {
    if (closed_) return;
    while (fileSent_ < file_->Length) {
      if (!fileUnchanged()) return close();
      const int64_t left = file_->Length - fileSent_;
      if (!zeroCopy_) return readPiece(std::min<int64_t>(left, kFilePiece));
      const auto sent = platform::SendFilePiece(
          static_cast<intptr_t>(stream_.socket().native_handle()), *file_->File,
          file_->Offset + fileSent_, std::min<int64_t>(left, kZeroCopyPiece));
      switch (sent.outcome) {
        case platform::SendOutcome::Sent:
          if (sent.bytes == 0) return close();  // the file ended early
          fileSent_ += sent.bytes;
          continue;
        case platform::SendOutcome::WouldBlock:
          return waitWritable();
        case platform::SendOutcome::Unsupported:
          zeroCopy_ = false;
          continue;
        case platform::SendOutcome::Failed:
          return close();
      }
    }
    answered();
  }

  // Waits for room in the socket's buffer, at most the idle deadline.
  void waitWritable() {
    writeTimer_.expires_after(core_.settings.idleTimeout);
    writeTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error) self->close();  // no progress for the idle deadline
    });
    stream_.socket().async_wait(tcp::socket::wait_write,
                                [self = shared_from_this()](beast::error_code error) {
                                  self->writeTimer_.cancel();
                                  if (error) return self->close();
                                  self->sendFile();
                                });
  }

  // Where the file cannot be sent by the system: one bounded piece read into the connection's
  // own buffer and written, then the next. A read that comes up short ends the connection.
  void readPiece(int64_t count) {
    if (!piece_) {
      piece_.reset(new (std::nothrow) uint8_t[kFilePiece]);
      if (!piece_) return close();
    }
    const auto span = std::span(piece_.get(), static_cast<size_t>(count));
    if (!file_->File->readAt(file_->Offset + fileSent_, span)) return close();
    // Asked again after the read: bytes read while the file was being rewritten are not sent.
    if (!fileUnchanged()) return close();
    stream_.expires_after(core_.settings.idleTimeout);
    asio::async_write(stream_, asio::buffer(span.data(), span.size()),
                      [self = shared_from_this(), count](beast::error_code error, size_t) {
                        if (error) return self->close();
                        self->fileSent_ += count;
                        self->sendFile();
                      });
  }

  // The answer is complete: what it held goes, and the connection waits for the next request
  // or ends.
  void answered() {
    // A file answer held no more than one piece; a large record was a buffer of its own.
    const bool large = out_ && out_->owned.size() >= kLargeAnswer;
    out_.reset();
    file_.reset();
    piece_.reset();
    busy_ = false;
    if (large) platform::ReleaseFreeMemory();
    if (!keep_ || stopping_ || core_.stoppingFlag.load()) return linger();
    waitForRequest();
  }

  void linger() {
    if (closed_) return;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(lingerTime);
    drain();
  }

  void drain() {
    stream_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code error, size_t n) {
                              self->drained_ += n;
                              if (error || self->drained_ > lingerBytes) return self->close();
                              self->drain();
                            });
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    writeTimer_.cancel();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
    afterBurst();
  }

  // Each connection's buffers are small, but a thousand of them freed at once leave megabytes
  // in the allocator's arenas that it keeps for later. When at least half of the connections
  // open at the last high-water mark (and at least kBurst of them) have gone, that memory is
  // given back to the system.
  void afterBurst() {
    size_t open = 0;
    {
      std::lock_guard lock(core_.mu);
      open = core_.sessions.size();  // this one included until its destructor runs
    }
    size_t peak = openPeak.load();
    while (open > peak && !openPeak.compare_exchange_weak(peak, open)) {
    }
    peak = std::max(peak, open);
    if (peak - open + 1 < kBurst || open > peak / 2) return;
    if (openPeak.compare_exchange_strong(peak, open)) platform::ReleaseFreeMemory();
  }

  Server::Core& core_;
  const uint64_t id_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  uint16_t localPort_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  bool closed_ = false;
  std::array<char, 4096> scratch_{};
  size_t drained_ = 0;

  // The answer being written: its message and what its body is a view of.
  struct Outgoing {
    std::string owned;
    std::shared_ptr<const std::string> shared;
    http::response<SpanBody> message;
    std::optional<http::response_serializer<SpanBody>> serializer;
  };
  std::unique_ptr<Outgoing> out_;
  bool keep_ = false;
  // A file answer: its range, how much of it is sent, the file's stamp when it began, and the
  // one buffer a connection ever reads file bytes into (only where the system cannot send
  // files itself).
  std::optional<fonts::FileRange> file_;
  int64_t fileSent_ = 0;
  platform::FileStamp fileStamp_;
  std::unique_ptr<uint8_t[]> piece_;
  bool zeroCopy_ = true;
  asio::steady_timer writeTimer_{stream_.get_executor()};
};

}  // namespace

void Server::Core::accept() {
  acceptor.async_accept(
      asio::make_strand(*io),
      asio::bind_executor(acceptStrand, [this](beast::error_code error, tcp::socket socket) {
        onAccept(error, std::move(socket));
      }));
}

void Server::Core::onAccept(const beast::error_code& error, tcp::socket socket) {
  if (error == asio::error::operation_aborted || stoppingFlag.load()) return;
  if (error) {
    if (fatalAcceptError(error)) {
      std::lock_guard lock(mu);
      failure = error.message();
      changed.notify_all();
      return;
    }
    // Out of descriptors (or a connection that died in the backlog): the pending connection
    // stays queued, so try again in a moment rather than spin or give up.
    retry.expires_after(100ms);
    retry.async_wait([this](beast::error_code e) {
      if (!e && !stoppingFlag.load()) accept();
    });
    return;
  }
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(mu);
    if (stopping) return;  // the socket closes as it goes out of scope
    const uint64_t id = nextId++;
    session = std::make_shared<Session>(*this, id, std::move(socket));
    sessions.emplace(id, session);
  }
  session->start();
  accept();
}

void Server::Core::shutdown() {
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(mu);
    if (stopping) return;
    stopping = true;
    stoppingFlag = true;
    stoppedAt = std::chrono::steady_clock::now();
    for (auto& [id, weak] : sessions)
      if (auto s = weak.lock()) open.push_back(std::move(s));
  }
  // The listener is closed before Shutdown returns, so no connection is accepted after it.
  auto closed = std::make_shared<std::promise<void>>();
  auto done = closed->get_future();
  asio::post(acceptStrand, [this, closed] {
    beast::error_code ignored;
    acceptor.close(ignored);
    retry.cancel();
    closed->set_value();
  });
  done.wait_for(2s);
  for (auto& s : open) s->stop(false);
}

void Server::Core::finish() {
  std::vector<std::shared_ptr<Session>> left;
  {
    std::unique_lock lock(mu);
    if (finished) return;
    changed.wait_until(lock, stoppedAt + settings.grace, [this] { return sessions.empty(); });
    for (auto& [id, weak] : sessions)
      if (auto s = weak.lock()) left.push_back(std::move(s));
  }
  for (auto& s : left) s->stop(true);
  left.clear();
  // With the listener and every connection closed the io_context runs out of work; a handler
  // call still under way on the pool holds it until that call returns.
  for (auto& t : threads)
    if (t.joinable()) t.join();
  pool.join();
  std::lock_guard lock(mu);
  finished = true;
}

Server::Server(Listener listener, ServerHandler handler, ServerSettings settings)
    : core_(std::make_shared<Core>(listener.impl(), std::move(handler), settings)) {
  // Before the threads start: each thread that allocates would otherwise get an arena of its
  // own, which keeps what a burst of answers freed long after the burst.
  platform::LimitAllocatorArenas(kArenas);
  core_->accept();
  for (int i = 0; i < std::max(1, settings.ioThreads); ++i)
    core_->threads.emplace_back([io = core_->io] { io->run(); });
}

Server::~Server() {
  core_->shutdown();
  if (background_) {
    std::thread([core = core_] { core->finish(); }).detach();
    return;
  }
  core_->finish();
}

uint16_t Server::Port() const {
  return core_->port;
}

void Server::Shutdown() {
  core_->shutdown();
}

void Server::Background() {
  background_ = true;
}

size_t Server::Connections() const {
  std::lock_guard lock(core_->mu);
  return core_->sessions.size();
}

std::optional<std::string> Server::RunUntil(std::stop_token stop) {
  std::optional<std::string> failure;
  {
    std::unique_lock lock(core_->mu);
    core_->changed.wait(lock, stop, [this] { return core_->failure.has_value(); });
    failure = core_->failure;
  }
  core_->shutdown();
  return failure;
}

}  // namespace service
