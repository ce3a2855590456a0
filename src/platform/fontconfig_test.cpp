#include <gtest/gtest.h>

#include "platform/fontconfig.h"

namespace platform {
namespace {

using namespace std::string_literals;

// File names may hold line breaks and any byte but NUL: only NUL separates them.
TEST(FilesOfListing, SplitsAtNulOnly) {
  const struct {
    std::string output;
    std::vector<std::string> files;
  } cases[] = {
      {""s, {}},
      {"/a.ttf\0"s, {"/a.ttf"}},
      {"/a.ttf\0/b\nc.ttf\0"s, {"/a.ttf", "/b\nc.ttf"}},
      {"/sp ace\r\t.otf\0/\xc3\xab.ttc\0"s, {"/sp ace\r\t.otf", "/\xc3\xab.ttc"}},
      // No empty names, and a last name without its NUL still counts.
      {"\0\0/a.ttf\0\0/b.ttf"s, {"/a.ttf", "/b.ttf"}},
  };
  for (const auto& c : cases) EXPECT_EQ(FilesOfListing(c.output), c.files) << c.output;
}

}  // namespace
}  // namespace platform
