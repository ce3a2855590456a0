// The JSON error answers of the service: {"error":"<code>"} with the two standard headers that
// every answer carries (SetStandardHeaders, http_message.h), refusals included. The handler
// (handler.cpp) writes its refusals and a request that failed with them; the server (server.cpp)
// writes with them what it refuses before a handler runs and the answer of a handler that threw,
// so both give the same bytes.
#pragma once

#include <string>
#include <string_view>

#include "service/http_message.h"

namespace service {

inline constexpr std::string_view kJSONType = "application/json; charset=utf-8";
// The code of an answer whose request failed on our side (500).
inline constexpr std::string_view kFailedCode = "failed";

// {"error":"<code>"}, written by the one JSON writer (json.h).
std::string ErrorJSONOf(std::string_view code);

// A whole error answer: the standard headers, the JSON type, the length and (but for a HEAD
// request) the body.
Response ErrorAnswerOf(int status, std::string_view code, bool head = false);

// The answer to a request that failed on our side: 500 "failed".
inline Response FailedAnswerOf(bool head = false) {
  return ErrorAnswerOf(500, kFailedCode, head);
}

}  // namespace service
