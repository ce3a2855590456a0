#include "service/face_id.h"

#include <gtest/gtest.h>

#include "platform/crypto.h"
#include "platform/hex.h"

namespace service {
namespace {

fonts::Face face(std::string path, int64_t index) {
  fonts::Face f;
  f.Path = std::move(path);
  f.Index = index;
  return f;
}

TEST(FaceID, KeysAndIds) {
  struct Case {
    std::string path;
    int64_t index;
    const char* key;
    const char* id;  // empty: only the key is checked
  };
  const Case cases[] = {
      {R"(C:\Windows\Fonts\arial.ttf)", -1, R"(C:\Windows\Fonts\arial.ttf#)", "9beaa3b47fae3128"},
      {R"(C:\Windows\Fonts\cambria.ttc)", 1, R"(C:\Windows\Fonts\cambria.ttc#1)",
       "0786adfd84ef8cd3"},
      {R"(C:\Windows\Fonts\cambria.ttc)", 0, R"(C:\Windows\Fonts\cambria.ttc#0)", ""},
      {"/usr/share/fonts/a.ttc", 12, "/usr/share/fonts/a.ttc#12", ""},
      // The path is hashed as stored: separators and letter case are not touched.
      {"C:/Windows/Fonts/Arial.TTF", -1, "C:/Windows/Fonts/Arial.TTF#", ""},
      {"", -1, "#", ""},
  };
  for (const auto& c : cases) {
    auto f = face(c.path, c.index);
    EXPECT_EQ(FaceKey(f), c.key);
    std::string id = FaceID(f);
    ASSERT_EQ(id.size(), 16u) << c.key;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    if (*c.id) {
      EXPECT_EQ(id, c.id) << c.key;
    }
  }
}

// The id held in place spells its key: the table finds by the key what the list shows as text.
TEST(FaceID, TheHeldIdSpellsItsKey) {
  const struct {
    uint64_t key;
    const char* text;
  } cases[] = {
      {0, "0000000000000000"},
      {0x9beaa3b47fae3128, "9beaa3b47fae3128"},
      {0xffffffffffffffff, "ffffffffffffffff"},
      {0x0123456789abcdef, "0123456789abcdef"},
  };
  for (const auto& c : cases) {
    const FaceIDText id(c.key);
    EXPECT_EQ(id.view(), c.text);
    EXPECT_EQ(id.key(), c.key) << c.text;
  }
  // Paths on either side of what is hashed without an allocation: each id is the first bytes
  // of the digest of the key as written out in full.
  for (size_t length : {1u, 400u, 491u, 492u, 493u, 511u, 512u, 2000u}) {
    const std::string path(length, 'd');
    const fonts::Face f = face(path, 123456789);
    ASSERT_EQ(FaceKey(f), path + "#123456789");
    const platform::Sha256Digest digest = platform::Sha256(path + "#123456789");
    std::string want;
    for (size_t i = 0; i < 8; ++i) {
      want += platform::HexDigit(digest[i] >> 4);
      want += platform::HexDigit(digest[i]);
    }
    EXPECT_EQ(FaceIDOf(f).view(), want) << length;
    EXPECT_EQ(FaceIDOf(f), FaceIDText(FaceIDOf(f).key())) << length;
  }
}

TEST(FaceID, EveryPartOfTheKeyCounts) {
  const std::string base = FaceID(face(R"(C:\Windows\Fonts\arial.ttf)", -1));
  EXPECT_EQ(FaceID(face(R"(C:\Windows\Fonts\arial.ttf)", -1)), base);
  EXPECT_NE(FaceID(face(R"(C:\Windows\Fonts\ARIAL.TTF)", -1)), base);
  EXPECT_NE(FaceID(face(R"(C:\Windows\Fonts\arial.ttf)", 0)), base);
  EXPECT_NE(FaceID(face("C:/Windows/Fonts/arial.ttf", -1)), base);
  EXPECT_NE(FaceID(face("/f.ttc", 1)), FaceID(face("/f.ttc", 10)));
}

}  // namespace
}  // namespace service
