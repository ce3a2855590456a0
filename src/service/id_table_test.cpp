#include "service/id_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace service {
namespace {

using catalogue::FacePtr;

// A Result of one family whose faces are count files, and the ids of those faces.
struct Faces {
  std::shared_ptr<catalogue::Result> scan = std::make_shared<catalogue::Result>();
  explicit Faces(int count) {
    scan->Families.emplace_back();
    for (int i = 0; i < count; ++i) {
      auto face = std::make_shared<fonts::Face>();
      face->Path = "/fonts/f" + std::to_string(i) + ".ttf";
      scan->Families[0].Faces.push_back(std::move(face));
    }
  }
  const FacePtr& operator[](size_t i) const { return scan->Families[0].Faces[i]; }
  size_t size() const { return scan->Families[0].Faces.size(); }
};

TEST(IDTable, FindsWhatWasPutAndNothingElse) {
  const Faces faces(3);
  IDTable table(faces.size(), faces.scan);
  for (size_t i = 0; i < faces.size(); ++i) table.Put(FaceIDOf(*faces[i]), faces[i]);
  for (size_t i = 0; i < faces.size(); ++i) {
    const FacePtr* found = table.find(FaceID(*faces[i]));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found, &faces[i]) << "refers to the face where the Result holds it";
  }
  EXPECT_EQ(table.size(), 3u);

  std::string upper = FaceID(*faces[0]);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string id = FaceID(*faces[0]);
  struct Case {
    const char* what;
    std::string text;
  };
  const Case refused[] = {
      {"upper case", upper},
      {"one digit short", id.substr(0, 15)},
      {"one digit more", id + "0"},
      {"not hex", id.substr(0, 15) + "g"},
      {"the right length of nothing", std::string(16, ' ')},
      {"empty", ""},
      {"an id of a face never put", FaceID(*Faces(4)[3])},
  };
  // Upper case differs from the id only where it has letters; an all-digit id would pass.
  ASSERT_NE(upper, id);
  for (const Case& c : refused) EXPECT_EQ(table.find(c.text), nullptr) << c.what;
}

TEST(IDTable, TheLaterOfTwoFacesWithOneIdStays) {
  const Faces faces(2);
  // Another Result's face at the same path: the same id.
  const Faces again(1);
  IDTable table(3, nullptr);
  table.Put(FaceIDOf(*faces[0]), faces[0]);
  table.Put(FaceIDOf(*faces[1]), faces[1]);
  table.Put(FaceIDOf(*again[0]), again[0]);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.find(FaceID(*faces[0])), &again[0]);
  EXPECT_EQ(table.find(FaceID(*faces[1])), &faces[1]);
}

// Ids put past the room asked for, and ids that land on each other's slots in a small table:
// every one is found again, and the table walks each once.
TEST(IDTable, GrowsAndWalksEveryId) {
  for (size_t room : {0u, 1u, 7u, 1000u}) {
    const Faces faces(1000);
    IDTable table(room, faces.scan);
    for (size_t i = 0; i < faces.size(); ++i) table.Put(FaceIDOf(*faces[i]), faces[i]);
    ASSERT_EQ(table.size(), faces.size()) << room;
    std::map<std::string, const FacePtr*> walked;
    for (const auto& [id, face] : table) walked[id.text()] = &face;
    EXPECT_EQ(walked.size(), faces.size()) << room;
    for (size_t i = 0; i < faces.size(); ++i) {
      EXPECT_EQ(table.find(FaceID(*faces[i])), &faces[i]) << room << " " << i;
      EXPECT_EQ(walked[FaceID(*faces[i])], &faces[i]) << room << " " << i;
    }
  }
  const IDTable empty;
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.begin(), empty.end());
  EXPECT_EQ(empty.find("0000000000000000"), nullptr);
}

}  // namespace
}  // namespace service
