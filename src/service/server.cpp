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
#include <thread>
#include <unordered_map>
#include <vector>

#include "service/listen_impl.h"

namespace service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

using RequestParser = http::request_parser<http::empty_body>;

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
    auto message = std::make_shared<http::response<http::string_body>>();
    message->version(version);
    message->result(static_cast<unsigned>(response.Status));
    for (auto& [name, value] : response.Headers) message->insert(name, value);
    // The handler sets Content-Length itself (and for HEAD, the length a GET would send); the
    // server only fills it in for an answer that has none, so a kept-alive client knows where
    // it ends.
    const bool noBody = response.Status == 204 || response.Status == 304 || response.Status < 200;
    if (!response.Get("Content-Length") && !noBody && !head)
      message->set(http::field::content_length, std::to_string(response.Body.size()));
    if (!head) message->body() = std::move(response.Body);
    keep = keep && !stopping_ && !core_.stoppingFlag.load();
    message->keep_alive(keep);
    http::async_write(stream_, *message,
                      [self = shared_from_this(), message, keep](beast::error_code error, size_t) {
                        self->busy_ = false;
                        if (error) return self->close();
                        if (!keep || self->stopping_ || self->core_.stoppingFlag.load())
                          return self->linger();
                        self->waitForRequest();
                      });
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
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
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
