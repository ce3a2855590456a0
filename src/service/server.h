// The HTTP/1.1 server of the local service, over Boost.Beast: one accept loop on a Listener, one
// session per connection with a deadline for the request headers and one for an idle kept-alive
// connection, a small worker pool for requests that may block, and a graceful shutdown.
//
// It is generic over its handler (a function from Request to Response plus a predicate saying
// which requests may block), so its tests and benchmarks drive it with lambdas; Serve
// (serve_helper.h) gives it a Helper, for the serving loop. ParseRequest is the sessions' own
// parse step over a byte buffer, for the request fuzz target and the tests.
//
// Nothing a client sends ends the service: the parse step refuses, as a value, what it cannot
// hold or what the framing rules forbid (431 and 400, then the connection closes); whatever a
// connection still throws closes that connection only, and an I/O thread that catches a failure
// logs it once and runs on.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include "platform/stop.h"

#include "service/http_message.h"
#include "service/listen.h"

namespace service {

using namespace std::chrono_literals;

struct ServerHandler {
  std::function<Response(const Request&)> serve;
  // True when serve may block (a scan, a font file): such requests run on the worker pool.
  std::function<bool(const Request&)> blocks;
  // Writes one line to the program's log; may be empty. Each distinct failure is logged once.
  std::function<void(const std::string&)> log;
  // May be empty. For a request that blocks, the answer when it can be given without waiting,
  // on the I/O thread; none sends the request to the worker pool as before.
  std::function<std::optional<Response>(const Request&)> atOnce;
};

// Browsers send every cookie that any local web app set for localhost (cookies ignore the port),
// so request headers well past Beast's default of 8 KiB are normal here. 128 KiB keeps a
// margin over what browsers send while bounding what one connection may make us hold.
inline constexpr size_t kRequestHeaderLimit = 128 * 1024;

// The longest request target, field name or field value one request may carry: what Beast's
// own header container can hold (its offsets are 16 bits), which no browser comes near. Longer
// is refused 431 rather than passed on.
inline constexpr size_t kMaxFieldBytes = 65535;

// The most connections open at once; past it new ones wait in the listen backlog until one
// closes. A browser opens at most six connections to one host (Chromium 256 in all), so 1,024
// is far beyond any set of pages, while it bounds what clients can make us hold: a descriptor
// each, and at most the header limit of buffer while headers arrive (128 MiB in the worst case).
inline constexpr size_t kMaxConnections = 1024;

// The ceiling for a process that may keep openFiles descriptors (0: no such limit known): at
// most kMaxConnections, leaving room for the font files, the log and the service's own handles.
size_t ConnectionCeilingOf(uint64_t openFiles);

struct ServerSettings {
  std::chrono::milliseconds headerTimeout = 10s;  // from the first byte wanted to the last header
  std::chrono::milliseconds idleTimeout = 60s;    // a kept-alive connection between requests
  std::chrono::milliseconds grace = 2s;           // for requests in progress at the shutdown
  size_t headerLimit = kRequestHeaderLimit;
  int ioThreads = 2;
  size_t maxConnections = kMaxConnections;  // open at once; more wait in the backlog
  // Blocking requests mostly wait on one shared scan or read one font file. A browser opens at
  // most six connections to one host, so sixteen workers let several pages (or browsers) wait
  // on a scan together and still leave room for record and file requests; an idle worker costs
  // only its stack.
  int workers = 16;
};

// The result of the parse step on the bytes that start a request.
struct Parsed {
  std::optional<Request> request;  // the headers are complete and make a request
  // 400 (does not parse, or its framing is forbidden: two Host fields, a Transfer-Encoding that
  // does not end in chunked) or 431 (headers, a field or the target too large); else 0.
  int refusal = 0;
  bool hasBody = false;    // Content-Length > 0 or chunked: answer, then close
  bool keepAlive = false;  // the client lets the connection stay open after the answer
};

// Parses the request headers at the start of bytes, as a session does with what it reads: the
// same parser and limits, the bytes given in reads of at most readSize (the outcome must not
// hang on where the reads split). Neither request nor refusal: the headers are not complete yet.
Parsed ParseRequest(std::string_view bytes, uint16_t localPort,
                    size_t headerLimit = kRequestHeaderLimit, size_t readSize = SIZE_MAX);

// The answer the server itself gives when no request could be read (400 or 431): the two
// standard headers and a JSON error, as the handler's refusals have.
Response RefusalOf(int status);

// Whether each I/O thread runs an io_context of its own, with the connections it was given
// (natively), rather than all of them the listener's (Windows, where that is how completions
// are spread over the threads of one port anyway).
bool IoContextPerThread();

// How many socket registrations an io_context should make before its first connection when it
// may hold connections at once: natively that many (see reserveRegistrations in server.cpp),
// none on Windows, whose completion port keeps no such records.
size_t RegistrationsToReserve(size_t connections);

// Natively raises the soft limit of open files to the hard limit, so that many idle browser
// connections cannot starve the accept loop; nothing on Windows. Gives the new soft limit
// (0 when unknown).
uint64_t RaiseOpenFileLimit();

class Server {
 public:
  // Starts serving on the listener at once, on its own threads.
  Server(Listener listener, ServerHandler handler, ServerSettings settings = {});
  // Shuts down (see Shutdown) and waits until the last connection has ended, which is at most
  // the grace unless a handler call never returns. After Background, returns at once instead.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  uint16_t Port() const;

  // Closes the listener and every idle connection at once; requests in progress may finish
  // within the grace, after which their connections are closed. Returns at once.
  void Shutdown();

  // Blocks until stop is requested (then shuts down and gives none) or the accept loop fails
  // for good (then shuts down and gives the error).
  std::optional<std::string> RunUntil(platform::StopToken stop);

  // Lets the destructor return at once; the shutdown's grace runs on in a thread of its own.
  void Background();

  // How many connections are open (for tests).
  size_t Connections() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
  bool background_ = false;
};

}  // namespace service
