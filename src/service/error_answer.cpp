/*
 * Builds the JSON error answers, from the code to the finished headers and body.
 */
#include "service/error_answer.h"

#include "service/json.h"

namespace service {

std::string ErrorJSONOf(std::string_view code) {
  JSONWriter w;
  w.beginObject();
  w.plainKey("error");
  w.string(code);
  w.endObject();
  return w.take();
}

Response ErrorAnswerOf(int status, std::string_view code, bool head) {
  Response response;
  response.Status = status;
  SetStandardHeaders(response);
  response.Set("Content-Type", std::string(kJSONType));
  std::string body = ErrorJSONOf(code);
  // Read before the body is moved; a HEAD answer states the same length without the body.
  response.Set("Content-Length", std::to_string(body.size()));
  if (!head) response.Body = std::move(body);
  return response;
}

}  // namespace service
