// The GET through WinHTTP in synchronous mode. WinHTTP has time-outs per step only, so before
// every blocking step the steps' time-outs are set to what is left of the overall one.
#include "platform/http_client.h"

// windows.h first: the other Windows headers need its types.
#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <climits>

#include "platform/text.h"

namespace platform {
namespace {

class Internet {
 public:
  explicit Internet(HINTERNET handle) : handle_(handle) {}
  ~Internet() {
    if (handle_) WinHttpCloseHandle(handle_);
  }
  Internet(const Internet&) = delete;
  Internet& operator=(const Internet&) = delete;
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

std::string lastError(const char* step) {
  return std::string(step) + " failed (" + std::to_string(GetLastError()) + ")";
}

using Clock = std::chrono::steady_clock;

// Sets every step's time-out to the time left; false when none is left.
bool limitTo(HINTERNET request, Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  // 0 would mean "wait for ever" to WinHTTP.
  int ms = static_cast<int>(std::clamp<long long>(left, 1, INT_MAX));
  // The wait for the response headers has a time-out of its own, apart from the receive one.
  DWORD headers = static_cast<DWORD>(ms);
  return WinHttpSetTimeouts(request, ms, ms, ms, ms) &&
         WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers,
                          sizeof headers);
}

}  // namespace

std::expected<HttpResponse, std::string> HttpGet(const std::string& url,
                                                 std::chrono::milliseconds timeout,
                                                 size_t bodyLimit) {
  const auto deadline = Clock::now() + timeout;
  const std::wstring wideUrl = Wide(url);

  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts))
    return std::unexpected(lastError("WinHttpCrackUrl"));
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return std::unexpected("not an http or https address");
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo) path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  Internet session(WinHttpOpen(L"morvanta-helper/" MH_VERSION, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return std::unexpected(lastError("WinHttpOpen"));
  Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return std::unexpected(lastError("WinHttpConnect"));
  Internet request(
      WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                         WINHTTP_DEFAULT_ACCEPT_TYPES,
                         parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return std::unexpected(lastError("WinHttpOpenRequest"));

  if (!limitTo(request.get(), deadline)) return std::unexpected("timed out");
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                          0, 0, 0))
    return std::unexpected(lastError("WinHttpSendRequest"));
  if (!limitTo(request.get(), deadline)) return std::unexpected("timed out");
  if (!WinHttpReceiveResponse(request.get(), nullptr))
    return std::unexpected(lastError("WinHttpReceiveResponse"));

  HttpResponse response;
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return std::unexpected(lastError("WinHttpQueryHeaders"));
  response.Status = static_cast<int>(status);

  char buffer[16384];
  for (;;) {
    if (!limitTo(request.get(), deadline)) return std::unexpected("timed out");
    DWORD read = 0;
    if (!WinHttpReadData(request.get(), buffer, sizeof buffer, &read))
      return std::unexpected(lastError("WinHttpReadData"));
    if (read == 0) break;
    const size_t room = bodyLimit - response.Body.size();
    if (read > room) {
      response.Body.append(buffer, room);
      response.Cut = true;
      break;
    }
    response.Body.append(buffer, read);
  }
  return response;
}

}  // namespace platform
