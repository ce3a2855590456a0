#include "service/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace service {
namespace {

std::vector<uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  struct Case {
    std::string_view bytes, text;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      // Both characters beyond the letters and digits, and every high bit.
      {std::string_view("\xfb\xff\xbf\xff\xff\xff", 6), "+/+/////"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(Base64Encode(bytesOf(c.bytes)), c.text);
    EXPECT_EQ(Base64Decode(c.text), std::string(c.bytes));
  }
}

TEST(Base64, RefusesTextThatIsNotPaddedStandardBase64) {
  for (std::string_view text : {
           "Zg",        // unpadded
           "Zg=",       // short
           "Z===",      // three pads
           "Zg=a",      // padding before the end of the quad
           "Zg==Zm8=",  // padding before the last quad
           "====",      //
           "Zh==",      // bits the padding drops are set
           "Zm9=",      //
           "Zm9v!A==",  // outside the alphabet
           "Zm9-",      // the URL-safe alphabet is not this one
           "Zm9_",      //
           "Zm 9",      //
       }) {
    EXPECT_EQ(Base64Decode(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace service
