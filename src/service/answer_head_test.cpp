// The head the server writes itself must be, byte for byte, what Beast's serializer wrote for the
// same answer before: every client (and every cache of a browser) has only ever seen those bytes.
// Each case is written both ways, the old way by building the message as the server did and
// taking the header part of the serializer's output.
#include "service/answer_head.h"

#include <gtest/gtest.h>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "service/error_answer.h"
#include "service/server.h"

namespace service {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// The head as the server's Beast serializer gave it: the message built as the server built it,
// its body a view of bytes (none here: the head does not depend on them).
std::string serializedHeadOf(const Response& response, unsigned version, bool keepAlive, bool head,
                             uint64_t lengthIfNone) {
  using SpanBody = http::span_body<const char>;
  http::response<SpanBody> message;
  message.version(version);
  message.result(static_cast<unsigned>(response.Status));
  for (const auto& [name, value] : response.Headers) message.insert(name, value);
  const bool noBody = response.Status == 204 || response.Status == 304 || response.Status < 200;
  if (!response.Get("Content-Length") && !noBody && !head)
    message.set(http::field::content_length, std::to_string(lengthIfNone));
  message.keep_alive(keepAlive);
  http::serializer<false, SpanBody> serializer(message);
  serializer.split(true);
  std::string out;
  beast::error_code error;
  while (!serializer.is_header_done() && !error) {
    serializer.next(error, [&](beast::error_code&, const auto& buffers) {
      for (const auto buffer : beast::buffers_range_ref(buffers))
        out.append(static_cast<const char*>(buffer.data()), buffer.size());
      serializer.consume(beast::buffer_bytes(buffers));
    });
  }
  return out;
}

Response answerWith(int status, std::vector<std::pair<std::string, std::string>> headers) {
  Response response;
  response.Status = status;
  response.Headers = std::move(headers);
  return response;
}

TEST(AnswerHead, TheBytesBeastsSerializerWrote) {
  const Response list = answerWith(200, {{"Cache-Control", "no-store"},
                                         {"X-Content-Type-Options", "nosniff"},
                                         {"Vary", "Origin"},
                                         {"Content-Type", "application/json; charset=utf-8"},
                                         {"Content-Length", "35888"}});
  const Response noLength = answerWith(200, {{"Content-Type", "text/plain"}});
  const struct {
    const char* what;
    Response response;
    unsigned version;
    bool keepAlive, head;
  } cases[] = {
      {"the list, kept alive", list, 11, true, false},
      {"the list, closing", list, 11, false, false},
      {"HTTP/1.0 kept alive says so", list, 10, true, false},
      {"HTTP/1.0 closing says nothing", list, 10, false, false},
      {"HEAD of the list", list, 11, true, true},
      {"no length: the server's comes last", noLength, 11, true, false},
      {"no length, closing", noLength, 11, false, false},
      {"no length for HEAD: none added", noLength, 11, true, true},
      {"204 gets no length", answerWith(204, {{"Vary", "Origin"}}), 11, true, false},
      {"304 gets no length", answerWith(304, {}), 11, true, false},
      {"a refusal", RefusalOf(431), 11, false, false},
      {"421", ErrorAnswerOf(421, "misdirected"), 11, true, false},
      {"404 over HTTP/1.0", ErrorAnswerOf(404, "not_found"), 10, false, false},
      {"500", FailedAnswerOf(), 11, true, false},
      {"a status without a reason of its own", answerWith(299, {}), 11, true, false},
      {"white space around a value is trimmed", answerWith(200, {{"X-A", " \t padded \t"}}), 11,
       true, false},
      {"an empty value", answerWith(200, {{"X-Empty", ""}}), 11, true, false},
      {"names that differ in case only stand together",
       answerWith(200, {{"X-One", "1"}, {"X-Two", "2"}, {"x-one", "3"}}), 11, true, false},
      {"a Connection field of the handler's, closing",
       answerWith(200, {{"Connection", "upgrade"}, {"Content-Length", "0"}}), 11, false, false},
      {"a Connection field of the handler's, HTTP/1.0 kept alive",
       answerWith(200, {{"Connection", "close"}, {"Content-Length", "0"}}), 10, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnswerHeadOf(c.response, c.version, c.keepAlive, c.head, 1234),
              serializedHeadOf(c.response, c.version, c.keepAlive, c.head, 1234))
        << c.what;
  }
  // One written out, so that what the comparison holds to is in view.
  EXPECT_EQ(AnswerHeadOf(noLength, 10, true, false, 7),
            "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 7\r\n"
            "Connection: keep-alive\r\n\r\n");
}

// A field Beast cannot hold ends the answer as it did (the server closes that connection).
TEST(AnswerHead, AFieldPastWhatBeastHoldsThrows) {
  EXPECT_THROW(
      AnswerHeadOf(answerWith(200, {{"X-Huge", std::string(70000, 'h')}}), 11, true, false, 0),
      std::length_error);
  EXPECT_THROW(AnswerHeadOf(answerWith(200, {{std::string(70000, 'n'), "v"}}), 11, true, false, 0),
               std::length_error);
}

}  // namespace
}  // namespace service
