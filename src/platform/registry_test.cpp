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

// One table of cases serves both registries. A new case needs its variables set in the fake and,
// for Windows, in the process environment too.
TEST(RegistryTest, ExpandsReferencesAsWindowsDoes) {
  FakeRegistry fake;
  fake.setVariable("MH_TEST_DIR", "C:\\Users\\u\\AppData\\Local");
#ifdef _WIN32
  SetEnvironmentVariableW(L"MH_TEST_DIR", L"C:\\Users\\u\\AppData\\Local");
  // A null value removes the variable, so the unset case holds even if the environment the test
  // was started from defines it.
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
  // "b" goes in before "a" so that a listing sorted by name would fail the order check below.
  fake.add(RegistryRoot::CurrentUser, "Software\\Fonts",
           {{{"b", {RegistryType::String, "b.ttf"}}, {"a", {RegistryType::Other, ""}}}});
  // A key that opens but can't be listed: Open must succeed and only ValueNames give none, which
  // keeps the two failures distinct.
  fake.add(RegistryRoot::LocalMachine, "Software\\Locked", {{}, false});
  // The same path exists under CurrentUser only, so this shows that the root is part of a key's
  // identity.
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

// Checks the tables and the log separately, because they differ by design: the tables hold the
// final state, while the log keeps each step with the caller's spelling.
TEST(RegistryTest, FakeWritesIntoItsTablesAndRecordsEachWrite) {
  using Op = FakeRegistry::Op;
  const auto root = RegistryRoot::CurrentUser;
  FakeRegistry fake;
  fake.add(root, "Software\\Run", {{{"Other", {RegistryType::String, "keep"}}}});
  // Only the subkey is added. Its parent gets no entry of its own, which is why creating "App"
  // below counts as a new key and is logged.
  fake.add(root, "Software\\Uninstall\\App\\Sub", {});
  {
    auto run = fake.Create(root, "SOFTWARE\\run");  // an existing key, case ignored
    ASSERT_TRUE(run.has_value());
    EXPECT_TRUE((*run)->SetString("App", "\"C:\\a.exe\" --serve"));
    EXPECT_TRUE((*run)->SetString("app", "second"));  // replaces, names ignore case
    // A failed delete; its absence from the expected log shows that failures are not recorded.
    EXPECT_FALSE((*run)->DeleteValue("Absent"));
    auto app = fake.Create(root, "Software\\Uninstall\\App");  // a new key
    ASSERT_TRUE(app.has_value());
    EXPECT_TRUE((*app)->SetNumber("NoModify", 1));
  }
  // "App" keeps its first spelling and its place after "Other", though the second write named it
  // "app".
  auto run = fake.keyAt(root, "Software\\Run");
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->values,
            (std::vector<FakeRegistry::Entry>{{"Other", {RegistryType::String, "keep"}},
                                              {"App", {RegistryType::String, "second"}}}));
  // Must be opened after SetNumber, since a reading key is a copy of the values at the time of
  // opening.
  auto read = fake.Open(root, "Software\\Uninstall\\App");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Value("nomodify"), (RegistryValue{RegistryType::Number, "", 1}));

  EXPECT_TRUE(fake.DeleteKey(root, "Software\\Uninstall\\App"));
  // The subkey was never deleted by name; it goes because its path starts with the deleted key's
  // path and a backslash.
  EXPECT_FALSE(fake.keyAt(root, "Software\\Uninstall\\App\\Sub").has_value());
  EXPECT_FALSE(fake.DeleteKey(root, "Software\\Uninstall\\App"));  // already gone
  EXPECT_EQ(fake.OpenForSetting(root, "Software\\Uninstall\\App"), nullptr);

  // Five records: no CreateKey for the existing "Run" key, nothing for the two failed deletes, and
  // a single DeleteKey for the tree.
  std::vector<FakeRegistry::Write> want = {
      {Op::SetValue,
       root,
       "SOFTWARE\\run",
       {"App", {RegistryType::String, "\"C:\\a.exe\" --serve"}}},
      {Op::SetValue, root, "SOFTWARE\\run", {"app", {RegistryType::String, "second"}}},
      {Op::CreateKey, root, "Software\\Uninstall\\App", {}},
      {Op::SetValue, root, "Software\\Uninstall\\App", {"NoModify", {RegistryType::Number, "", 1}}},
      {Op::DeleteKey, root, "Software\\Uninstall\\App", {}},
  };
  EXPECT_EQ(fake.writes(), want);
}

TEST(RegistryTest, FakeFailsTheWritesItIsToldTo) {
  const auto root = RegistryRoot::CurrentUser;
  FakeRegistry fake;
  fake.failOn(root, "Software\\Locked");
  // Limits the failure to one value, so the key itself can still be created below.
  fake.failOn(root, "Software\\Half", "Broken");
  EXPECT_FALSE(fake.Create(root, "software\\locked").has_value());
  // A refused Create must leave no empty key behind.
  EXPECT_FALSE(fake.keyAt(root, "Software\\Locked").has_value());
  auto half = fake.Create(root, "Software\\Half");
  ASSERT_TRUE(half.has_value());
  // Differs in case from the name given to failOn, so both sides must be folded for the write to
  // fail.
  EXPECT_FALSE((*half)->SetString("broken", "x"));
  EXPECT_TRUE((*half)->SetString("Fine", "y"));
  // Only "Fine" was stored; the failed write added no entry.
  EXPECT_EQ(fake.keyAt(root, "Software\\Half")->values.size(), 1u);
  EXPECT_EQ(fake.writes().size(), 2u);  // the key's creation and "Fine"
}

}  // namespace
}  // namespace platform
