// One HTTP GET with an overall time-out and a limit on the body: libcurl in the native build,
// WinHTTP in the Windows build. The site lists fetch (app/site_lists.cpp) is its caller. TLS
// certificates are checked as the system's defaults say; redirects are followed as a browser
// would, within the same time-out.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

namespace platform {

struct HttpResponse {
  int Status = 0;
  std::string Body;  // at most the limit's bytes
  bool Cut = false;  // the server sent more than the limit: Body holds only its first bytes
};

// The answer to GET url, or a message when none came in time (no connection, a refused
// certificate, the time-out, a body that broke off). timeout bounds everything from connecting
// to the last byte of the body. A body longer than bodyLimit is not read further and comes back
// cut.
std::expected<HttpResponse, std::string> HttpGet(const std::string& url,
                                                 std::chrono::milliseconds timeout,
                                                 size_t bodyLimit);

}  // namespace platform
