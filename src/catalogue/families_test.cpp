// Hiding and grouping over hand-made faces. Each face carries a tag in its Path so that a case
// can say which faces a family keeps, and in which order.
#include "catalogue/families.h"

#include <gtest/gtest.h>

#include "fixtures/print_enums.h"

namespace catalogue {
namespace {

using fonts::Origin;

// A face in short form. The defaults describe a plain upright face of weight 400 with no origin,
// so a row names just the fields its case turns on. The order of the fields matters, since the
// rows use designated initializers, which must follow it.
struct Made {
  std::string tag, family, style = "Regular", postscript, full;
  int64_t weight = 400;
  bool italic = false;
  Origin origin = Origin::None;
  std::string source = "Another folder";
};

// Puts the tag in Path, which grouping does not look at, so the tag can be read back from the
// result without affecting it.
FacePtr faceOf(const Made& m) {
  fonts::Face face;
  face.Path = m.tag;
  face.Family = m.family;
  face.Style = m.style;
  face.PostscriptName = m.postscript;
  face.FullName = m.full;
  face.Weight = m.weight;
  face.Italic = m.italic;
  face.Origin = m.origin;
  face.Source = m.source;
  return std::make_shared<const fonts::Face>(std::move(face));
}

// What a case expects of one family. The origin is kept as its text, where "" stands for
// Origin::None, and tags lists the kept faces in their final order.
struct Want {
  std::string name, key, origin;
  std::vector<std::string> sources, tags;
  // Lets EXPECT_EQ compare whole vectors of Want, so a missing family, an extra one or a wrong
  // order fails too.
  bool operator==(const Want&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Want;
// without it a failure would print raw bytes instead of names.
void PrintTo(const Want& w, std::ostream* os) {
  *os << "{" << w.name << " key=" << w.key << " origin=" << w.origin << " sources=";
  for (auto& s : w.sources) *os << s << ";";
  *os << " faces=";
  for (auto& t : w.tags) *os << t << ",";
  *os << "}";
}

// Runs hand-made faces through FamiliesOf and turns the result into the form the rows are written
// in. The order of made is the scan order, which settles the family's name and which of two
// equally ranked copies stays.
std::vector<Want> familiesOf(const std::vector<Made>& made) {
  std::vector<FacePtr> faces;
  for (const auto& m : made) faces.push_back(faceOf(m));
  std::vector<Want> got;
  for (const auto& family : FamiliesOf(faces)) {
    Want w{family.Name, family.Key, std::string(TextOf(family.Origin)), family.Sources, {}};
    // Path holds the tag that faceOf put there.
    for (const auto& face : family.Faces) w.tags.push_back(face->Path);
    got.push_back(std::move(w));
  }
  return got;
}

// The rows go through grouping, dropping copies and both sorts. Take the row on sources: the
// weights 300, 400, 500 and 700 put the faces in the order l, r, o, b. "From X" is then met first
// at l and not repeated for b, and the best origin is own although the first face given and the
// last one kept is the same b. In the row where optional beats system, all three faces have equal
// weight and style, so the order 2, 3, 1 comes from the origin rank alone.
TEST(FamiliesTest, GroupsDeduplicatesAndOrders) {
  const std::string byYou = "Installed by you", windows = "Windows";
  // A row lists its faces in the order they were read, which often differs on purpose from the
  // wanted order: with input already sorted, a missing sort would go unnoticed.
  struct Case {
    const char* what;
    std::vector<Made> faces;
    std::vector<Want> want;
  } cases[] = {
      {"no faces", {}, {}},
      {"one family by a loose key, named as its first face",
       {{.tag = "1", .family = "Arial", .postscript = "A1"},
        {.tag = "2", .family = "arial", .postscript = "A2"},
        {.tag = "3", .family = " Arial\t", .postscript = "A3"}},
       {{"Arial", "arial", "", {"Another folder"}, {"1", "2", "3"}}}},
      {"an empty Family groups under the full name",
       {{.tag = "1", .family = "Foo", .postscript = "Foo"},
        {.tag = "2", .family = "", .style = "Bold", .postscript = "Foo-Bold", .full = "Foo Bold"}},
       {{"Foo", "foo", "", {"Another folder"}, {"1"}},
        {"Foo Bold", "foo bold", "", {"Another folder"}, {"2"}}}},
      {"the user's copy wins over the system's",
       {{.tag = "sys",
         .family = "Segoe UI",
         .postscript = "SegoeUI",
         .origin = Origin::System,
         .source = windows},
        {.tag = "own",
         .family = "Segoe UI",
         .postscript = "SegoeUI",
         .origin = Origin::Own,
         .source = byYou}},
       {{"Segoe UI", "segoe ui", "own", {byYou}, {"own"}}}},
      {"of equal rank the first read stays",
       {{.tag = "first", .family = "F", .postscript = "F-R", .origin = Origin::Own},
        {.tag = "second", .family = "F", .postscript = "F-R", .origin = Origin::Own}},
       {{"F", "f", "own", {"Another folder"}, {"first"}}}},
      // Copies are faces alike in name, weight and slant: Debian's Inter gives its upright and
      // italic variable files one PostScript name, and both must reach the page.
      {"one name upright and italic: two faces, upright first",
       {{.tag = "italic",
         .family = "Inter",
         .style = "Italic",
         .postscript = "Inter",
         .italic = true,
         .origin = Origin::System,
         .source = "Linux packages"},
        {.tag = "roman",
         .family = "Inter",
         .postscript = "Inter",
         .origin = Origin::System,
         .source = "Linux packages"},
        {.tag = "roman copy",
         .family = "Inter",
         .postscript = "Inter",
         .origin = Origin::System,
         .source = "Linux packages"}},
       {{"Inter", "inter", "system", {"Linux packages"}, {"roman", "italic"}}}},
      {"one name in two weights: two faces",
       {{.tag = "700", .family = "F", .style = "Bold", .postscript = "F", .weight = 700},
        {.tag = "400", .family = "F", .postscript = "F"}},
       {{"F", "f", "", {"Another folder"}, {"400", "700"}}}},
      {"one full name upright and italic, no PostScript name: two faces",
       {{.tag = "i", .family = "F", .style = "Italic", .full = "F X", .italic = true},
        {.tag = "r", .family = "F", .full = "F X"}},
       {{"F", "f", "", {"Another folder"}, {"r", "i"}}}},
      {"the user's upright does not push out the system's italic of the same name",
       {{.tag = "sys italic",
         .family = "F",
         .style = "Italic",
         .postscript = "F",
         .italic = true,
         .origin = Origin::System,
         .source = windows},
        {.tag = "sys",
         .family = "F",
         .postscript = "F",
         .origin = Origin::System,
         .source = windows},
        {.tag = "own", .family = "F", .postscript = "F", .origin = Origin::Own, .source = byYou}},
       {{"F", "f", "own", {byYou, windows}, {"own", "sys italic"}}}},
      {"without PostScript and full names the style decides",
       {{.tag = "1", .family = "F", .style = "Bold"},
        {.tag = "2", .family = "F", .style = "Bold"},
        {.tag = "3", .family = "F", .style = "Light", .weight = 300}},
       {{"F", "f", "", {"Another folder"}, {"3", "1"}}}},
      {"the full name is the duplicate key without a PostScript name",
       {{.tag = "1", .family = "F", .style = "A", .full = "F X"},
        {.tag = "2", .family = "F", .style = "B", .full = "F X"}},
       {{"F", "f", "", {"Another folder"}, {"1"}}}},
      {"weight, then upright before italic, then style bytes",
       {{.tag = "700", .family = "F", .style = "Bold", .postscript = "a", .weight = 700},
        {.tag = "400i", .family = "F", .style = "Italic", .postscript = "b", .italic = true},
        {.tag = "Regular", .family = "F", .style = "Regular", .postscript = "c"},
        {.tag = "Book", .family = "F", .style = "Book", .postscript = "d"}},
       {{"F", "f", "", {"Another folder"}, {"Book", "Regular", "400i", "700"}}}},
      {"sources in face order, once each; the best origin",
       {{.tag = "b",
         .family = "F",
         .postscript = "b",
         .weight = 700,
         .origin = Origin::Own,
         .source = "From X"},
        {.tag = "r", .family = "F", .postscript = "r", .origin = Origin::System, .source = windows},
        {.tag = "l",
         .family = "F",
         .postscript = "l",
         .weight = 300,
         .origin = Origin::Own,
         .source = "From X"},
        {.tag = "o",
         .family = "F",
         .postscript = "o",
         .weight = 500,
         .origin = Origin::Optional,
         .source = "Windows, optional"}},
       {{"F", "f", "own", {"From X", windows, "Windows, optional"}, {"l", "r", "o", "b"}}}},
      // Equal weight and style keep the rank order of the duplicate pass.
      {"optional beats system and empty",
       {{.tag = "1",
         .family = "F",
         .postscript = "1",
         .origin = Origin::None,
         .source = "Windows Fonts folder"},
        {.tag = "2", .family = "F", .postscript = "2", .origin = Origin::Optional, .source = "W"},
        {.tag = "3", .family = "F", .postscript = "3", .origin = Origin::System, .source = "S"}},
       {{"F", "f", "optional", {"W", "S", "Windows Fonts folder"}, {"2", "3", "1"}}}},
      {"families by lower-cased name in byte order",
       {{.tag = "1", .family = "beta"},
        {.tag = "2", .family = "\xC3\x89lan"},
        {.tag = "3", .family = "Alpha"},
        {.tag = "4", .family = "Zeta"},
        {.tag = "5", .family = "alpha2"}},
       {{"Alpha", "alpha", "", {"Another folder"}, {"3"}},
        {"alpha2", "alpha2", "", {"Another folder"}, {"5"}},
        {"beta", "beta", "", {"Another folder"}, {"1"}},
        {"Zeta", "zeta", "", {"Another folder"}, {"4"}},
        {"\xC3\x89lan", "\xC3\xA9lan", "", {"Another folder"}, {"2"}}}},
  };
  // The row's text is printed on a failure, since all rows share this one check.
  for (const auto& c : cases) EXPECT_EQ(familiesOf(c.faces), c.want) << c.what;
}

// A family must hold the very faces it was given, not equal ones, so that grouping does not
// duplicate face data.
TEST(FamiliesTest, FacesAreSharedNotCopied) {
  std::vector<FacePtr> faces = {faceOf({.tag = "1", .family = "F", .postscript = "a"})};
  auto families = FamiliesOf(faces);
  // An ASSERT, because the next line indexes into families and must not run on an empty result.
  ASSERT_EQ(families.size(), 1u);
  // Compares addresses; a copy with the same content would fail here.
  EXPECT_EQ(families[0].Faces[0].get(), faces[0].get());
}

// Hiding and listing are checked on the same faces but are separate questions: the first looks at
// the display name, the second at the PostScript name. A row with the family "Shown" and the full
// name ".Full" is not hidden, since the full name counts only when the family is empty, and "
// .Space first" shows that leading spaces are not trimmed before the dot is looked for.
TEST(FamiliesTest, HiddenAndUnlisted) {
  std::set<std::string> listed = {"Listed-Regular"};
  // The origin stands beside the face, not in it: the faces themselves all keep Origin::None, so
  // an unlisted result can come only from the origin passed in.
  struct Case {
    Made face;
    Origin origin;
    // A row's {} binds to an empty temporary set, which lives as long as the array because the
    // rows are brace-initialized aggregates.
    const std::set<std::string>& listed;
    bool hidden, unlisted;
  } cases[] = {
      {{.family = ".Hidden Sans"}, Origin::None, {}, true, false},
      {{.family = "", .full = ".SF NS"}, Origin::None, {}, true, false},
      {{.family = "", .postscript = ".Dot"}, Origin::None, {}, true, false},
      {{.family = "Shown", .full = ".Full"}, Origin::None, {}, false, false},
      {{.family = " .Space first"}, Origin::None, {}, false, false},
      {{.family = "S", .postscript = "Other"}, Origin::System, listed, false, true},
      {{.family = "S", .postscript = "Other"}, Origin::Optional, listed, false, true},
      {{.family = "S", .postscript = "Listed-Regular"}, Origin::System, listed, false, false},
      {{.family = "S", .postscript = "Other"}, Origin::Own, listed, false, false},
      {{.family = "S", .postscript = "Other"}, Origin::None, listed, false, false},
      {{.family = "S", .postscript = ""}, Origin::System, listed, false, false},
      {{.family = "S", .postscript = "Other"}, Origin::System, {}, false, false},
  };
  for (const auto& c : cases) {
    auto face = faceOf(c.face);
    EXPECT_EQ(IsHidden(*face), c.hidden) << c.face.family << "/" << c.face.full;
    // For "Other" against the listed set, System and Optional give true while Own and None give
    // false; with an empty set even System gives false.
    EXPECT_EQ(IsUnlisted(*face, c.origin, c.listed), c.unlisted)
        << c.face.postscript << " " << TextOf(c.origin);
  }
}

// The rows remove one name at a time: with both names the PostScript name wins, then the full
// name, and with neither the result is path and index, as in "C:\f.ttc#3". The index 3 stays set
// in the first two rows to show that it is left out as long as a name exists.
TEST(FamiliesTest, HiddenNameOf) {
  struct Case {
    Made face;
    // Kept apart from Made, which has no index; -1 marks a face that is a whole file.
    int64_t index;
    std::string want;
  } cases[] = {
      {{.tag = "C:\\f.ttc", .postscript = "PS", .full = "Full"}, 3, "PS"},
      {{.tag = "C:\\f.ttc", .full = "Full"}, 3, "Full"},
      {{.tag = "C:\\f.ttc"}, 3, "C:\\f.ttc#3"},
      {{.tag = "/x/f.ttf"}, -1, "/x/f.ttf#0"},  // a whole-file face counts as the first
  };
  for (const auto& c : cases) {
    // A copy, because faceOf hands out a const face and the index still has to be set.
    fonts::Face face = *faceOf(c.face);
    face.Index = c.index;
    EXPECT_EQ(HiddenNameOf(face), c.want);
  }
}

}  // namespace
}  // namespace catalogue
