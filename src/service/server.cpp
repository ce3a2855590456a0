// The Beast server. Each connection is a Session on a strand of one I/O thread's io_context (the
// listener's, or natively one of each further I/O thread's own); the accept loop runs on a strand
// of the listener's. A request whose handler may block is handed to the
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
#include <set>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/allocator.h"
#include "platform/file_send.h"
#include "platform/socket_send.h"
#include "platform/stop.h"
#include "service/answer_head.h"
#include "service/error_answer.h"
#include "service/file_transmit.h"
#include "service/listen_impl.h"
#include "service/shared_body.h"
#include "service/strand_locks.h"
#include "service/worker_pool.h"

namespace service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Tcp = asio::ip::tcp;

namespace {

// A file answer holds at most this much of the file in the program's memory at once, where it
// has to read it at all; where the system sends files itself, each call hands it up to
// kZeroCopyPiece (the socket takes what fits in its buffer), or, where that call is an
// asynchronous one of its own (file_transmit.h), a piece whose size follows the reader's pace.
constexpr int64_t kFilePiece = 64 * 1024;
constexpr int64_t kZeroCopyPiece = 4 * 1024 * 1024;
// After an answer of this size the allocator is asked to give back what it no longer uses.
constexpr int64_t kLargeAnswer = 1 << 20;
// How many connections must have closed since the high-water mark before the allocator is asked
// to give back what they held (Core::forget).
constexpr size_t kBurst = 64;

// After an answer that ends the connection, what the client still sends (a body we never read)
// is read and dropped for a moment, so that closing with unread bytes does not reset the
// connection before the client has read the answer.
constexpr auto kLingerTime = 1s;
constexpr size_t kLingerBytes = 1 << 20;

// The registrations of sockets (Core::reserveLater) are made once the server has had no open
// connection for a moment after its start, and at the last after kReserveTries of them: each
// socket opened wakes its I/O thread once (an unconnected socket is ready at once), so the
// thousands of them made while the first answer is on its way kept that answer waiting for
// them, about 14 ms at a start with 1,000 fonts.
constexpr auto kReserveAfter = 1s;
constexpr int kReserveTries = 10;

// How much one read asks for while headers arrive, and the buffer an idle kept-alive connection
// may keep between requests: past it the buffer is given back after a large request.
constexpr size_t kReadSize = 16 * 1024;
constexpr size_t kIdleBuffer = 16 * 1024;

// The parse step of a request's head. Beast's own request parser keeps every field in its
// header container, which throws std::length_error for one value past 64 KiB and holds as many
// fields as a client sends; this one keeps only what the handler is given, so a connection holds
// no more than its buffer, and turns into an error what must not reach a route:
// - a target, field name or value past kMaxFieldBytes (431);
// - more than one Host field (RFC 9112 3.2: 400), which would let a request pass the host
//   check on its first one;
// - a Transfer-Encoding whose final coding is not chunked, or that has chunked more than once
//   (RFC 9112 6.3: 400 and close): such a body has no length we could skip, so its bytes would
//   be read as the next request.
// Beast's basic_parser already refuses Content-Length with Transfer-Encoding, differing
// Content-Length values, white space before a field's colon and bare line ends, and joins an
// obs-fold into one value with spaces (RFC 9112 5.2 lets a server do either).
class HeadParser : public http::basic_parser<true> {
 public:
  explicit HeadParser(size_t headerLimit) : limit_(headerLimit) {
    header_limit(static_cast<std::uint32_t>(std::min<size_t>(headerLimit, UINT32_MAX)));
    // Bodies are never read, so their announced size must not fail the headers.
    body_limit(boost::none);
  }

  const std::string& method() const { return method_; }
  const std::string& target() const { return target_; }
  unsigned version() const { return version_; }
  const std::string& host() const { return host_; }
  const std::optional<std::string>& origin() const { return origin_; }
  const std::optional<std::string>& secFetchSite() const { return secFetchSite_; }

  // Beast applies its header limit to the bytes of one put only, and takes the start line and
  // each complete field as it goes; so the head's own limit is kept here, over every byte
  // taken, the same whatever reads the bytes came in.
  size_t limit() const { return limit_; }
  size_t taken() const { return taken_; }
  void take(size_t n) { taken_ += n; }
  // How many more bytes the head may have beyond the buffered ones not taken yet.
  size_t room(size_t buffered) const {
    return limit_ > taken_ + buffered ? limit_ - taken_ - buffered : 0;
  }

