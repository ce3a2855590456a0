// The GET through libcurl's easy interface, one handle per request.
#include "platform/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace platform {
namespace {

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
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
  // curl_global_init is not safe to race with other threads' first use; once is enough.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
  if (!handle) return std::unexpected("curl_easy_init failed");
  CURL* h = handle.get();

  HttpResponse response;
  Sink sink{&response.Body, bodyLimit};
  char error[CURL_ERROR_SIZE] = {};
  const long ms = timeout.count() > 0 ? static_cast<long>(timeout.count()) : 1;

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  // No signals: the time-out must work from any thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, ms);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "morvanta-helper/" MH_VERSION);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

  const CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && sink.cut))
    return std::unexpected(error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)));

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.Status = static_cast<int>(status);
  response.Cut = sink.cut;
  return response;
}

}  // namespace platform
