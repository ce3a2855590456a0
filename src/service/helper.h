// The service object: one Helper answers every request of the local HTTP service. New makes it
// from its Options; ServeHTTP (handler.cpp) answers one request record; the ScanCache it holds
// (scan_cache.h) shares one scan between all the requests that need it.
//
// Callers: the serving loop (app/serve.cpp) makes one Helper per process through the service
// wiring and calls Ready once; Serve (serve_helper.h) runs the HTTP server for it, which
// calls ServeHTTP from its worker tasks, many at once, and ServeAtOnce from its I/O threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/records.h"
#include "service/hello.h"
#include "service/http_message.h"
#include "service/list_body.h"
#include "service/scan_cache.h"

namespace service {

// What a page was handed: the list, one face's record, or one face's file.
enum class HandOutKind { List, Record, File };

// The word the log writes for kind: "list", "record", "file".
constexpr std::string_view WordOf(HandOutKind kind) {
  switch (kind) {
    case HandOutKind::List:
      return "list";
    case HandOutKind::Record:
      return "record";
    case HandOutKind::File:
      return "file";
  }
  return "";
}

// The hand-out operation: the list with the number of families, or a record or file with the
// face handed out. Called from many request tasks at once.
struct HandOut {
  HandOutKind Kind = HandOutKind::List;
  int64_t Families = 0;     // for the list
  catalogue::FacePtr Face;  // for a record and a file
};
using LogFunc = std::function<void(const HandOut&)>;

struct Options {
  // Scans the installed fonts; the Result may be shared with the scan's own cache.
  std::function<catalogue::SharedResult()> Scan;
  // Told the list answer written for each scan, its JSON and families' count, on the scan's
  // task before any request is answered with it (the serving loop saves it for the next start);
  // may be empty.
  std::function<void(const std::shared_ptr<const std::string>&, int64_t)> Listed;
  std::vector<std::string> Origins;  // whose pages may read; New puts DefaultOrigins when empty
  std::string Version;
  std::string Kind;  // sent in hello when not empty; the serving loop sets kAppKind
  bool Background = false;
  LogFunc Log;  // New puts a no-op when empty
  // Writes one line to the program's log: the HTTP server's own failures (a connection that
  // threw, an I/O thread that caught a failure). Called from the I/O threads; may be empty.
  std::function<void(const std::string&)> LogLine;
  std::chrono::nanoseconds MaxAge{0};  // New makes 0 into 15 s
  // The monotonic clock the cache measures ages on; New puts steady_clock::now when empty.
  // Tests inject their own so they never sleep.
  std::function<std::chrono::steady_clock::time_point()> Now;
};

class Helper {
 public:
  // Use New.
  explicit Helper(Options opts);

  // The answer to one request (every step of the handler). Safe from many threads at once.
  // May block: a scan, a record or a file read. Never throws.
  Response ServeHTTP(const Request& req);

  // Whether ServeHTTP may block for this request (it may scan or read a font file), so the
  // server runs it on its worker pool. hello, /bridge, /v1/ping.gif and every refusal before
  // the gate are answered without blocking.
  static bool Blocks(const Request& req);

  // The answer to a request that Blocks, when it can be given without waiting: the list while
  // the cache holds a scan young enough (no "fresh" asked). None when the answer would wait for
  // a scan or read a font file; ServeHTTP gives it then. The server asks this on its I/O
  // threads first, so that the common list answer does not pay for a hop to a worker.
  std::optional<Response> ServeAtOnce(const Request& req);

  // The scans the answers come from.
  ScanCache& scans() { return scans_; }
  // A fresh scan through the cache (or the one under way); gives its Body, held by the scan's
  // state rather than copied (at 50,000 faces a copy took 15-40 ms, beside the first answer's
  // send). Throws what the scan threw when it failed and there is no earlier scan.
  std::shared_ptr<const Body> Ready();

  const Options& options() const { return opts_; }

  // Whether origin is one of the options' Origins, compared as whole texts (case and all).
  bool allowed(std::string_view origin) const;

 private:
  std::optional<Response> serveWith(const Request& req, bool mayWait);

  Options opts_;
  std::string pingImage_;  // decoded once, when the Helper is made
  ScanCache scans_;        // made last: its scans read opts_
};

// The JSON of GET /v1/fonts: "app" and "version" of the options, then the keys of the body.
std::string FontsJSON(const Options& opts, const Body& body);

// A new Helper with the defaults filled in (Origins, MaxAge, Log, Now).
std::shared_ptr<Helper> New(Options opts);

}  // namespace service