 private:
  void on_request_impl(http::verb, beast::string_view method, beast::string_view target,
                       int version, beast::error_code& ec) override {
    if (target.size() > kMaxFieldBytes) {
      ec = http::error::header_limit;
      return;
    }
    method_ = std::string(method);
    target_ = std::string(target);
    version_ = static_cast<unsigned>(version);
  }
  void on_response_impl(int, beast::string_view, int, beast::error_code& ec) override {
    ec = http::error::bad_version;  // a request parser is never given a status line
  }
  void on_field_impl(http::field field, beast::string_view name, beast::string_view value,
                     beast::error_code& ec) override {
    if (name.size() > kMaxFieldBytes || value.size() > kMaxFieldBytes) {
      ec = http::error::header_limit;
      return;
    }
    switch (field) {
      case http::field::host:
        if (++hosts_ > 1) {
          ec = http::error::bad_value;
          return;
        }
        host_ = std::string(value);
        break;
      case http::field::origin:
        if (!origin_) origin_ = std::string(value);
        break;
      case http::field::sec_fetch_site:
        if (!secFetchSite_) secFetchSite_ = std::string(value);
        break;
      case http::field::transfer_encoding:
        transferEncoding_ = true;
        break;
      default:
        break;
    }
  }
  void on_header_impl(beast::error_code& ec) override {
    // Beast marks the body chunked only when chunked is the final coding and stands once.
    if (transferEncoding_ && !chunked()) ec = http::error::bad_transfer_encoding;
  }
  void on_body_init_impl(const boost::optional<std::uint64_t>&, beast::error_code&) override {}
  size_t on_body_impl(beast::string_view body, beast::error_code&) override { return body.size(); }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override {}
  size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, beast::error_code&) override {
    return body.size();
  }
  void on_finish_impl(beast::error_code&) override {}

  size_t limit_;
  size_t taken_ = 0;
  std::string method_;
  std::string target_;
  unsigned version_ = 11;
  int hosts_ = 0;
  std::string host_;
  std::optional<std::string> origin_;
  std::optional<std::string> secFetchSite_;
  bool transferEncoding_ = false;
};

// 431 for headers past the limit, 400 for bytes that are no request, 0 for a connection that
// ended, failed or timed out (nobody to answer).
int refusalOf(const beast::error_code& error) {
  if (error == http::error::header_limit || error == http::error::buffer_overflow) return 431;
  if (error == http::error::end_of_stream || error == http::error::partial_message) return 0;
  if (error.category() == make_error_code(http::error::bad_target).category()) return 400;
  return 0;
}

// What one feed of bytes made of a request's head.
struct FedHead {
  size_t used = 0;    // bytes of the head taken from the front of the bytes given
  int refusal = 0;    // 400 or 431: answer it and close; else 0
  bool done = false;  // the head is complete
};

// Gives the parser the unread bytes at hand: a session its buffer after each read, ParseRequest
// each piece of its input. A head not complete within the limit's bytes is refused 431. Never
// throws: what Beast or an allocation throws is a refusal too.
FedHead feedHead(HeadParser& parser, std::string_view buffered) {
  FedHead fed;
  const std::string_view bytes = buffered.substr(0, std::min(buffered.size(), parser.room(0)));
  beast::error_code error;
  try {
    while (!parser.is_header_done() && fed.used < bytes.size()) {
      const size_t n =
          parser.put(asio::buffer(bytes.data() + fed.used, bytes.size() - fed.used), error);
      fed.used += n;
      if (error == http::error::need_more) {
        error = {};
        if (n == 0) break;
        continue;
      }
      if (error) break;
    }
  } catch (const std::length_error&) {
    fed.refusal = 431;
    return fed;
  } catch (const std::bad_alloc&) {
    fed.refusal = 431;
    return fed;
  } catch (...) {
    fed.refusal = 400;
    return fed;
  }
  if (error) {
    fed.refusal = refusalOf(error);
    if (fed.refusal == 0) fed.refusal = 400;
    return fed;
  }
  parser.take(fed.used);
  fed.done = parser.is_header_done();
  if (!fed.done && parser.room(bytes.size() - fed.used) == 0) fed.refusal = 431;
  return fed;
}

Request requestOf(const HeadParser& parser, uint16_t localPort) {
  Request request;
  request.Method = parser.method();
  request.Target = parser.target();
  request.Host = parser.host();
  request.Origin = parser.origin();
  request.SecFetchSite = parser.secFetchSite();
  request.LocalPort = localPort;
  return request;
}

bool hasBodyOf(const HeadParser& parser) {
  if (parser.chunked()) return true;
  auto length = parser.content_length();
  return length && *length > 0;
}

bool fatalAcceptError(const beast::error_code& error) {
  return error == asio::error::bad_descriptor || error == asio::error::not_socket ||
         error == asio::error::invalid_argument || error == asio::error::operation_not_supported;
}

