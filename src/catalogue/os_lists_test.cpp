// The site's lists document as the catalogue reads it, whatever the site sent.
#include "catalogue/os_lists.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/os_lists_text.h"

namespace catalogue {
namespace {

using fixtures::ListsText;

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
  for (const auto& c : cases) EXPECT_EQ(ListsText(ReadOSLists(c.document)), c.lists) << c.document;
}

}  // namespace
}  // namespace catalogue
