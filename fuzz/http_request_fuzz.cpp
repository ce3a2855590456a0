// libFuzzer target for the request path's parse step: raw bytes through ParseRequest, the same
// Beast parser, limits and request record the server's sessions use on what they read.
//
// Promises checked: whatever the bytes, the outcome is a request, a 400 or 431 refusal, or "not
// complete yet"; a request carries its method, target and the connection's port; a request
// with a body never keeps the connection; bytes after complete headers change nothing (a
// session's buffer may already hold the next request); a refusal carries the two standard
// headers and a JSON error. Every parsed request then goes through the real handler (a Helper
// over an empty scan: no faces, so per-face routes end in 404): every answer carries the two
// standard headers and is a route's answer or a JSON error with a known code.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/helper.h"
#include "service/server.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The port the seeds address, so they pass the host check and reach the routes.
constexpr uint16_t port = 36687;

bool sameRequest(const service::Request& a, const service::Request& b) {
  return a.Method == b.Method && a.Target == b.Target && a.Host == b.Host && a.Origin == b.Origin &&
         a.SecFetchSite == b.SecFetchSite && a.LocalPort == b.LocalPort;
}

service::Helper& helper() {
  static auto h = [] {
    service::Options options;
    options.Version = "0.1.3";
    options.Scan = [] {
      catalogue::Result result;
      result.OS = catalogue::OS::Linux;
      return result;
    };
    return service::New(std::move(options));
  }();
  return *h;
}

void checkAnswer(const service::Response& r) {
  check(r.Get("Cache-Control") && *r.Get("Cache-Control") == "no-store");
  check(r.Get("X-Content-Type-Options") && *r.Get("X-Content-Type-Options") == "nosniff");
  if (r.Status == 200 || r.Status == 204) return;
  static const std::string_view known[] = {
      "wrong_host", "origin_not_allowed", "method_not_allowed", "not_found",
      "unreadable", "no_record",          "too_large",          "failed",
      "bad_request"};
  bool found = false;
  for (auto code : known) found = found || r.Body == R"({"error":")" + std::string(code) + R"("})";
  // HEAD answers carry no body; their status alone says which refusal it was.
  check(found || r.Body.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A small limit as well as the real one, so the fuzzer reaches the 431 path cheaply.
  for (size_t limit : {size_t{512}, service::requestHeaderLimit}) {
    const auto parsed = service::ParseRequest(bytes, port, limit);
    check(parsed.refusal == 0 || parsed.refusal == 400 || parsed.refusal == 431);
    if (parsed.refusal != 0) {
      check(!parsed.request);
      const auto refusal = service::RefusalOf(parsed.refusal);
      check(refusal.Get("Cache-Control") && *refusal.Get("Cache-Control") == "no-store");
      check(refusal.Get("X-Content-Type-Options") &&
            *refusal.Get("X-Content-Type-Options") == "nosniff");
      check(refusal.Body.starts_with(R"({"error":")"));
      continue;
    }
    if (!parsed.request) continue;  // not complete yet
    const auto& request = *parsed.request;
    check(!request.Method.empty() && !request.Target.empty());
    check(request.LocalPort == port && !request.TLS);
    if (parsed.hasBody) check(!parsed.keepAlive);
    if (limit == service::requestHeaderLimit) checkAnswer(helper().ServeHTTP(request));

    std::string more(bytes);
    more += "GET /next HTTP/1.1\r\n";
    const auto again = service::ParseRequest(more, port, limit);
    check(again.request && sameRequest(*again.request, request));
    check(again.hasBody == parsed.hasBody && again.keepAlive == parsed.keepAlive);
  }
  return 0;
}
