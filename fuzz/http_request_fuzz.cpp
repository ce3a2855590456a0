// libFuzzer target for the request path: raw bytes through ParseRequest (the same Beast parser,
// limits and request record the server's sessions use on what they read), then every parsed
// request through the real handler of a Helper whose scan holds fixture faces, so the per-face
// routes answer records, feature tags and files as well as their refusals.
//
// Face ids hang on the path of the temporary folder the faces are written to, which differs from
// run to run, so the corpus cannot hold them: "@0" to "@9" in the input stand for the ids of the
// scan's faces in the order of their keys (path "#" index), and the target puts the real id in
// before parsing. "@" followed by anything else stays as it is.
//
// Promises checked for the parse step: whatever the bytes, the outcome is a request, a 400 or 431
// refusal, or "not complete yet"; a request carries its method, target and the connection's
// port; a request with a body never keeps the connection; bytes after complete headers change
// nothing (a session's buffer may already hold the next request); the outcome does not hang on
// how the bytes are split into reads (a session reads what has arrived), except which refusal
// comes when; a head with two Host
// fields is never a request, and one with a Transfer-Encoding field is one only with a body (a
// body we cannot skip would be read as the next request); a refusal carries the two standard
// headers and a JSON error.
//
// Inputs reach 256 KiB (fuzz/http_request_fuzz.options), past the header limit, so one field
// value past what Beast can hold, a 1 MiB request line cut at the limit, or thousands of fields
// are inputs like any other; fuzz/seeds-http_request_fuzz.sh makes seeds of those sizes.
//
// And for the handler's answer: the two standard headers and no header twice; "Content-Length"
// the body's length (the GET's length and no body for HEAD; none on a 204); either a route's
// answer (the bytes of a fixture face's record or file, its feature tags, the list, hello, the
// bridge page, the ping image, a pre-flight) or a JSON error whose code belongs to its status;
// answers that let a page read (200, 204, "Access-Control-Allow-Origin") only where the origin
// rules allow it; a hand-out logged for each record, file and list answered and for nothing else.
// A 500 is a finding too: nothing in this scan throws, so a route that ends in the crash guard
// threw on the request itself.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/scan.h"
#include "fixtures/record_fixtures.h"
#include "fixtures/sfnt_builder.h"
#include "fonts/features.h"
#include "fonts/file_of.h"
#include "fonts/record.h"
#include "service/face_id.h"
#include "service/helper.h"
#include "service/server.h"
#include "service/service_test_fixture.h"