// Opens count sockets on context at once and closes them again. Asio keeps the record of each
// socket's registration with its reactor (168 bytes) for reuse once the socket closes, and makes
// a new one only when more sockets are open at once than it keeps; made during a burst of
// connections, each stands between that burst's session buffers and holds a page of the heap
// for good once the buffers are freed (4 MiB after 1,000 connections). Made here, before any
// connection, they stand side by side.
void reserveRegistrations(asio::io_context& context, size_t count) {
  // Of the connections' own kind, so that nothing here is a first: under UBSan the first call
  // through a new type's vtable needs a descriptor to check it, and none may be left.
  std::vector<Tcp::socket> held;
  held.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    Tcp::socket socket(context);
    beast::error_code error;
    socket.open(Tcp::v4(), error);
    if (error) break;  // out of descriptors: the rest are made when they are needed
    held.push_back(std::move(socket));
  }
}

}  // namespace

Parsed ParseRequest(std::string_view bytes, uint16_t localPort, size_t headerLimit,
                    size_t readSize) {
  Parsed parsed;
  HeadParser parser(headerLimit);
  // As parseBuffered does: the bytes arrive a read at a time, at most what the head has room
  // for, each read is fed with what is left of the ones before, and what the parser took is
  // dropped from the front.
  readSize = std::max<size_t>(1, readSize);
  std::string buffered;
  size_t next = 0;
  FedHead fed;
  for (;;) {
    const size_t n = std::min({readSize, parser.room(buffered.size()), bytes.size() - next});
    buffered.append(bytes.substr(next, n));
    next += n;
    fed = feedHead(parser, buffered);
    buffered.erase(0, fed.used);
    if (fed.done || fed.refusal != 0 || next == bytes.size() || n == 0) break;
  }
  parsed.refusal = fed.refusal;
  if (!fed.done || fed.refusal != 0) return parsed;
  parsed.request = requestOf(parser, localPort);
  parsed.hasBody = hasBodyOf(parser);
  parsed.keepAlive = parser.keep_alive() && !parsed.hasBody;
  return parsed;
}

size_t ConnectionCeilingOf(uint64_t openFiles) {
  // Descriptors the process needs besides its connections: the font files the workers read
  // (one each), the log, the listener, Asio's own handles and fontconfig's.
  constexpr uint64_t kReserved = 64;
  if (openFiles == 0) return kMaxConnections;
  if (openFiles <= 2 * kReserved) return static_cast<size_t>(std::max<uint64_t>(1, openFiles / 2));
  return static_cast<size_t>(std::min<uint64_t>(kMaxConnections, openFiles - kReserved));
}

Response RefusalOf(int status) {
  return ErrorAnswerOf(status, status == 431 ? "headers_too_large" : "bad_request");
}

namespace {
class Session;
}

struct Server::Core {
  ServerHandler handler;
  ServerSettings settings;

  // Declared before the io_context so that they outlive it: destroying the io_context destroys
  // the handlers still queued on it, and with them sessions, whose destructors come here.
  mutable std::mutex mu;
  std::condition_variable changed;
  std::unordered_map<uint64_t, std::weak_ptr<Session>> sessions;
  uint64_t nextId = 0;
  bool stopping = false;  // under mu
  std::atomic<bool> stoppingFlag{false};
  std::chrono::steady_clock::time_point stoppedAt;
  std::optional<std::string> failure;
  bool finished = false;
  // At the ceiling the accept loop rests (under mu); the next session to end wakes it.
  bool acceptResting = false;
  // The most connections open at once since the allocator last gave memory back (under mu).
  size_t openMark = 0;
  // The failures logged so far, so that each is logged once (under mu).
  std::set<std::string> logged;

  std::shared_ptr<asio::io_context> io;
  // Natively, each I/O thread past the first runs an io_context of its own, whose connections
  // are its alone: threads that share one io_context hand every completion from the thread that
  // waits on the system to one that runs it, a wake-up per step of every answer. Kept running
  // while idle until finish. Empty on Windows (IoContextPerThread).
  std::vector<std::unique_ptr<asio::io_context>> own;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepOwn;
  size_t nextContext = 0;  // round robin of new connections over io and own (accept strand)
  Tcp::acceptor acceptor;
  uint16_t port = 0;
  asio::strand<asio::io_context::executor_type> acceptStrand;
  asio::steady_timer retry;
  asio::steady_timer reserveTimer;  // on acceptStrand
  int reserveTries = 0;             // on acceptStrand
  WorkerPool pool;  // its threads start as requests need them, the rest once it is quiet
  std::vector<std::thread> threads;

