#include "service/face_id.h"

#include <gtest/gtest.h>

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