namespace {

// Aborts, naming the promise broken, when ok is false.
void check(bool ok, std::source_location at = std::source_location::current()) {
  if (ok) return;
  std::fprintf(stderr, "broken promise at %s:%u\n", at.file_name(), at.line());
  std::abort();
}

// The port the seeds address, so they pass the host check and reach the routes. Nothing listens
// on it: the bytes never touch a socket.
constexpr uint16_t port = 36687;

std::string text(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// A regular face of family with the tables a record needs.
fixtures::Face recordable(std::string_view family) {
  fixtures::Face face = fixtures::NamedFace(family);
  face.tables.push_back({"cmap", fixtures::Pattern(20, 2), {}, {}});
  face.tables.push_back({"hhea", fixtures::Pattern(36, 4), {}, {}});
  face.tables.push_back({"maxp", fixtures::Pattern(6, 5), {}, {}});
  return face;
}

// The fixture: font files in a temporary folder, scanned once by the catalogue's own scan, then
// some of them spoilt as a user's disk would after the scan. What every face answers is taken
// once, after the spoiling, for the checks.
struct Fixture {
  fixtures::TempFolder folder;
  catalogue::Result scan;
  std::vector<std::string> ids;  // what "@0", "@1" ... stand for
  std::set<std::string> bytesAnswers;
  std::set<size_t> bytesLengths;
  std::set<std::vector<std::string>> featureAnswers;

  Fixture() {
    auto withLayout = [](fixtures::Face face) {
      face.tables.push_back({"GSUB", service::testing::LayoutTable({"liga", "kern"}), {}, {}});
      face.tables.push_back({"GPOS", service::testing::LayoutTable({"mark", "kern"}), {}, {}});
      return face;
    };
    std::vector<std::string> files = {
        folder.write("sans.ttf", fixtures::Sfnt(withLayout(recordable("Fuzz Sans")))),
        // Index 0 has a record; index 1 lacks 'cmap' and so has none.
        folder.write("pair.ttc", fixtures::Collection({recordable("Fuzz Pair"),
                                                       fixtures::NamedFace("Fuzz Pair", "Bold")})),
        folder.write("mac.dfont", fixtures::ResourceFileOf({recordable("Fuzz Mac")})),
        folder.write("gone.ttf", fixtures::Sfnt(recordable("Fuzz Gone"))),
        folder.write("short.ttf", fixtures::Sfnt(withLayout(recordable("Fuzz Short")))),
        folder.write("web.woff", fixtures::Text("wOFF, not read further")),
    };
    catalogue::Env env{catalogue::OS::Linux, folder.path(), {}};
    scan = catalogue::Scan({catalogue::ReadFrom::Fontconfig, files, {}}, std::nullopt, env);

    std::remove((folder.path() + "/gone.ttf").c_str());
    fixtures::Truncate(folder.path() + "/short.ttf", 60);

    std::map<std::string, catalogue::FacePtr> byKey;
    for (const auto& family : scan.Families)
      for (const auto& face : family.Faces) byKey[service::FaceKey(*face)] = face;
    check(byKey.size() == 6);  // a fixture that lost faces would fuzz the 404s alone
    for (const auto& [key, face] : byKey) {
      ids.push_back(service::FaceID(*face));
      if (auto record = fonts::RecordOf(*face)) bytesAnswers.insert(text(*record));
      if (auto file = fonts::FileOf(*face)) bytesAnswers.insert(text(*file));
      if (auto tags = fonts::FeaturesOf(*face)) featureAnswers.insert(*tags);
    }
    for (const std::string& answer : bytesAnswers) bytesLengths.insert(answer.size());
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Every hand-out of the request being answered (the fuzzer runs one input at a time).
std::vector<service::HandOut> handOuts;

service::Helper& helper() {
  static auto h = [] {
    service::Options options;
    options.Version = "0.1.3";
    options.Scan = [] { return fixture().scan; };
    options.Log = [](const service::HandOut& h) { handOuts.push_back(h); };
    return service::New(std::move(options));
  }();
  return *h;
}

// bytes with every "@<digit>" that names a face replaced by that face's id.
std::string withIDs(std::string_view bytes) {
  const auto& ids = fixture().ids;
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '@' && i + 1 < bytes.size() && bytes[i + 1] >= '0' && bytes[i + 1] <= '9' &&
        static_cast<size_t>(bytes[i + 1] - '0') < ids.size()) {
      out += ids[bytes[i + 1] - '0'];
      ++i;
    } else {
      out.push_back(bytes[i]);
    }
  }
  return out;
}

// The head of bytes (up to the blank line), lower-cased, or none when it has no end.
std::optional<std::string> headOf(std::string_view bytes) {
  const size_t end = bytes.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  std::string head(bytes.substr(0, end + 2));
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head;
}

size_t countOf(const std::string& text, std::string_view word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

bool sameRequest(const service::Request& a, const service::Request& b) {
  return a.Method == b.Method && a.Target == b.Target && a.Host == b.Host && a.Origin == b.Origin &&
         a.SecFetchSite == b.SecFetchSite && a.LocalPort == b.LocalPort;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether the origin rules let this request's page read an answer: an allowed origin, the
// service's own page, or no page of another site.
bool mayRead(const service::Request& r) {
  const auto& origins = helper().options().Origins;
  if (r.Origin) {
    return std::ranges::find(origins, *r.Origin) != origins.end() ||
           *r.Origin == "http://" + lower(r.Host);
  }
  const std::string site = r.SecFetchSite.value_or("");
  return site != "cross-site" && site != "same-site";
}

// The codes each refusal status may carry.
const std::map<int, std::vector<std::string>>& codes() {
  static const std::map<int, std::vector<std::string>> table = {
      {400, {"bad_request"}}, {403, {"origin_not_allowed"}},
      {404, {"not_found"}},   {405, {"method_not_allowed"}},
      {421, {"wrong_host"}},  {422, {"unreadable", "no_record", "too_large"}},
  };
  return table;
}

const std::string* header(const service::Response& r, std::string_view name) {
  return r.Get(name);
}

void checkAnswer(const service::Request& req, const service::Response& r) {
  const bool head = req.Method == "HEAD";
  // The bytes the answer sends, whichever form they take (own, shared, a file's range); a HEAD
  // answer holds none in any form.
  const std::string body = service::BodyOf(r);
  check(!head || (body.empty() && !r.Shared && !r.File));
  check(header(r, "Cache-Control") && *header(r, "Cache-Control") == "no-store");
  check(header(r, "X-Content-Type-Options") && *header(r, "X-Content-Type-Options") == "nosniff");
  std::set<std::string> names;
  for (const auto& [name, value] : r.Headers) check(names.insert(lower(name)).second);

  const std::string* length = header(r, "Content-Length");
  if (r.Status == 204) {
    check(!length && body.empty());
  } else {
    check(length != nullptr);
    check(head ? body.empty() : *length == std::to_string(body.size()));
  }
  if (const std::string* allowOrigin = header(r, "Access-Control-Allow-Origin")) {
    const auto& origins = helper().options().Origins;
    check(req.Origin && *allowOrigin == *req.Origin &&
          std::ranges::find(origins, *allowOrigin) != origins.end());
  }
  const std::string type = header(r, "Content-Type") ? *header(r, "Content-Type") : "";
  const bool json = type == "application/json; charset=utf-8";

  // What was handed out must match the answer: one "list" for a list, one "record" or "file"
  // for a face's bytes, nothing for anything else.
  const std::vector<service::HandOut> logged = std::move(handOuts);
  handOuts.clear();

  switch (r.Status) {
    case 204:
      check(req.Method == "OPTIONS" && header(r, "Access-Control-Allow-Origin"));
      check(header(r, "Access-Control-Allow-Methods") &&
            *header(r, "Access-Control-Allow-Methods") == "GET, HEAD");
      check(logged.empty());
      return;
    case 200:
      break;
    default: {
      check(r.Status != 500);
      const auto it = codes().find(r.Status);
      check(it != codes().end() && json && logged.empty());
      bool found = false;
      for (const std::string& code : it->second) {
        const std::string refusal = R"({"error":")" + code + R"("})";
        found = found || (head ? *length == std::to_string(refusal.size()) : body == refusal);
      }
      check(found);
      return;
    }
  }

  check(req.Method == "GET" || head);
  if (type == "text/html; charset=utf-8") {  // the bridge page, with its own policy
    check(header(r, "Content-Security-Policy") && logged.empty());
    check(head || body.find("<script") != std::string::npos);
    return;
  }
  if (type == "image/gif") {
    check(*length == "42" && (head || body.starts_with("GIF89a")) && logged.empty());
    return;
  }
  // Everything else after the gate is for the pages the origin rules let read.
  check(mayRead(req));
  if (type == "application/octet-stream") {
    check(logged.size() == 1 &&
          (logged[0].Kind == service::HandOutKind::Record ||
           logged[0].Kind == service::HandOutKind::File) &&
          logged[0].Face);
    check(head ? fixture().bytesLengths.contains(std::stoul(*length))
               : fixture().bytesAnswers.contains(body));
    return;
  }
  check(json);
  if (head) {
    check(logged.size() <= 1);
    return;
  }
  const auto value = nlohmann::json::parse(body, nullptr, false);
  check(value.is_object());
  if (value.contains("features")) {
    check(value.size() == 1 && logged.empty());
    check(fixture().featureAnswers.contains(value["features"].get<std::vector<std::string>>()));
  } else if (value.contains("families")) {  // the list
    check(value.value("app", "") == service::kAppName && value.value("version", "") == "0.1.3");
    check(value["families"].size() == fixture().scan.Families.size());
    check(logged.size() == 1 && logged[0].Kind == service::HandOutKind::List &&
          logged[0].Families == static_cast<int64_t>(fixture().scan.Families.size()));
  } else {  // hello
    check(value.value("app", "") == service::kAppName && value.contains("os") && logged.empty());
  }
}

bool sameParse(const service::Parsed& a, const service::Parsed& b) {
  if (a.refusal != b.refusal || a.hasBody != b.hasBody || a.keepAlive != b.keepAlive) return false;
  if (a.request.has_value() != b.request.has_value()) return false;
  return !a.request || sameRequest(*a.request, *b.request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = withIDs(std::string_view(reinterpret_cast<const char*>(data), size));
  // Where the reads split, from the input's length so that a run is repeatable.
  const size_t readSize = 1 + size % 4099;
  // A small limit as well as the real one, so the fuzzer reaches the 431 path cheaply.
  for (size_t limit : {size_t{512}, service::kRequestHeaderLimit}) {
    const auto parsed = service::ParseRequest(bytes, port, limit);
    // Beast judges a start line it has only in part once the head is complete (or the limit
    // reached), so reads may defer a refusal or meet the limit before a bad byte (431 for 400);
    // but a request is the same request however its bytes arrive, and a refused head is never
    // a request.
    const auto split = service::ParseRequest(bytes, port, limit, readSize);
    if (split.request || parsed.request) check(sameParse(parsed, split));
    if (const auto head = headOf(bytes); head && head->size() <= limit) {
      // A line that starts a field is never a continuation (those start with a space or tab).
      if (countOf(*head, "\r\nhost:") > 1) check(!parsed.request);
      if (parsed.request && countOf(*head, "\r\ntransfer-encoding:") > 0)
        check(parsed.hasBody && !parsed.keepAlive);
    }
    check(parsed.refusal == 0 || parsed.refusal == 400 || parsed.refusal == 431);
    if (parsed.refusal != 0) {
      check(!parsed.request);
      const auto refusal = service::RefusalOf(parsed.refusal);
      check(header(refusal, "Cache-Control") && *header(refusal, "Cache-Control") == "no-store");
      check(header(refusal, "X-Content-Type-Options") &&
            *header(refusal, "X-Content-Type-Options") == "nosniff");
      check(refusal.Body.starts_with(R"({"error":")"));
      continue;
    }
    if (!parsed.request) continue;  // not complete yet
    const auto& request = *parsed.request;
    check(!request.Method.empty() && !request.Target.empty());
    check(request.LocalPort == port && !request.TLS);
    if (parsed.hasBody) check(!parsed.keepAlive);
    if (limit == service::kRequestHeaderLimit) {
      const service::Response full = helper().ServeHTTP(request);
      checkAnswer(request, full);
      // The I/O thread's attempt answers only what needs no wait, and then as ServeHTTP does.
      if (auto now = helper().ServeAtOnce(request)) {
        checkAnswer(request, *now);
        // (The bridge page holds a fresh nonce in every answer.)
        const std::string* type = header(full, "Content-Type");
        const bool fresh = type && *type == "text/html; charset=utf-8";
        check(now->Status == full.Status &&
              (fresh || service::BodyOf(*now) == service::BodyOf(full)));
      }
    }

    std::string more(bytes);
    more += "GET /next HTTP/1.1\r\n";
    const auto again = service::ParseRequest(more, port, limit);
    check(again.request && sameRequest(*again.request, request));
    check(again.hasBody == parsed.hasBody && again.keepAlive == parsed.keepAlive);
  }
  return 0;
}