  Core(Listener::Impl& listener, ServerHandler h, ServerSettings s)
      : handler(std::move(h)),
        settings(s),
        io(listener.io),
        acceptor(std::move(listener.acceptor)),
        acceptStrand(asio::make_strand(*io)),
        retry(acceptStrand),
        reserveTimer(acceptStrand),
        pool(static_cast<size_t>(std::max(1, settings.workers))) {
    if (IoContextPerThread())
      for (int i = 1; i < settings.ioThreads; ++i) {
        own.push_back(std::make_unique<asio::io_context>(1));
        keepOwn.push_back(asio::make_work_guard(*own.back()));
      }
    settings.maxConnections = std::max<size_t>(1, settings.maxConnections);
    // Connections are dealt to the io_contexts in turn, so each holds at most its share at once.
    const size_t share =
        RegistrationsToReserve((settings.maxConnections + own.size()) / (own.size() + 1) + 1);
    // The strand locks are made before any connection, by a worker: no socket call among them.
    // The pool is joined before the io_contexts go.
    pool.Post([this] {
      ReserveStrandLocks(*io);
      for (auto& context : own) ReserveStrandLocks(*context);
    });
    // About 50 ms of socket calls at a thousand connections, made later by a worker, so that
    // the first page's requests, usually the only ones for a while, are not kept waiting; the
    // workers not started by then are started with them, for the same reason.
    reserveLater(share);
    beast::error_code ignored;
    port = acceptor.local_endpoint(ignored).port();
  }

  // Waits kReserveAfter, then starts the workers not started yet and reserves share
  // registrations on each io_context unless a connection is open; then it waits again,
  // kReserveTries times at most.
  void reserveLater(size_t share) {
    reserveTimer.expires_after(kReserveAfter);
    reserveTimer.async_wait([this, share](const beast::error_code& error) {
      if (error || stoppingFlag.load()) return;
      bool busy = false;
      {
        std::lock_guard lock(mu);
        busy = !sessions.empty();
      }
      if (busy && ++reserveTries < kReserveTries) return reserveLater(share);
      pool.Post([this, share] {
        if (stoppingFlag.load()) return;
        pool.Fill();
        if (share == 0) return;
        reserveRegistrations(*io, share);
        for (auto& context : own) reserveRegistrations(*context, share);
      });
    });
  }

  void accept();
  void onAccept(const beast::error_code& error, Tcp::socket socket);
  void forget(uint64_t id) {
    std::lock_guard lock(mu);
    sessions.erase(id);
    changed.notify_all();
    releaseAfterBurst();
    if (acceptResting && !stopping && sessions.size() < settings.maxConnections) {
      acceptResting = false;
      asio::post(acceptStrand, [this] {
        if (!stoppingFlag.load()) accept();
      });
    }
  }
  // Each connection's buffers are small, but a thousand of them freed at once leave megabytes
  // in the allocator's arenas that it keeps for later. When half of the connections open at the
  // last high-water mark (and at least kBurst of them) have gone, or the last of two or more,
  // that memory is given back to the system: on the listener's thread, after the ended session's
  // destructor (which calls this, under mu) has freed what it held.
  void releaseAfterBurst() noexcept {
    const size_t open = sessions.size();
    const bool half = openMark - open >= kBurst && open <= openMark / 2;
    const bool none = open == 0 && openMark > 1;
    if (!(half || none) || stoppingFlag.load()) return;
    openMark = open;
    try {
      asio::post(*io, [] { platform::ReleaseFreeMemory(); });
    } catch (...) {
    }
  }
  // Logs line unless it was logged before. A few distinct lines are kept; past them nothing
  // more is logged, so a client that makes ever new failures cannot grow the log or the set.
  void logOnce(const std::string& line) noexcept {
    try {
      {
        std::lock_guard lock(mu);
        if (logged.size() >= kMaxLoggedFailures || !logged.insert(line).second) return;
      }
      if (handler.log) handler.log(line);
    } catch (...) {
    }
  }
  // Runs the io_context on this thread until it runs out of work. A failure thrown out of a
  // completion (which a session should have caught) is logged and the loop goes on, so that
  // one connection never ends the service for every other.
  void runIo(asio::io_context& context) noexcept {
    platform::QuietPipeInThisThread();
    for (;;) {
      try {
        context.run();
        return;
      } catch (const std::exception& e) {
        logOnce(std::string("The service caught a failure and goes on: ") + e.what());
      } catch (...) {
        logOnce("The service caught a failure and goes on.");
      }
    }
  }
  void shutdown();
  void finish();

