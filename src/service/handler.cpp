// ServeHTTP: one request record in, one response record out. The steps run in a fixed order and
// the first that answers ends the request (serveWith lists them): the standard headers, the host
// check, the origin, the pre-flight, the method, the two open paths, the gate, CORS, the routes.
#include <cctype>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fonts/features.h"
#include "fonts/file_of.h"
#include "fonts/record.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/hex.h"
#include "service/bridge.h"
#include "service/error_answer.h"
#include "service/helper.h"
#include "service/json.h"

namespace service {
namespace {

// The request-target split at its first "?", the path percent-decoded.
struct Target {
  std::string path;
  std::string_view query;  // raw, without the "?"
};

// text with its %XX escapes decoded (and "+" as a space when plus is on); none when an escape
// is cut short or not hexadecimal.
std::optional<std::string> percentDecoded(std::string_view text, bool plus) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = platform::HexValue(text[i + 1]), low = platform::HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (plus && c == '+') {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The target of an origin-form request ("/path?query"), or none: another form ("*", an
// absolute URL) or an escape that cannot be decoded.
std::optional<Target> targetOf(std::string_view raw) {
  const size_t question = raw.find('?');
  const std::string_view path = raw.substr(0, question);
  if (path.empty() || path.front() != '/') return std::nullopt;
  auto decoded = percentDecoded(path, false);
  if (!decoded) return std::nullopt;
  Target t{std::move(*decoded), {}};
  if (question != std::string_view::npos) t.query = raw.substr(question + 1);
  return t;
}

// Whether the query has a parameter called name, with any value or none ("?fresh",
// "?fresh=0"). Parameters whose name cannot be decoded are passed over.
bool hasParameter(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    auto key = percentDecoded(pair.substr(0, pair.find('=')), true);
    if (key && *key == name) return true;
  }
  return false;
}

// ^/v1/(record|file|features)/([^/]+)$: the kind and the id of a per-face path. Matched by
// hand: a backtracking regex engine recurses over long paths.
std::optional<std::pair<std::string_view, std::string_view>> routePattern(std::string_view path) {
  constexpr std::string_view prefix = "/v1/";
  if (!path.starts_with(prefix)) return std::nullopt;
  path.remove_prefix(prefix.size());
  for (std::string_view kind : {"record", "file", "features"}) {
    if (path.size() > kind.size() + 1 && path.starts_with(kind) && path[kind.size()] == '/') {
      std::string_view id = path.substr(kind.size() + 1);
      if (id.find('/') != std::string_view::npos) return std::nullopt;
      return std::pair{kind, id};
    }
  }
  return std::nullopt;
}

// ^[0-9a-f]{16}$: lower case only, exactly 16 digits.
bool idPattern(std::string_view id) {
  if (id.size() != 16) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Writes one answer into the response record. HEAD gets every header the GET would get,
// "Content-Length" included, and no body.
class Answer {
 public:
  explicit Answer(const Request& req) : head_(req.Method == "HEAD") { SetStandardHeaders(res_); }

  Response& response() { return res_; }
  // The answer as written so far; the Answer is done with.
  Response take() { return std::move(res_); }
  void set(std::string_view name, std::string value) { res_.Set(name, std::move(value)); }

  void reply(int status, std::string bytes) {
    res_.Status = status;
    if (status != 204) set("Content-Length", std::to_string(bytes.size()));
    if (!head_) res_.Body = std::move(bytes);
  }
  // Bytes shared with other answers: the answer keeps a reference, not a copy.
  void replyShared(int status, std::shared_ptr<const std::string> bytes) {
    res_.Status = status;
    set("Content-Length", std::to_string(bytes->size()));
    if (!head_) res_.Shared = std::move(bytes);
  }
  // A range of an open file, which the server sends from disk. A HEAD answer lets the file go
  // at once: its length was all it needed, and no byte is read.
  void replyFile(int status, fonts::FileRange range) {
    res_.Status = status;
    set("Content-Length", std::to_string(range.Length));
    if (!head_) res_.File = std::move(range);
  }
  void replyJSON(int status, std::string json) {
    set("Content-Type", std::string(kJSONType));
    reply(status, std::move(json));
  }
  void replyError(int status, std::string_view code) { replyJSON(status, ErrorJSONOf(code)); }
  // An error as the whole answer, with the headers set so far.
  Response error(int status, std::string_view code) {
    replyError(status, code);
    return take();
  }

 private:
  Response res_;
  bool head_;
};

// 2. Only requests addressed to this loopback service, on the port they reached. host is the
// Host header in lower case.
bool hostIsOurs(std::string_view host, uint16_t localPort) {
  const std::string port = std::to_string(localPort);
  return host == "127.0.0.1:" + port || host == "localhost:" + port || host == "[::1]:" + port;
}

// 3. The request's origin and whether it is one of the options' Origins; without the header
// the origin is never allowed.
struct Cors {
  const std::optional<std::string>& origin;
  bool allowed;

  void addTo(Answer& a) const {
    a.set("Vary", "Origin");
    if (allowed) {
      a.set("Access-Control-Allow-Origin", *origin);
      a.set("Access-Control-Allow-Private-Network", "true");
    }
  }
};

// 4. A pre-flight, whatever the path.
Response preflight(Answer& a, const Cors& cors) {
  if (!cors.allowed) return a.error(403, "origin_not_allowed");
  cors.addTo(a);
  a.set("Access-Control-Allow-Methods", "GET, HEAD");
  a.set("Access-Control-Allow-Headers", "content-type");
  a.set("Access-Control-Max-Age", "600");
  a.reply(204, {});
  return a.take();
}

// 6. The open paths, answered to anyone who passed the host check: they carry no font data.
// None for every other path.
std::optional<Response> openPath(Answer& a, std::string_view path, const Options& opts,
                                 const std::string& pingImage) {
  if (path == "/bridge") {
    auto nonce = BridgeNonce();
    if (!nonce) return a.error(500, kFailedCode);
    a.set("Content-Type", "text/html; charset=utf-8");
    a.set("Content-Security-Policy", BridgePolicy(*nonce));
    a.set("Referrer-Policy", "no-referrer");
    a.reply(200, BridgePage(opts.Origins, opts.Version, *nonce));
    return a.take();
  }
  if (path == "/v1/ping.gif") {
    a.set("Content-Type", "image/gif");
    a.set("Cross-Origin-Resource-Policy", "cross-origin");
    a.reply(200, pingImage);
    return a.take();
  }
  return std::nullopt;
}

// 7. The gate: an allowed origin, the service's own pages, or no browser page at all. host is
// the Host header in lower case.
bool passesGate(const Request& req, const std::string& host, bool originAllowed) {
  if (originAllowed) return true;
  // The service's own pages (the bridge) send the origin they were loaded from.
  if (req.Origin) return *req.Origin == (req.TLS ? "https://" : "http://") + host;
  // No origin: a page of another site still says so in Sec-Fetch-Site; a program sends none.
  const std::string site = req.SecFetchSite.value_or("");
  return site != "cross-site" && site != "same-site";
}

std::string bytesText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::string FontsJSON(const Options& opts, const Body& body) {
  JSONWriter w;
  // A large machine's list runs to megabytes; room up front saves copies while it grows.
  w.reserve(4096 + body.Families.size() * 512);
  w.beginObject();
  w.key("app");
  w.string(kAppName);
  w.key("version");
  w.string(opts.Version);
  WriteBodyFields(w, body);
  w.endObject();
  return w.take();
}

namespace {

// The hello answer's keys stand in ascending order, as a table keyed by text is written.
std::string helloJSON(const Options& opts, const StatePtr& state) {
  JSONWriter w;
  w.beginObject();
  w.key("app");
  w.string(kAppName);
  w.key("background");
  w.boolean(opts.Background);
  if (!opts.Kind.empty()) {
    w.key("kind");
    w.string(opts.Kind);
  }
  w.key("os");
  if (state)
    w.string(TextOf(state->list.body.OS));
  else
    w.null();
  w.key("version");
  w.string(opts.Version);
  w.endObject();
  return w.take();
}

// One face's record, feature tags or file, by the id in its path.
void faceRoute(Helper& helper, Answer& a, std::string_view kind, std::string_view id) {
  if (!idPattern(id)) return a.replyError(404, "not_found");
  // An existing scan is used however old it is, so the ids a page took from a list stay valid.
  StatePtr state = helper.scans().last();
  if (!state) state = helper.scans().Read(false);
  const catalogue::FacePtr* found = state->list.byID.find(id);
  if (!found) return a.replyError(404, "not_found");
  const catalogue::FacePtr& face = *found;
  if (!platform::StatusOf(face->Path)) return a.replyError(404, "not_found");

  if (kind == "features") {
    auto tags = fonts::FeaturesOf(*face);
    if (!tags) return a.replyError(422, "unreadable");
    JSONWriter w;
    w.beginObject();
    w.key("features");
    w.beginArray();
    for (const std::string& tag : *tags) w.string(tag);
    w.endArray();
    w.endObject();
    return a.replyJSON(200, w.take());
  }

  if (kind == "file") {
    // Opened and checked here, sent by the server from this same open file: whatever happens
    // to the path meanwhile, the bytes come from the file that passed the check.
    auto range = fonts::FileRangeOf(*face);
    if (!range) return a.replyError(422, "unreadable");
    helper.options().Log(HandOut{HandOutKind::File, 0, face});
    a.set("Content-Type", "application/octet-stream");
    return a.replyFile(200, *std::move(range));
  }

  auto record = fonts::RecordOf(*face);
  if (!record) {
    if (record.error() == fonts::RecordRefusal::TooLarge) return a.replyError(422, "too_large");
    return a.replyError(422, "no_record");
  }
  helper.options().Log(HandOut{HandOutKind::Record, 0, face});
  a.set("Content-Type", "application/octet-stream");
  a.reply(200, bytesText(*record));
}

// 9. The routes, by the exact path. Without mayWait a route that would wait (for a scan, or to
// read a font file) answers nothing and gives false.
bool route(Helper& helper, Answer& a, const Target& target, bool mayWait) {
  const Options& opts = helper.options();
  if (target.path == "/v1/fonts") {
    const bool fresh = hasParameter(target.query, "fresh");
    // The scan waited for may offer its list before it ends (a start after which nothing
    // changed): that is the list it gives, and the answer goes at once.
    EarlyList early;
    StatePtr state =
        mayWait ? helper.scans().ReadList(fresh, early) : helper.scans().ReadAtOnce(fresh);
    if (!state && !early.listJSON) return false;
    const int64_t families =
        state ? static_cast<int64_t>(state->list.body.Families.size()) : early.families;
    opts.Log(HandOut{HandOutKind::List, families, nullptr});
    a.set("Content-Type", std::string(kJSONType));
    // A state is made with its list written; one made another way is written now.
    if (!state)
      a.replyShared(200, early.listJSON);
    else if (state->listJSON)
      a.replyShared(200, state->listJSON);
    else
      a.replyShared(200, std::make_shared<const std::string>(FontsJSON(opts, state->list.body)));
    return true;
  }
  if (target.path == "/v1/hello") {
    a.replyJSON(200, helloJSON(opts, helper.scans().last()));
    return true;
  }
  if (auto face = routePattern(target.path)) {
    if (!mayWait) return false;
    faceRoute(helper, a, face->first, face->second);
    return true;
  }
  a.replyError(404, "not_found");
  return true;
}

// The routes with a net under them: a route that throws answers "failed" with the headers it
// had before it began. None when the route would wait and may not.
std::optional<Response> routed(Helper& helper, Answer& a, const Target& target, bool mayWait) {
  const Response before = a.response();
  try {
    if (!route(helper, a, target, mayWait)) return std::nullopt;
  } catch (...) {
    a.response() = before;
    a.replyError(500, kFailedCode);
  }
  return a.take();
}

}  // namespace

bool Helper::Blocks(const Request& req) {
  if (req.Method != "GET" && req.Method != "HEAD") return false;
  auto target = targetOf(req.Target);
  if (!target) return false;
  return target->path == "/v1/fonts" || routePattern(target->path).has_value();
}

Response Helper::ServeHTTP(const Request& req) {
  return *serveWith(req, true);
}

std::optional<Response> Helper::ServeAtOnce(const Request& req) {
  return serveWith(req, false);
}

std::optional<Response> Helper::serveWith(const Request& req, bool mayWait) {
  const bool head = req.Method == "HEAD";
  // Last line of defence: nothing escapes to the server, whatever a step before the gate does.
  try {
    Answer a(req);
    // The server leaves the target as it came; a target that is no path cannot be routed.
    auto target = targetOf(req.Target);
    if (!target) return a.error(400, "bad_request");
    const std::string host = platform::AsciiLowerCase(req.Host);
    if (!hostIsOurs(host, req.LocalPort)) return a.error(421, "wrong_host");
    const Cors cors{req.Origin, req.Origin.has_value() && allowed(*req.Origin)};
    if (req.Method == "OPTIONS") return preflight(a, cors);
    if (req.Method != "GET" && !head) {
      cors.addTo(a);
      return a.error(405, "method_not_allowed");
    }
    if (auto open = openPath(a, target->path, opts_, pingImage_)) return open;
    if (!passesGate(req, host, cors.allowed)) return a.error(403, "origin_not_allowed");
    cors.addTo(a);
    return routed(*this, a, *target, mayWait);
  } catch (...) {
    return FailedAnswerOf(head);
  }
}

}  // namespace service
