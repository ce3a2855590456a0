/*
 * Runs siteLists against scripted local HTTP servers and compares the outcome, turned into text by
 * ListsText, with an expected string in which "none" stands for no lists. The tests cover a table
 * of good and bad answers, two origins side by side, a server that is gone and one that stays
 * silent.
 */
#include "app/site_lists.h"

#include <gtest/gtest.h>

#include "fixtures/http_server.h"
#include "fixtures/os_lists_text.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using fixtures::HttpServer;
using fixtures::ListsText;
using fixtures::Scripted;

TEST(SiteLists, FromTheSite) {
  const std::string good = R"({"windows":{"system":["arial"],"optional":["x"]}})";
  // Valid JSON whose first value ends early, padded past 4 MiB: still refused, because the
  // body was cut.
  std::string padded = good + std::string(4 * 1024 * 1024, ' ');
  // A document of exactly 4 MiB is read whole.
  std::string exact = R"({"windows":{"system":["arial"]},"pad":")";
  // The 2 leaves room for the closing quote and brace: 39 opening bytes, 4,194,263 of padding and
  // those 2 make 4,194,304.
  exact += std::string(4 * 1024 * 1024 - exact.size() - 2, 'p') + "\"}";
  ASSERT_EQ(exact.size(), 4u * 1024 * 1024);

  struct Case {
    const char* name;
    Scripted script;
    const char* lists;
  };
  const Case cases[] = {
      {"lists", {200, good}, "system[arial,] optional[x,]"},
      {"extra keys",
       {200, R"({"v":2,"windows":{"system":["a"],"more":[]}})"},
       "system[a,] optional[]"},
      {"letter case", {200, R"({"Windows":{"SYSTEM":["a"]}})"}, "system[a,] optional[]"},
      {"other content type", {200, good, "text/plain"}, "system[arial,] optional[x,]"},
      {"404", {404, good}, "none"},
      {"500", {500, good}, "none"},
      {"204", {204, ""}, "none"},
      {"html page", {200, "<html><body>Fonts</body></html>", "text/html"}, "none"},
      {"over 4 MiB", {200, padded}, "none"},
      {"exactly 4 MiB", {200, exact}, "system[arial,] optional[]"},
      // What came is a whole JSON value, but the connection ended before the stated length.
      {"broken off", {.raw = "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + good}, "none"},
  };
  for (const auto& c : cases) {
    // A new server for each case starts the hit count afresh, so one hit shows that a failed
    // answer is not asked for again.
    HttpServer server;
    server.on("/os-fonts.json", c.script);
    EXPECT_EQ(ListsText(siteLists(server.origin())), c.lists) << c.name;
    EXPECT_EQ(server.hits("/os-fonts.json"), 1) << c.name;
  }
}

TEST(SiteLists, EachSiteItsOwnLists) {
  HttpServer one, two;
  one.on("/os-fonts.json", {200, R"({"windows":{"system":["one"]}})"});
  two.on("/os-fonts.json", {200, R"({"windows":{"system":["two"]}})"});
  EXPECT_EQ(ListsText(siteLists(two.origin())), "system[two,] optional[]");
  EXPECT_EQ(one.hits("/os-fonts.json"), 0);

  // The optional lets the server be destroyed before the request, while its origin, copied first,
  // is still there to ask.
  std::optional<HttpServer> gone(std::in_place);
  const std::string closed = gone->origin();
  gone.reset();
  EXPECT_EQ(ListsText(siteLists(closed)), "none");
}

TEST(SiteLists, SiteThatNeverAnswers) {
  HttpServer server;
  server.on("/os-fonts.json", {.silent = true});
  EXPECT_EQ(ListsText(siteLists(server.origin(), 500ms)), "none");
  // The hit proves that the request arrived, so "none" came from the time-out and not from a
  // failed connection.
  EXPECT_EQ(server.hits("/os-fonts.json"), 1);
}

}  // namespace
}  // namespace app
