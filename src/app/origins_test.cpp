/*
 * Checks which values OriginList::Set stores, which it refuses and with what message, and how
 * String joins the stored ones. Trailing slashes are removed before the check, so both the stored
 * value and the one quoted in a refusal lack them.
 */
#include "app/origins.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(Origins, SetKeepsBareOriginsWithoutTrailingSlashes) {
  // After the scheme only "/" and the ASCII white space of URLs are refused, so brackets,
  // non-ASCII letters, "?" and "#" all pass.
  const struct {
    std::string_view value, stored;
  } cases[] = {
      {"http://localhost:8787", "http://localhost:8787"},
      {"http://localhost:8787/", "http://localhost:8787"},
      {"https://fonts.example.org///", "https://fonts.example.org"},
      {"http://[::1]:9000", "http://[::1]:9000"},
      {"http://zoë.example", "http://zoë.example"},
      {"http://a\vb", "http://a\vb"},  // vertical tab is not among the refused white space
      {"http://a?b#c", "http://a?b#c"},
  };
  for (const auto& c : cases) {
    OriginList list;
    auto set = list.Set(c.value);
    ASSERT_TRUE(set) << c.value << ": " << set.error();
    EXPECT_EQ(list.String(), c.stored);
  }
}

TEST(Origins, SetRefusesAnythingButABareOrigin) {
  const struct {
    std::string_view value, shown;  // shown: the value as the refusal quotes it
  } cases[] = {
      {"localhost:8787", "localhost:8787"},
      {"http://localhost:8787/app", "http://localhost:8787/app"},
      {"http://localhost:8787/app/", "http://localhost:8787/app"},
      {"http://", "http:"},
      {"https:///", "https:"},
      {"ftp://example.org", "ftp://example.org"},
      {"HTTP://example.org", "HTTP://example.org"},
      {" http://example.org", " http://example.org"},
      {"http://exa mple.org", "http://exa mple.org"},
      {"http://a\tb", "http://a\tb"},
      {"http://a\nb", "http://a\nb"},
      {"http://a\fb", "http://a\fb"},
      {"http://a\rb", "http://a\rb"},
      {"http://a\n", "http://a\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // A fresh list for each case, so an empty String proves that this refusal stored nothing.
    OriginList list;
    auto set = list.Set(c.value);
    ASSERT_FALSE(set) << "accepted " << c.value;
    EXPECT_EQ(set.error(), "an origin such as http://localhost:8787, not " + std::string(c.shown));
    EXPECT_EQ(list.String(), "");  // nothing appended
  }
}

TEST(Origins, StringJoinsInOrder) {
  OriginList list;
  EXPECT_EQ(list.String(), "");
  ASSERT_TRUE(list.Set("http://b.test"));
  // Given after b.test and with a slash, to show that the order is kept unsorted and the slash is
  // gone.
  ASSERT_TRUE(list.Set("http://a.test/"));
  ASSERT_TRUE(list.Set("http://b.test"));  // repeats are kept
  EXPECT_EQ(list.String(), "http://b.test,http://a.test,http://b.test");
  EXPECT_EQ(list.values().size(), 3u);
}

}  // namespace
}  // namespace app
