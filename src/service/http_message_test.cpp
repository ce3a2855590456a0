// The headers every answer carries: set in their order, and never twice, whatever the answer
// held before (a route that set its own cache rule is overruled, its other headers kept).
#include "service/http_message.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace service {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(SetStandardHeaders, SetsBothOnceInOrder) {
  const struct {
    const char* what;
    Headers before, after;
  } cases[] = {
      {"none before", {}, {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}}},
      {"others kept before them",
       {{"Content-Type", "image/gif"}},
       {{"Content-Type", "image/gif"},
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"}}},
      {"a cache rule of its own replaced in place",
       {{"Cache-Control", "max-age=60"}, {"Vary", "Origin"}},
       {{"Cache-Control", "no-store"}, {"Vary", "Origin"}, {"X-Content-Type-Options", "nosniff"}}},
      {"set twice, still once each",
       {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}},
       {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}}},
  };
  for (const auto& c : cases) {
    Response response;
    response.Headers = c.before;
    SetStandardHeaders(response);
    EXPECT_EQ(response.Headers, c.after) << c.what;
  }
}

}  // namespace
}  // namespace service
