// libFuzzer target for the request path's parse step: raw bytes through ParseRequest, the same
// Beast parser, limits and request record the server's sessions use on what they read.
//
// Promises checked: whatever the bytes, the outcome is a request, a 400 or 431 refusal, or "not
// complete yet"; a request carries its method, target and the connection's port; a request
// with a body never keeps the connection; bytes after complete headers change nothing (a
// session's buffer may already hold the next request); a refusal carries the two standard
// headers and a JSON error.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/server.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr uint16_t port = 36000;

bool sameRequest(const service::Request& a, const service::Request& b) {
  return a.Method == b.Method && a.Target == b.Target && a.Host == b.Host && a.Origin == b.Origin &&
         a.SecFetchSite == b.SecFetchSite && a.LocalPort == b.LocalPort;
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

    std::string more(bytes);
    more += "GET /next HTTP/1.1\r\n";
    const auto again = service::ParseRequest(more, port, limit);
    check(again.request && sameRequest(*again.request, request));
    check(again.hasBody == parsed.hasBody && again.keepAlive == parsed.keepAlive);
  }
  return 0;
}
