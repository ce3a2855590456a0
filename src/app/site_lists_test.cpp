#include "app/site_lists.h"

#include <gtest/gtest.h>

#include "fixtures/http_server.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using catalogue::OSLists;
using catalogue::WindowsLists;
using fixtures::HttpServer;
using fixtures::Scripted;

// A printable form of the outcome: "none", "no windows", or the two lists.
std::string shown(const std::optional<OSLists>& lists) {
  if (!lists) return "none";
  if (!lists->Windows) return "no windows";
  std::string out = "system[";
  for (const auto& s : lists->Windows->System) out += s + ",";
  out += "] optional[";
  for (const auto& s : lists->Windows->Optional) out += s + ",";
  return out + "]";
}

TEST(ReadOSLists, Documents) {
  struct Case {
    std::string document;
    const char* lists;
  };
  const Case cases[] = {
      {R"({})", "no windows"},
      {R"({"windows":null})", "no windows"},
      {R"({"windows":{"system":[]}})", "system[] optional[]"},
      {R"({"windows":{}})", "system[] optional[]"},
      {R"({"windows":{"system":["arial","calibri"],"optional":["bahnschrift"]}})",
       "system[arial,calibri,] optional[bahnschrift,]"},
      {R"({"windows":{"optional":["x"]}})", "system[] optional[x,]"},
      {R"({"windows":{"system":null,"optional":["x"]}})", "system[] optional[x,]"},
      // Letter case of keys does not matter; of entries it does (they are compared exactly).
      {R"({"WINDOWS":{"System":["Arial"],"OPTIONAL":["b"]}})", "system[Arial,] optional[b,]"},
      // Keys the records do not have are passed over, whatever they hold.
      {R"({"version":3,"macos":{"system":["q"]},"x":[[[{"windows":1}]]],)"
       R"("windows":{"notes":{"system":[1]},"system":["a"],"count":2}})",
       "system[a,] optional[]"},
      // Only the first value is read.
      {R"({"windows":{"system":["a"]}} and then <html>)", "system[a,] optional[]"},
      {R"({} {"windows":{"system":["a"]}})", "no windows"},
      // Repeated keys: a later list replaces, a later "windows" object adds, a later null clears.
      {R"({"windows":{"system":["a"],"system":["b"]}})", "system[b,] optional[]"},
      {R"({"windows":{"system":["a"]},"Windows":{"optional":["b"]}})", "system[a,] optional[b,]"},
      {R"({"windows":{"system":["a"]},"windows":null})", "no windows"},
      {R"({"windows":{"system":["a",null]}})", "system[a,,] optional[]"},
      {"\xEF\xBB\xBF{\"windows\":{}}", "system[] optional[]"},
      // Unreadable: not JSON, not an object, wrong types, cut short.
      {"", "none"},
      {"<!DOCTYPE html><html><body>Not here</body></html>", "none"},
      {"null", "none"},
      {"[]", "none"},
      {R"("windows")", "none"},
      {R"({"windows":5})", "none"},
      {R"({"windows":[]})", "none"},
      {R"({"windows":{"system":"arial"}})", "none"},
      {R"({"windows":{"system":{"arial":1}}})", "none"},
      {R"({"windows":{"system":[1]}})", "none"},
      {R"({"windows":{"system":[["a"]]}})", "none"},
      {R"({"windows":{"system":["a"])", "none"},
      {R"({"windows":{"system":["a",]}})", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(readOSLists(c.document)), c.lists) << c.document;
}

TEST(SiteLists, FromTheSite) {
  const std::string good = R"({"windows":{"system":["arial"],"optional":["x"]}})";
  // Valid JSON whose first value ends early, padded past 4 MiB: still refused, because the
  // body was cut.
  std::string padded = good + std::string(4 * 1024 * 1024, ' ');
  // A document of exactly 4 MiB is read whole.
  std::string exact = R"({"windows":{"system":["arial"]},"pad":")";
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
    HttpServer server;
    server.on("/os-fonts.json", c.script);
    EXPECT_EQ(shown(siteLists(server.origin())), c.lists) << c.name;
    EXPECT_EQ(server.hits("/os-fonts.json"), 1) << c.name;
  }
}

TEST(SiteLists, EachSiteItsOwnLists) {
  HttpServer one, two;
  one.on("/os-fonts.json", {200, R"({"windows":{"system":["one"]}})"});
  two.on("/os-fonts.json", {200, R"({"windows":{"system":["two"]}})"});
  EXPECT_EQ(shown(siteLists(two.origin())), "system[two,] optional[]");
  EXPECT_EQ(one.hits("/os-fonts.json"), 0);

  std::optional<HttpServer> gone(std::in_place);
  const std::string closed = gone->origin();
  gone.reset();
  EXPECT_EQ(shown(siteLists(closed)), "none");
}

TEST(SiteLists, SiteThatNeverAnswers) {
  HttpServer server;
  server.on("/os-fonts.json", {.silent = true});
  EXPECT_EQ(shown(siteLists(server.origin(), 500ms)), "none");
  EXPECT_EQ(server.hits("/os-fonts.json"), 1);
}

}  // namespace
}  // namespace app