  static constexpr size_t kMaxLoggedFailures = 32;
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Server::Core& core, uint64_t id, Tcp::socket socket)
      : core_(core), id_(id), stream_(std::move(socket)), buffer_(core.settings.headerLimit) {
    beast::error_code error;
    auto local = stream_.socket().local_endpoint(error);
    localPort_ = error ? core.port : local.port();
  }
  ~Session() { core_.forget(id_); }

  void start() {
    asio::dispatch(stream_.get_executor(),
                   [self = shared_from_this()] { self->guarded([&] { self->readHeader(); }); });
  }

  // On the shutdown: an idle connection (or one still sending its headers) is closed at once;
  // one whose answer is under way closes after it. force closes in any case (the grace is over).
  void stop(bool force) {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this(), force] {
      self->guarded([&] {
        if (force || !self->busy_)
          self->close();
        else
          self->stopping_ = true;
      });
    });
  }

 private:
  // Between requests the idle deadline applies until the next request's first byte; from then
  // the header deadline. Bytes already read (a pipelined request) skip the wait.
  void waitForRequest() {
    if (buffer_.size() > 0) return readHeader();
    // A large request's buffer is not kept by a connection that waits for the next one.
    if (buffer_.capacity() > kIdleBuffer) buffer_.shrink_to_fit();
    stream_.expires_after(core_.settings.idleTimeout);
    auto space = buffer_.prepare(std::min<size_t>(4096, buffer_.max_size()));
    stream_.async_read_some(space, [self = shared_from_this()](beast::error_code error, size_t n) {
      self->guarded([&] {
        if (error) return self->close();
        self->buffer_.commit(n);
        self->readHeader();
      });
    });
  }

  void readHeader() {
    if (closed_) return;
    parser_.emplace(core_.settings.headerLimit);
    stream_.expires_after(core_.settings.headerTimeout);
    parseBuffered();
  }

  // The same step as ParseRequest, on what the connection has sent so far; reads more while the
  // head is not complete and the buffer has room.
  void parseBuffered() {
    if (closed_) return;
    const auto data = buffer_.cdata();
    const FedHead fed =
        feedHead(*parser_, std::string_view(static_cast<const char*>(data.data()), data.size()));
    buffer_.consume(fed.used);
    if (fed.refusal != 0) return refuse(fed.refusal);
    if (fed.done) return onHeader();
    // Not refused, so the head has room; the buffer, as large as the limit, has it too.
    const size_t room =
        std::min(parser_->room(buffer_.size()), buffer_.max_size() - buffer_.size());
    stream_.async_read_some(buffer_.prepare(std::min(kReadSize, room)),
                            [self = shared_from_this()](beast::error_code error, size_t n) {
                              self->guarded([&] {
                                if (error) return self->close();
                                self->buffer_.commit(n);
                                self->parseBuffered();
                              });
                            });
  }

  // Answers a head that cannot be read (400, 431) and closes the connection after it.
  void refuse(int status) {
    busy_ = true;
    stream_.expires_never();
    write(RefusalOf(status), false, 11, false);
  }

  void onHeader() {
    if (closed_) return;
    Request request = requestOf(*parser_, localPort_);
    const bool hasBody = hasBodyOf(*parser_);
    const bool keep = parser_->keep_alive() && !hasBody;
    const unsigned version = parser_->version();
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
    if (core_.handler.atOnce) {
      std::optional<Response> now;
      try {
        now = core_.handler.atOnce(request);
      } catch (...) {
      }
      if (now) return write(*std::move(now), head, version, keep);
    }
    core_.pool.Post([self = shared_from_this(),
                     guard = asio::make_work_guard(stream_.get_executor()),
                     request = std::move(request), head, version, keep]() mutable {
      auto response = self->answerOf(request);
      auto executor = guard.get_executor();
      asio::post(executor, [self = std::move(self), guard = std::move(guard),
                            response = std::move(response), head, version, keep]() mutable {
        self->guarded([&] { self->write(std::move(response), head, version, keep); });
      });
    });
  }

  // Runs one step of the connection; whatever it throws (Beast, Asio, an allocation) is logged
  // once and ends this connection only.
  template <class Step>
  void guarded(Step&& step) noexcept {
    try {
      step();
    } catch (const std::exception& e) {
      core_.logOnce(std::string("A connection failed and was closed: ") + e.what());
      closeQuietly();
    } catch (...) {
      core_.logOnce("A connection failed and was closed.");
      closeQuietly();
    }
  }

  void closeQuietly() noexcept {
    try {
      close();
    } catch (...) {
      closed_ = true;
    }
  }

  Response answerOf(const Request& request) {
    try {
      return core_.handler.serve(request);
    } catch (...) {
      return FailedAnswerOf();
    }
  }

  void write(Response response, bool head, unsigned version, bool keep) {
    if (closed_) return;
    // A header Beast refuses, or no memory for the message: this connection ends, nothing else.
    guarded([&] { writeAnswer(std::move(response), head, version, keep); });
  }

  void writeAnswer(Response response, bool head, unsigned version, bool keep) {
    // The answer owns what its body is made of until its last byte is written; what is written
    // is only a view of those bytes, so a shared list answer is sent without a copy.
    auto out = std::make_unique<Outgoing>();
    std::string_view bytes;
    if (!head) {
      if (response.File) {
        file_ = std::move(response.File);
      } else if (Sealing sealing = SealingOf(response.Shared); sealing.made) {
        // A shared body goes out as a file answer of its sealed copy (shared_body.h).
        file_ = std::move(sealing.made);
        fileSealed_ = true;
      } else if (response.Shared) {
        // Until its copy is made, as it stands. The copy is made on a worker, not ahead of this
        // answer: the list of 50,000 fonts is 20 MB, whose copy would come before its first byte.
        if (sealing.toMake)
          core_.pool.Post([bytes = response.Shared] { (void)SealedRangeOf(bytes); });
        out->shared = std::move(response.Shared);
        bytes = *out->shared;
      } else {
        out->owned = std::move(response.Body);
        bytes = out->owned;
      }
    }
    keep = keep && !stopping_ && !core_.stoppingFlag.load();
    keep_ = keep;
    // The handler sets Content-Length itself (and for HEAD, the length a GET would send); the
    // server only fills it in for an answer that has none, so a kept-alive client knows where
    // it ends.
    const uint64_t length = file_ ? static_cast<uint64_t>(file_->Length) : bytes.size();
    out->head = AnswerHeadOf(response, version, keep, head, length);
    out->body = bytes;
    out_ = std::move(out);
    writeMessage();
  }

  // The head and a body held in memory. Natively they are handed to the socket at once, as far
  // as it takes them, and the answer waits only when it is full; a file answer's head is marked
  // as having more to come, so it leaves with the first piece of the file (socket_send.h).
  // Otherwise (Windows) each write hands the system at most a piece, so the deadline measures
  // a piece's progress (an overlapped send completes only when all it was given is sent). The
  // idle deadline applies to each piece and starts again whenever one is written, so a slow
  // reader that keeps reading is never cut off, and one that stops is.
  void writeMessage() {
    if (closed_) return;
    Outgoing& out = *out_;
    const size_t total = out.head.size() + out.body.size();
    while (out.sent < total && sendsNow_) {
      const auto [first, second] = out.rest(total);
      const auto sent =
          platform::SendBytesNow(static_cast<intptr_t>(stream_.socket().native_handle()), first,
                                 second, file_ && file_->Length > 0);
      switch (sent.outcome) {
        case platform::SendOutcome::Sent:
          out.sent += static_cast<size_t>(sent.bytes);
          continue;
        case platform::SendOutcome::WouldBlock:
          return waitWritable(&Session::writeMessage);
        case platform::SendOutcome::Unsupported:
          sendsNow_ = false;
          continue;
        case platform::SendOutcome::Failed:
          return close();
      }
    }
    if (out.sent == total) {
      if (file_) return startFile();
      return answered();
    }
    const auto [first, second] = out.rest(std::min(total, out.sent + size_t{kFilePiece}));
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(first), asio::buffer(second)};
    stream_.expires_after(core_.settings.idleTimeout);
    stream_.async_write_some(buffers,
                             [self = shared_from_this()](beast::error_code error, size_t n) {
                               if (error) return self->close();
                               self->out_->sent += n;
                               self->guarded([&] { self->writeMessage(); });
                             });
  }

  // A file answer after its headers: the length was fixed by the handler, from the file it
  // opened. Its stamp now is what each piece is checked against.
  void startFile() {
    stream_.expires_never();
    if (!file_->File) return close();
    // A sealed file cannot change, so it has no stamp to keep.
    if (!fileSealed_) {
      auto stamp = file_->File->stampNow();
      if (!stamp) return close();
      fileStamp_ = *stamp;
    }
    fileSent_ = 0;
    // Once per connection: the answer is written in large pieces, and the last, short one must
    // not wait for the client's acknowledgement of the one before; an overlapped call needs no
    // non-blocking socket, sendfile does.
    if (!fileSocketSet_) {
      fileSocketSet_ = true;
      beast::error_code ignored;
      stream_.socket().set_option(Tcp::no_delay(true), ignored);
      if (zeroCopy_ && !TransmitsFiles()) stream_.socket().non_blocking(true, ignored);
    }
    transmitPiece_ = kFirstTransmitPiece;
    sendFile();
  }

  // Whether the file may still give the rest of the answer: same size or larger, not written
  // since the answer began. A file that shrinks or is rewritten under the answer ends the
  // connection short, so the client sees a cut answer rather than bytes of two files.
  bool fileUnchanged() const {
    if (fileSealed_) return true;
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
      if (TransmitsFiles()) return transmit(std::min<int64_t>(left, transmitPiece_));
      const auto sent = platform::SendFilePiece(
          static_cast<intptr_t>(stream_.socket().native_handle()), *file_->File,
          file_->Offset + fileSent_, std::min<int64_t>(left, kZeroCopyPiece));
      switch (sent.outcome) {
        case platform::SendOutcome::Sent:
          if (sent.bytes == 0) return close();  // the file ended early
          fileSent_ += sent.bytes;
          continue;
        case platform::SendOutcome::WouldBlock:
          return waitWritable(&Session::sendFile);
        case platform::SendOutcome::Unsupported:
          zeroCopy_ = false;
          continue;
        case platform::SendOutcome::Failed:
          return close();
      }
    }
    answered();
  }

  // Waits for room in the socket's buffer, at most the idle deadline, then goes on with then.
  void waitWritable(void (Session::*then)()) {
    writeTimer_.expires_after(core_.settings.idleTimeout);
    writeTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error) self->close();  // no progress for the idle deadline
    });
    stream_.socket().async_wait(Tcp::socket::wait_write,
                                [self = shared_from_this(), then](beast::error_code error) {
                                  self->writeTimer_.cancel();
                                  if (error) return self->close();
                                  self->guarded([&] { ((*self).*then)(); });
                                });
  }

  // One piece handed to the system's asynchronous call. The call completes only when the whole
  // piece is sent, so the idle deadline runs from its start: a reader that takes none of it for
  // that long is dropped, and the size of the next piece follows how long this one took, so a
  // slow reader that keeps reading is given pieces it can finish in time.
  void transmit(int64_t count) {
    const uint64_t piece = ++transmitPieces_;
    writeTimer_.expires_after(core_.settings.idleTimeout);
    writeTimer_.async_wait([self = shared_from_this(), piece](beast::error_code error) {
      // A timer that expired as the piece completed is not taken for a stall.
      if (!error && self->transmitPieces_ == piece && self->transmitting_) self->close();
    });
    transmitting_ = true;
    const auto began = std::chrono::steady_clock::now();
    StartTransmit(stream_.socket(), *file_->File, file_->Offset + fileSent_, count,
                  [self = shared_from_this(), count, began](Transmitted sent) {
                    self->transmitting_ = false;
                    self->guarded([&] {
                      self->writeTimer_.cancel();
                      self->transmitted(sent, count, began);
                    });
                  });
  }

  void transmitted(const Transmitted& sent, int64_t count,
                   std::chrono::steady_clock::time_point began) {
    if (closed_) return;
    switch (sent.outcome) {
      case TransmitOutcome::Sent:
        if (sent.bytes == 0) return close();  // the file ended early
        fileSent_ += std::min(sent.bytes, count);
        transmitPiece_ = TransmitPieceAfter(
            transmitPiece_, std::chrono::steady_clock::now() - began, core_.settings.idleTimeout);
        return sendFile();
      case TransmitOutcome::Unsupported:
        zeroCopy_ = false;
        return sendFile();
      case TransmitOutcome::Failed:
        return close();
    }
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
                        self->guarded([&] { self->sendFile(); });
                      });
  }

  // The answer is complete: what it held goes, and the connection waits for the next request
  // or ends.
  void answered() {
    // A file answer held no more than one piece; a large record was a buffer of its own.
    const bool large = out_ && out_->owned.size() >= kLargeAnswer;
    out_.reset();
    file_.reset();
    fileSealed_ = false;
    piece_.reset();
    busy_ = false;
    if (large) platform::ReleaseFreeMemory();
    if (!keep_ || stopping_ || core_.stoppingFlag.load()) return linger();
    waitForRequest();
  }

  void linger() {
    if (closed_) return;
    beast::error_code ignored;
    stream_.socket().shutdown(Tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerTime);
    drain();
  }

  void drain() {
    stream_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code error, size_t n) {
                              self->drained_ += n;
                              if (error || self->drained_ > kLingerBytes) return self->close();
                              self->guarded([&] { self->drain(); });
                            });
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    writeTimer_.cancel();
    beast::error_code ignored;
    // Cancelled first: under Wine a TransmitFile under way outlives the close of its socket.
    stream_.socket().cancel(ignored);
    stream_.socket().shutdown(Tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  Server::Core& core_;
  const uint64_t id_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<HeadParser> parser_;
  uint16_t localPort_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  bool closed_ = false;
  std::array<char, 4096> scratch_{};
  size_t drained_ = 0;

  // The answer being written: its head, what its body is a view of, and how much of the two is
  // written.
  struct Outgoing {
    std::string head;
    std::string owned;
    std::shared_ptr<const std::string> shared;
    std::string_view body;  // held in memory (owned or shared); empty for a file answer
    size_t sent = 0;
    // What is left of head then body, up to end (counted over both).
    std::pair<std::string_view, std::string_view> rest(size_t end) const {
      const std::string_view all[2] = {head, body};
      std::pair<std::string_view, std::string_view> left;
      size_t at = 0;
      for (int i = 0; i < 2; ++i) {
        const size_t from = std::clamp(sent, at, at + all[i].size()) - at;
        const size_t to = std::clamp(end, at, at + all[i].size()) - at;
        (i == 0 ? left.first : left.second) = all[i].substr(from, to - from);
        at += all[i].size();
      }
      return left;
    }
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
  bool fileSealed_ = false;     // the file is a shared body's sealed copy
  bool fileSocketSet_ = false;  // the socket is set up for file answers
  bool sendsNow_ = true;        // the system writes bytes at once (platform/socket_send.h)
  // Where the system's call is asynchronous: the size of the next piece, how many were started
  // (so a timer knows whether its piece is still the one under way), and whether one is.
  int64_t transmitPiece_ = kFirstTransmitPiece;
  uint64_t transmitPieces_ = 0;
  bool transmitting_ = false;
  asio::steady_timer writeTimer_{stream_.get_executor()};
};

}  // namespace

