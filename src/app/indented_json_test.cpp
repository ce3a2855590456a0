#include "app/indented_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "service/json.h"
#include "service/list_body.h"

namespace app {
namespace {

// What write gives through the compact and the indented writer.
struct Written {
  std::string compact, indented;
};

Written written(const std::function<void(service::JSONWriter&)>& write) {
  service::JSONWriter compact(false), indented(true);
  write(compact);
  write(indented);
  return {compact.take(), indented.take()};
}

// The indented writer's text, made from the compact writer's: each case is one run of writer
// calls, so what is wanted is the writer's own output, not a copy of it here.
TEST(IndentedJSON, GivesWhatTheIndentedWriterWrites) {
  using W = service::JSONWriter;
  const struct {
    const char* what;
    std::function<void(W&)> write;
  } cases[] = {
      {"a number alone", [](W& w) { w.integer(-42); }},
      {"a string alone", [](W& w) { w.string("x"); }},
      {"empty containers",
       [](W& w) {
         w.beginObject();
         w.key("o");
         w.beginObject();
         w.endObject();
         w.key("a");
         w.beginArray();
         w.endArray();
         w.endObject();
       }},
      {"arrays in arrays, some empty",
       [](W& w) {
         w.beginArray();
         for (int n : {2, 0, 1}) {
           w.beginArray();
           for (int i = 0; i < n; ++i) w.integer(i);
           w.endArray();
         }
         w.beginArray();
         w.beginArray();
         w.endArray();
         w.endArray();
         w.endArray();
       }},
      {"the JSON marks within strings, keys and values",
       [](W& w) {
         w.beginObject();
         w.key("{a:[b,c]}");
         w.string("x, y: [z] {w}");
         w.key("q\"uote");
         w.string("\"{,}\"");
         w.key("ends in a backslash\\");
         w.string("\\");
         w.key("backslash then quote");
         w.string("\\\"");
         w.endObject();
       }},
      {"escapes, control bytes and UTF-8",
       [](W& w) {
         w.beginArray();
         w.string(std::string("\x01\n\t\x1f", 4));
         w.string("\xc3\xa9t\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80");
         w.endArray();
       }},
      {"every kind of value in an object",
       [](W& w) {
         w.beginObject();
         w.key("n");
         w.null();
         w.key("t");
         w.boolean(true);
         w.key("f");
         w.boolean(false);
         w.key("i");
         w.integer(-9223372036854775807 - 1);
         w.key("s");
         w.string("");
         w.endObject();
       }},
  };
  for (const auto& c : cases) {
    const Written w = written(c.write);
    EXPECT_EQ(IndentedJSON(w.compact), w.indented) << c.what << ": " << w.compact;
  }
}

// The font list's own text, with the marks the list can hold in its names.
TEST(IndentedJSON, GivesTheIndentedFontList) {
  auto face = std::make_shared<fonts::Face>();
  face->Path = "/fonts/a \"b\" {c}.ttf";
  face->Family = "Fam, \"Quoted\" [x]";
  face->Style = "Bold: \\Italic\\";
  face->FullName = "Fam\tTab";
  face->Origin = fonts::Origin::Own;
  face->Source = "Installed by you";
  catalogue::Result result;
  catalogue::Family family;
  family.Name = face->Family;
  family.Origin = fonts::Origin::Own;
  family.Faces = {face, face};
  result.Families = {family, family};
  const service::FontList list = service::ListOf(result);
  EXPECT_EQ(IndentedJSON(service::BodyJSON(list.body, false)), service::BodyJSON(list.body, true));
}

// The state carried from one piece to the next: cut anywhere, even within a string's escape or
// between a bracket and what follows it, the pieces give the text whole.
TEST(IndentedJSON, PiecesCutAnywhereGiveTheWhole) {
  const std::string compact = R"({"a\"b":[{},[],[1,{"c":"d\\"}]],"e":"{[,:]}"})";
  const std::optional<std::string> whole = IndentedJSON(compact);
  ASSERT_TRUE(whole);
  for (size_t cut = 0; cut <= compact.size(); ++cut) {
    JSONIndenter indenter;
    indenter.feed(compact.substr(0, cut));
    indenter.feed(compact.substr(cut));
    EXPECT_EQ(std::move(indenter).take(), whole) << "cut at " << cut;
  }
}

TEST(IndentedJSON, RefusesTextThatIsNotWhole) {
  const std::string deepest =
      std::string(kMaxIndentedDepth, '[') + "1" + std::string(kMaxIndentedDepth, ']');
  EXPECT_TRUE(IndentedJSON(deepest));
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"an object left open", R"({"a":1)"},
      {"an opening bracket last", "[1,["},
      {"a closing bracket first", "}"},
      {"one closing bracket too many", R"({"a":1}})"},
      {"a string left open", R"(["abc)"},
      {"a string whose last quote is escaped", R"(["abc\"])"},
      {"deeper than the limit", "[" + deepest + "]"},
      {"brackets alone, very deep", std::string(100000, '[')},
  };
  for (const auto& c : cases) EXPECT_EQ(IndentedJSON(c.text), std::nullopt) << c.what;
}

}  // namespace
}  // namespace app
