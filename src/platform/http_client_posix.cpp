// The GET through libcurl's easy interface, one handle per request.
//
// libcurl is loaded on the first request, not when the program starts: with its TLS, name and
// compression libraries it is two dozen shared objects, which --version and --list would
// otherwise load for nothing on every start.
#include "platform/http_client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>

#include "platform/library_symbols_posix.h"

namespace platform {
namespace {

struct DlClose {
  void operator()(void* library) const { dlclose(library); }
};

// The few entry points used, looked up once.
struct Curl {
  std::unique_ptr<void, DlClose> library;
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_perform) easyPerform = nullptr;
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&curl_easy_strerror) easyStrerror = nullptr;
};

// libcurl, initialised; none when it cannot be loaded. curl_global_init is not safe to race
// with other threads' first use, so it runs once, here.
const Curl* curl() {
  static const std::unique_ptr<Curl> loaded = [] {
    auto c = std::make_unique<Curl>();
    c->library.reset(dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL));
    void* lib = c->library.get();
    if (!lib || !BindSymbol(lib, "curl_global_init", c->globalInit) ||
        !BindSymbol(lib, "curl_easy_init", c->easyInit) ||
        !BindSymbol(lib, "curl_easy_cleanup", c->easyCleanup) ||
        !BindSymbol(lib, "curl_easy_setopt", c->easySetopt) ||
        !BindSymbol(lib, "curl_easy_perform", c->easyPerform) ||
        !BindSymbol(lib, "curl_easy_getinfo", c->easyGetinfo) ||
        !BindSymbol(lib, "curl_easy_strerror", c->easyStrerror))
      return std::unique_ptr<Curl>();
    c->globalInit(CURL_GLOBAL_DEFAULT);
    return c;
  }();
  return loaded.get();
}

struct EasyCleanup {
  void (*cleanup)(CURL*);
  void operator()(CURL* handle) const { cleanup(handle); }
};

struct Sink {
  std::string* body;
  size_t limit;
  bool cut = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t bytes = size * count;
  const size_t room = sink->limit - sink->body->size();
  if (bytes > room) {
    sink->body->append(data, room);
    sink->cut = true;
    return 0;  // stops the transfer: what follows the limit is never read
  }
  sink->body->append(data, bytes);
  return bytes;
}

}  // namespace

std::expected<HttpResponse, std::string> HttpGet(const std::string& url,
                                                 std::chrono::milliseconds timeout,
                                                 size_t bodyLimit) {
  const Curl* c = curl();
  if (!c) return std::unexpected("libcurl could not be loaded");
  std::unique_ptr<CURL, EasyCleanup> handle(c->easyInit(), EasyCleanup{c->easyCleanup});
  if (!handle) return std::unexpected("curl_easy_init failed");
  CURL* h = handle.get();

  HttpResponse response;
  Sink sink{&response.Body, bodyLimit};
  char error[CURL_ERROR_SIZE] = {};
  const long ms = timeout.count() > 0 ? static_cast<long>(timeout.count()) : 1;

  c->easySetopt(h, CURLOPT_URL, url.c_str());
  c->easySetopt(h, CURLOPT_ERRORBUFFER, error);
  // No signals: the time-out must work from any thread.
  c->easySetopt(h, CURLOPT_NOSIGNAL, 1L);
  c->easySetopt(h, CURLOPT_TIMEOUT_MS, ms);
  c->easySetopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  c->easySetopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  c->easySetopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  c->easySetopt(h, CURLOPT_MAXREDIRS, 10L);
  c->easySetopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  c->easySetopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  c->easySetopt(h, CURLOPT_USERAGENT, "morvanta-helper/" MH_VERSION);
  c->easySetopt(h, CURLOPT_WRITEFUNCTION, collect);
  c->easySetopt(h, CURLOPT_WRITEDATA, &sink);

  const CURLcode rc = c->easyPerform(h);
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && sink.cut))
    return std::unexpected(error[0] ? std::string(error) : std::string(c->easyStrerror(rc)));

  long status = 0;
  c->easyGetinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.Status = static_cast<int>(status);
  response.Cut = sink.cut;
  return response;
}

}  // namespace platform
