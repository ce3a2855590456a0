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

// The scan for bytes to escape looks at eight bytes at once: every byte value, at every place of
// a word and of the short tail after the last whole word, is escaped as it is alone; plain
// texts of every length around a word's are copied as they stand.
TEST(JSONWriter, EveryByteAtEveryPlaceOfAWord) {
  auto escapeOf = [](unsigned char c) -> std::string {
    switch (c) {
      case '"':
        return "\\\"";
      case '\\':
        return "\\\\";
      case '\b':
        return "\\b";
      case '\f':
        return "\\f";
      case '\n':
        return "\\n";
      case '\r':
        return "\\r";
      case '\t':
        return "\\t";
      case '<':
        return "\\u003c";
      case '>':
        return "\\u003e";
      case '&':
        return "\\u0026";
    }
    if (c < 0x20) {
      const char digits[] = "0123456789abcdef";
      return std::string("\\u00") + digits[c >> 4] + digits[c & 15];
    }
    if (c >= 0x80) return "\xEF\xBF\xBD";  // a byte alone is no UTF-8 sequence
    return std::string(1, static_cast<char>(c));
  };
  for (size_t length : {1u, 7u, 8u, 9u, 16u, 17u, 23u}) {
    for (size_t at = 0; at < length; ++at) {
      for (int c = 0; c < 256; ++c) {
        std::string text(length, 'a');
        text[at] = static_cast<char>(c);
        const std::string want = "\"" + std::string(at, 'a') +
                                 escapeOf(static_cast<unsigned char>(c)) +
                                 std::string(length - at - 1, 'a') + "\"";
        JSONWriter w;
        w.string(text);
        ASSERT_EQ(w.take(), want) << "byte " << c << " at " << at << " of " << length;
      }
    }
  }
  for (size_t length = 0; length <= 40; ++length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>(' ' + (i * 7) % 95);
    // Those plain bytes, less the five that take an escape.
    std::erase_if(text, [](char c) { return std::string_view("\"\\<>&").contains(c); });
    JSONWriter w;
    w.string(text);
    EXPECT_EQ(w.take(), "\"" + text + "\"") << length;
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

// Values written in runs by writers from continuing and copied into spliceRoom give the very text
// one writer gives for them all: in both forms, in an array that already holds values or is
// empty, inside an object's value, with empty runs and runs of nested values. The runs are
// copied in last to first, as tasks at once may finish.
TEST(JSONWriter, RunsSplicedInOrderAreOneWritersText) {
  const JSON items = JSON::parse(R"([1,{"a":[2,{}],"b":"x<y"},[],[[3]],null,"z",{"c":{"d":[]}}])");
  struct Case {
    std::string name;
    size_t before;             // items written by the writer itself ahead of the runs
    std::vector<size_t> cuts;  // where the rest is cut into runs
    bool inObject;             // the array is the value of a key
  };
  const std::vector<Case> cases = {
      {"one run after nothing", 0, {}, false},
      {"three runs after nothing", 0, {2, 5}, false},
      {"runs after values of its own", 3, {4, 6}, false},
      {"an empty first and middle run", 0, {0, 3, 3}, false},
      {"every item a run of its own", 0, {1, 2, 3, 4, 5, 6}, true},
      {"runs inside an object's value", 2, {5}, true},
  };
  for (bool indented : {false, true}) {
    for (const Case& c : cases) {
      auto begin = [&](JSONWriter& w) {
        if (c.inObject) {
          w.beginObject();
          w.key("k");
        }
        w.beginArray();
      };
      auto end = [&](JSONWriter& w) {
        w.endArray();
        if (c.inObject) {
          w.key("after");
          w.integer(7);
          w.endObject();
        }
      };
      JSONWriter whole(indented);
      begin(whole);
      for (const auto& item : items) writeTree(whole, item);
      end(whole);

      JSONWriter joined(indented);
      begin(joined);
      for (size_t i = 0; i < c.before; ++i) writeTree(joined, items[i]);
      std::vector<size_t> bounds{c.before};
      bounds.insert(bounds.end(), c.cuts.begin(), c.cuts.end());
      bounds.push_back(items.size());
      std::vector<std::pair<std::string, int>> runs;
      for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        // A run that follows only empty runs is still the first to add a value.
        bool first = true;
        for (size_t j = 0; j < k; ++j) first = first && bounds[j] == bounds[j + 1];
        JSONWriter run = joined.continuing(first);
        for (size_t i = bounds[k]; i < bounds[k + 1]; ++i) writeTree(run, items[i]);
        runs.emplace_back(run.take(), static_cast<int>(bounds[k + 1] - bounds[k]));
      }
      size_t bytes = 0;
      int values = 0;
      for (const auto& [text, count] : runs) {
        bytes += text.size();
        values += count;
      }
      char* room = joined.spliceRoom(bytes, values);
      for (size_t k = runs.size(); k-- > 0;) {
        bytes -= runs[k].first.size();
        std::copy(runs[k].first.begin(), runs[k].first.end(), room + bytes);
      }
      end(joined);
      EXPECT_EQ(joined.take(), whole.take()) << c.name << (indented ? ", indented" : "");
    }
  }
}

}  // namespace
}  // namespace service
