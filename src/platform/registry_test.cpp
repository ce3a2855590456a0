// The registry seam's fake, held to what Windows does: on the Windows build the same expansion
// cases run against the real ExpandEnvironmentStringsW, so the fake cannot drift from it.
#include "platform/registry.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "platform/text.h"
#endif

namespace platform {
namespace {

TEST(RegistryTest, ExpandsReferencesAsWindowsDoes) {
  FakeRegistry fake;
  fake.setVariable("MH_TEST_DIR", "C:\\Users\\u\\AppData\\Local");
#ifdef _WIN32
  SetEnvironmentVariableW(L"MH_TEST_DIR", L"C:\\Users\\u\\AppData\\Local");
  SetEnvironmentVariableW(L"MH_TEST_UNSET", nullptr);
#endif
  struct Case {
    std::string text, want;
  } cases[] = {
      {"%MH_TEST_DIR%\\Fonts\\a.ttf", "C:\\Users\\u\\AppData\\Local\\Fonts\\a.ttf"},
      {"%mh_test_dir%\\a.ttf", "C:\\Users\\u\\AppData\\Local\\a.ttf"},  // names ignore case
      {"%MH_TEST_UNSET%\\a.ttf", "%MH_TEST_UNSET%\\a.ttf"},             // unset stays
      {"100%", "100%"},
      {"plain.ttf", "plain.ttf"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fake.Expand(c.text), c.want) << c.text;
#ifdef _WIN32
    EXPECT_EQ(SystemRegistry().Expand(c.text), c.want) << "system: " << c.text;
#endif
  }
}

TEST(RegistryTest, FakeOpensKeysIgnoringCaseAndKeepsValueOrder) {
  FakeRegistry fake;
  fake.add(RegistryRoot::CurrentUser, "Software\\Fonts",
           {{{"b", {RegistryType::String, "b.ttf"}}, {"a", {RegistryType::Other, ""}}}});
  fake.add(RegistryRoot::LocalMachine, "Software\\Locked", {{}, false});
  EXPECT_EQ(fake.Open(RegistryRoot::LocalMachine, "Software\\Fonts"), nullptr);
  auto key = fake.Open(RegistryRoot::CurrentUser, "SOFTWARE\\FONTS");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ValueNames(), (std::vector<std::string>{"b", "a"}));
  auto value = key->Value("B");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->text, "b.ttf");
  EXPECT_FALSE(key->Value("c").has_value());
  auto locked = fake.Open(RegistryRoot::LocalMachine, "Software\\Locked");
  ASSERT_NE(locked, nullptr);
  EXPECT_FALSE(locked->ValueNames().has_value());
}

}  // namespace
}  // namespace platform
