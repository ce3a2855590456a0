// The GET through WinHTTP in synchronous mode. WinHTTP has time-outs per step only, so before
// every blocking step the steps' time-outs are set to what is left of the overall one.
#include "platform/http_client.h"

// windows.h first: the other Windows headers need its types.
#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

#include "platform/text.h"
#include "platform/win_handle.h"

namespace platform {
namespace {

// A session, connection or request: WinHttpCloseHandle.
struct InternetKind {
  using Handle = HINTERNET;
  static Handle none() { return nullptr; }
  static void close(Handle h) { WinHttpCloseHandle(h); }
};
using Internet = WinOwned<InternetKind>;

std::string lastError(const char* step) {
  return std::string(step) + " failed (" + std::to_string(GetLastError()) + ")";
}

using Clock = std::chrono::steady_clock;

// Sets the steps' time-outs from the time left; false when none is left. Sending runs three
// steps one after the other (resolving the name, connecting, sending), so each of them gets a
// third of what is left; the steps after it run one at a time and get all of it.
bool limitTo(HINTERNET request, Clock::time_point deadline, bool sending) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  // 0 would mean "wait for ever" to WinHTTP.
  const int all = static_cast<int>(std::clamp<long long>(left, 1, INT_MAX));
  const int step = sending ? std::max(1, all / 3) : all;
  // The wait for the response headers has a time-out of its own, apart from the receive one.
  DWORD headers = static_cast<DWORD>(all);
  return WinHttpSetTimeouts(request, step, step, step, all) &&
         WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers,
                          sizeof headers);
}

// The Content-Length the server stated, or none (no such header, or not a plain number).
std::optional<uint64_t> contentLength(HINTERNET request) {
  wchar_t text[32];
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                           text, &size, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  const size_t chars = size / sizeof(wchar_t);
  if (chars == 0) return std::nullopt;
  uint64_t value = 0;
  for (size_t i = 0; i < chars; ++i) {
    if (text[i] < L'0' || text[i] > L'9' || value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(text[i] - L'0');
  }
  return value;
}

// The parts of an http or https address WinHTTP connects with.
struct Address {
  std::wstring host;
  std::wstring path;  // with the query; "/" when the address has none
  INTERNET_PORT port = 0;
  bool secure = false;
};

std::expected<Address, std::string> addressOf(const std::wstring& wideUrl) {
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
  Address address{.host = std::wstring(parts.lpszHostName, parts.dwHostNameLength),
                  .path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength),
                  .port = parts.nPort,
                  .secure = parts.nScheme == INTERNET_SCHEME_HTTPS};
  if (parts.lpszExtraInfo) address.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (address.path.empty()) address.path = L"/";
  return address;
}

// The body of the answer to request into response, at most bodyLimit bytes (Cut when there were
// more), each read within the deadline.
std::expected<void, std::string> readBody(HINTERNET request, Clock::time_point deadline,
                                          size_t bodyLimit, HttpResponse& response) {
  char buffer[16384];
  for (;;) {
    if (!limitTo(request, deadline, false)) return std::unexpected("timed out");
    DWORD read = 0;
    if (!WinHttpReadData(request, buffer, sizeof buffer, &read))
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
  // WinHTTP ends the body without an error when the connection closes early, so a body shorter
  // than its stated length is caught here: it broke off, and what came is not the document.
  if (!response.Cut) {
    if (auto length = contentLength(request); length && *length != response.Body.size())
      return std::unexpected("the body broke off");
  }
  return {};
}

}  // namespace

std::expected<HttpResponse, std::string> HttpGet(const std::string& url,
                                                 std::chrono::milliseconds timeout,
                                                 size_t bodyLimit) {
  const auto deadline = Clock::now() + timeout;
  const auto address = addressOf(Wide(url));
  if (!address) return std::unexpected(address.error());

  Internet session(WinHttpOpen(L"morvanta-helper/" MH_VERSION, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return std::unexpected(lastError("WinHttpOpen"));
  Internet connection(WinHttpConnect(session.get(), address->host.c_str(), address->port, 0));
  if (!connection) return std::unexpected(lastError("WinHttpConnect"));
  Internet request(WinHttpOpenRequest(connection.get(), L"GET", address->path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      address->secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return std::unexpected(lastError("WinHttpOpenRequest"));

  if (!limitTo(request.get(), deadline, true)) return std::unexpected("timed out");
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                          0, 0, 0))
    return std::unexpected(lastError("WinHttpSendRequest"));
  if (!limitTo(request.get(), deadline, false)) return std::unexpected("timed out");
  if (!WinHttpReceiveResponse(request.get(), nullptr))
    return std::unexpected(lastError("WinHttpReceiveResponse"));

  HttpResponse response;
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return std::unexpected(lastError("WinHttpQueryHeaders"));
  response.Status = static_cast<int>(status);

  if (auto body = readBody(request.get(), deadline, bodyLimit, response); !body)
    return std::unexpected(body.error());
  return response;
}

}  // namespace platform