void Server::Core::accept() {
  asio::io_context& next = nextContext == 0 ? *io : *own[nextContext - 1];
  nextContext = (nextContext + 1) % (own.size() + 1);
  acceptor.async_accept(
      asio::make_strand(next),
      asio::bind_executor(acceptStrand, [this](beast::error_code error, Tcp::socket socket) {
        onAccept(error, std::move(socket));
      }));
}

void Server::Core::onAccept(const beast::error_code& error, Tcp::socket socket) {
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
  bool more = true;
  try {
    std::lock_guard lock(mu);
    if (stopping) return;  // the socket closes as it goes out of scope
    const uint64_t id = nextId++;
    session = std::make_shared<Session>(*this, id, std::move(socket));
    sessions.emplace(id, session);
    openMark = std::max(openMark, sessions.size());
    // At the ceiling, further connections wait in the listen backlog, where they cost us
    // nothing, until a session ends (forget).
    if (sessions.size() >= settings.maxConnections) {
      acceptResting = true;
      more = false;
    }
  } catch (const std::exception& e) {
    // No memory for one more session: this connection is dropped, the next is tried in a moment.
    logOnce(std::string("A connection could not be taken: ") + e.what());
    retry.expires_after(100ms);
    retry.async_wait([this](beast::error_code waited) {
      if (!waited && !stoppingFlag.load()) accept();
    });
    return;
  }
  session->start();
  if (more) accept();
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
    reserveTimer.cancel();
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
  // With the listener and every connection closed the io_contexts run out of work; a handler
  // call still under way on the pool holds its connection's until that call returns.
  keepOwn.clear();
  for (auto& t : threads)
    if (t.joinable()) t.join();
  pool.Join();
  std::lock_guard lock(mu);
  finished = true;
}

