// Beast's serializer walks a chain of buffer views for every answer, which cost more than
// writing the answer; the head is a few short fields, so it is written into one string here,
// field by field as the serializer would have given them.
#include "service/answer_head.h"

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

namespace service {

namespace http = boost::beast::http;

std::string AnswerHeadOf(const Response& response, unsigned version, bool keepAlive, bool head,
                         uint64_t lengthIfNone) {
  http::response<http::empty_body> message;
  message.version(version);
  message.result(static_cast<unsigned>(response.Status));
  for (const auto& [name, value] : response.Headers) message.insert(name, value);
  const int status = response.Status;
  const bool noBody = status == 204 || status == 304 || status < 200;
  if (!response.Get("Content-Length") && !noBody && !head)
    message.set(http::field::content_length, std::to_string(lengthIfNone));
  message.keep_alive(keepAlive);
  const http::fields& fields = message.base();

  const auto reason = message.reason();
  size_t size = 13 + reason.size() + 2 + 2;
  for (const auto& field : fields)
    size += field.name_string().size() + 2 + field.value().size() + 2;
  std::string out;
  out.reserve(size);
  out += "HTTP/";
  out += static_cast<char>('0' + version / 10);
  out += '.';
  out += static_cast<char>('0' + version % 10);
  out += ' ';
  out += static_cast<char>('0' + status / 100 % 10);
  out += static_cast<char>('0' + status / 10 % 10);
  out += static_cast<char>('0' + status % 10);
  out += ' ';
  out += reason;
  out += "\r\n";
  for (const auto& field : fields) {
    out += field.name_string();
    out += ": ";
    out += field.value();
    out += "\r\n";
  }
  out += "\r\n";
  return out;
}

}  // namespace service
