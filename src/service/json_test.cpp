#include "service/json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace service {
namespace {

// The trees the tests write: an object keeps its keys in insertion order, as the writer's
// callers write the fields of their records.
using JSON = nlohmann::ordered_json;

// Writes a tree token by token, as the writer's callers write their records.
void writeTree(JSONWriter& w, const JSON& value) {
  switch (value.type()) {
    case JSON::value_t::object:
      w.beginObject();
      for (const auto& [name, item] : value.items()) {
        w.key(name);
        writeTree(w, item);
      }
      w.endObject();
      break;
    case JSON::value_t::array:
      w.beginArray();
      for (const auto& item : value) writeTree(w, item);
      w.endArray();
      break;
    case JSON::value_t::string:
      w.string(value.get_ref<const std::string&>());
      break;
    case JSON::value_t::boolean:
      w.boolean(value.get<bool>());
      break;
    case JSON::value_t::number_integer:
      w.integer(value.get<int64_t>());
      break;
    case JSON::value_t::number_unsigned:
      w.number(value.dump());
      break;
    case JSON::value_t::number_float:
      w.number(value.dump());
      break;
    default:
      w.null();
      break;  // null, and the binary and discarded values JSON has no form for
  }
}

// The compact form: no spaces or line breaks between tokens.
std::string compactOf(const JSON& value) {
  JSONWriter w;
  writeTree(w, value);
  return w.take();
}

// The indented form of --list: two spaces per level, ": " after keys, no final line break.
std::string indentedOf(const JSON& value) {
  JSONWriter w(true);
  writeTree(w, value);
  return w.take();
}

TEST(JSONWriter, EscapesTexts) {
  struct Case {
    const char* name;
    std::string text;
    std::string written;  // the JSON string, quotes included
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "Arial Bold", R"("Arial Bold")"},
      {"html", "a<b>c&d", R"("a\u003cb\u003ec\u0026d")"},
      {"closing script", "</script>", R"("\u003c/script\u003e")"},
      {"line separators", "x\u2028y\u2029z", R"("x\u2028y\u2029z")"},
      {"neighbour of U+2028 kept", "\u2027\u202a", "\"\u2027\u202a\""},
      {"quote, backslash, controls", "\"\\\n\t\x01", R"("\"\\\n\t\u0001")"},
      {"other text kept as UTF-8", "Caf\u00e9 \u5b8b\u4f53 \U0001F600",
       "\"Caf\u00e9 \u5b8b\u4f53 \U0001F600\""},
      {"stray byte",
       "a\xFF"
       "b",
       "\"a" + fffd + "b\""},
      {"cut sequence inside",
       "a\xE2\x80"
       "b",
       "\"a" + fffd + "b\""},
      {"cut sequence at end", "a\xE2\x80", "\"a" + fffd + "\""},
      {"overlong", "\xC0\x80", "\"" + fffd + fffd + "\""},
      {"surrogate", "\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
      {"lone continuation then html", "\x80<", "\"" + fffd + "\\u003c\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compactOf(JSON(c.text)), c.written) << c.name;
    // Keys take the same escapes as values.
    JSON object = JSON::object();
    object[c.text] = 1;
    EXPECT_EQ(compactOf(object), "{" + c.written + ":1}") << c.name;
  }
}

TEST(JSONWriter, CompactAndIndentedForms) {
  JSON value = JSON::object();
  value["z"] = 1;
  value["a"] = JSON::array({true, nullptr, -9007199254740993LL});
  value["empty"] = JSON::array();
  value["none"] = JSON::object();
  value["n"] = JSON::object({{"k", "v&"}});
  EXPECT_EQ(
      compactOf(value),
      R"({"z":1,"a":[true,null,-9007199254740993],"empty":[],"none":{},"n":{"k":"v\u0026"}})");
  EXPECT_EQ(indentedOf(value),
            "{\n"
            "  \"z\": 1,\n"
            "  \"a\": [\n"
            "    true,\n"
            "    null,\n"
            "    -9007199254740993\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"none\": {},\n"
            "  \"n\": {\n"
            "    \"k\": \"v\\u0026\"\n"
            "  }\n"
            "}");
}

// nlohmann's dump is an independent reference for the layout wherever no escape of ours applies.
TEST(JSONWriter, LayoutMatchesReferenceDump) {
  const JSON trees[] = {
      JSON::object(),
      JSON::array(),
      JSON(nullptr),
      JSON(0),
      JSON(false),
      JSON("text"),
      JSON::parse(R"({"a":[1,[2,[]],{"b":{},"c":[{"d":null}]}],"e":"f"})"),
      JSON::parse(R"([[[[]]],{},[{}],-1,true,"x y"])"),
      JSON::parse(R"({"os":"linux","families":[{"name":"N","faces":[{"id":"0a","index":null}]}]})"),
  };
  for (const auto& tree : trees) {
    EXPECT_EQ(compactOf(tree), tree.dump());
    EXPECT_EQ(indentedOf(tree), tree.dump(2));
  }
}

// A text far larger than the writer's first room, written without a reserve: every growth of
// its buffer keeps what was written, escapes included.
TEST(JSONWriter, LargeTextWithoutReserve) {
  JSON tree = JSON::array();
  for (int i = 0; i < 3000; ++i) {
    JSON item = JSON::object();
    item["name" + std::to_string(i)] = std::string(static_cast<size_t>(i % 97), 'a' + i % 26);
    item["deep"] = JSON::array({i, JSON::object({{"q", "\"" + std::to_string(i) + "\""}})});
    tree.push_back(std::move(item));
  }
  EXPECT_EQ(compactOf(tree), tree.dump());
  EXPECT_EQ(indentedOf(tree), tree.dump(2));
}

}  // namespace
}  // namespace service