Server::Server(Listener listener, ServerHandler handler, ServerSettings settings)
    : core_(std::make_shared<Core>(listener.impl(), std::move(handler), settings)) {
  core_->accept();
  core_->threads.emplace_back([core = core_.get()] { core->runIo(*core->io); });
  for (auto& own : core_->own)
    core_->threads.emplace_back(
        [core = core_.get(), context = own.get()] { core->runIo(*context); });
  // Where connections do not have a thread's io_context of their own, the further threads share
  // the listener's.
  for (int i = static_cast<int>(core_->threads.size()); i < settings.ioThreads; ++i)
    core_->threads.emplace_back([core = core_.get()] { core->runIo(*core->io); });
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

std::optional<std::string> Server::RunUntil(platform::StopToken stop) {
  std::optional<std::string> failure;
  {
    // The stop's callback takes the core's lock, so it is made before that lock is taken and
    // goes after it is let go.
    bool stopped = false;
    platform::StopCallback onStop(stop, [this, &stopped] {
      std::lock_guard lock(core_->mu);
      stopped = true;
      core_->changed.notify_all();
    });
    std::unique_lock lock(core_->mu);
    core_->changed.wait(lock, [&] { return stopped || core_->failure.has_value(); });
    failure = core_->failure;
  }
  core_->shutdown();
  return failure;
}

}  // namespace service
