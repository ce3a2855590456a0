// The real registry under the seam: values the test writes into a key of its own under
// HKEY_CURRENT_USER, removed again however the test ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "platform/registry.h"
#include "platform/text.h"
#include "platform/win_handle.h"

namespace platform {
namespace {

// Owns one key under HKEY_CURRENT_USER for the length of a test: the constructor creates it and
// the destructor deletes it, also when a failed ASSERT leaves the test early. Copying is deleted
// because a second owner would delete the key while the first still uses it.
class ScratchKey {
 public:
  ScratchKey() {
    // The random number makes it unlikely that two runs at once, or a run after a killed one,
    // share a key.
    path_ = "Software\\Morvanta Helper Tests\\registry-" + std::to_string(std::random_device{}());
    // RegCreateKeyExW also creates missing parent keys. A failure is not thrown but shows in ok(),
    // so a test checks that before it calls set or setNumber.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(path_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, key_.out(), nullptr) != ERROR_SUCCESS)
      key_.release();
  }
  ~ScratchKey() {
    // Members are destroyed only after this body has run, so without the reset the handle would
    // still be open during the delete.
    key_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, Wide(path_).c_str());
  }
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;
  bool ok() const { return key_.valid(); }
  const std::string& path() const { return path_; }
  // Writes straight through the Windows API, so the seam's reader meets data the seam did not
  // write. With withNull false the stored bytes end without a terminator.
  void set(const std::string& name, DWORD type, const std::wstring& data, bool withNull = true) {
    // The size is in bytes and counts the terminator: "arial.ttf" gives (9 + 1) * 2 = 20,
    // "bare.ttf" without it 8 * 2 = 16.
    DWORD bytes = static_cast<DWORD>((data.size() + (withNull ? 1 : 0)) * sizeof(wchar_t));
    RegSetValueExW(key_.get(), Wide(name).c_str(), 0, type,
                   reinterpret_cast<const BYTE*>(data.c_str()), bytes);
  }
  void setNumber(const std::string& name, DWORD number) {
    RegSetValueExW(key_.get(), Wide(name).c_str(), 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&number), sizeof number);
  }

 private:
  std::string path_;
  UniqueKey key_;
};

TEST(RegistryWinTest, ReadsNamesTypesAndTextsOfRealValues) {
  ScratchKey scratch;
  ASSERT_TRUE(scratch.ok());
  // Longer than the 255 characters a key name may have. Value names may be longer than that, so a
  // name buffer sized for keys would not hold this one.
  std::string longName(300, 'n');
  scratch.set("Arial (TrueType)", REG_SZ, L"arial.ttf");
  scratch.set("Local", REG_EXPAND_SZ, L"%LOCALAPPDATA%\\Microsoft\\Windows\\Fonts\\x.ttf");
  // The registry stores strings as given, so the reader has to take the length from the stored
  // size and must not count on a null.
  scratch.set("No terminator", REG_SZ, L"bare.ttf", false);
  scratch.set("Schrift \xC3\xA9", REG_SZ, Wide("\xE6\x97\xA5\xE6\x9C\xAC.ttf"));
  scratch.set(longName, REG_SZ, L"long.ttf");
  // The explicit 12 keeps the embedded nulls, two texts of 5 characters with a null each. set adds
  // one more, which is the empty string that ends a REG_MULTI_SZ.
  scratch.set("List", REG_MULTI_SZ, std::wstring(L"a.ttf\0b.ttf\0", 12));
  scratch.setNumber("Number", 7);

  auto key = SystemRegistry().Open(RegistryRoot::CurrentUser, scratch.path());
  ASSERT_NE(key, nullptr);
  auto names = key->ValueNames();
  ASSERT_TRUE(names.has_value());
  // Windows promises no order for enumerated values, so both lists are sorted before they are
  // compared.
  std::vector<std::string> sorted = *names;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> want = {"Arial (TrueType)", "List",  "Local", "No terminator", "Number",
                                   "Schrift \xC3\xA9", longName};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(sorted, want);

  struct Case {
    std::string name;
    RegistryType type;
    std::string text;
  } cases[] = {
      {"Arial (TrueType)", RegistryType::String, "arial.ttf"},
      {"Local", RegistryType::ExpandString, "%LOCALAPPDATA%\\Microsoft\\Windows\\Fonts\\x.ttf"},
      {"No terminator", RegistryType::String, "bare.ttf"},
      {"Schrift \xC3\xA9", RegistryType::String, "\xE6\x97\xA5\xE6\x9C\xAC.ttf"},
      {longName, RegistryType::String, "long.ttf"},
      {"List", RegistryType::Other, ""},
      {"Number", RegistryType::Number, ""},
  };
  for (const auto& c : cases) {
    auto value = key->Value(c.name);
    ASSERT_TRUE(value.has_value()) << c.name;
    EXPECT_EQ(value->type, c.type) << c.name;
    EXPECT_EQ(value->text, c.text) << c.name;
  }
  // The optional is dereferenced unchecked because the loop's ASSERT has already shown that
  // "Number" is there.
  EXPECT_EQ(key->Value("Number")->number, 7u);
  EXPECT_FALSE(key->Value("Absent").has_value());
}

// Writes through the seam, read back with RegGetValueW so the check does not lean on the seam's
// own reader.
TEST(RegistryWinTest, WritesTextsAndNumbersThatWindowsReadsBack) {
  std::string path =
      "Software\\Morvanta Helper Tests\\writes-" + std::to_string(std::random_device{}());
  // Stands before the first write, so the tree is removed even when the ASSERT on Create returns
  // from the test.
  struct Cleanup {
    std::string path;
    ~Cleanup() { RegDeleteTreeW(HKEY_CURRENT_USER, Wide(path).c_str()); }
  } cleanup{path};
  std::string nested = path + "\\Uninstall\\MorvantaHelper";
  {
    // The keys above the last one do not exist yet either, so Create has to make the whole chain.
    auto key = SystemRegistry().Create(RegistryRoot::CurrentUser, nested);
    ASSERT_TRUE(key.has_value()) << key.error();
    EXPECT_TRUE((*key)->SetString("DisplayName", "Morvanta Helper").has_value());
    EXPECT_TRUE((*key)->SetString("Empty", "").has_value());
    EXPECT_TRUE((*key)->SetString("Path", "C:\\Users\\Zo\xC3\xAB\\x.exe,0").has_value());
    EXPECT_TRUE((*key)->SetNumber("EstimatedSize", 8789).has_value());
    // The largest DWORD, which a detour through a signed 32-bit number would turn into -1.
    EXPECT_TRUE((*key)->SetNumber("Top", 0xFFFFFFFFu).has_value());
    EXPECT_TRUE((*key)->SetString("Gone", "x").has_value());
    EXPECT_TRUE((*key)->DeleteValue("Gone").has_value());
    // The value is already gone, so the second delete has to report an error.
    EXPECT_FALSE((*key)->DeleteValue("Gone").has_value());
  }
  std::wstring wide = Wide(nested);
  // RRF_RT_ANY lets a value of another type through, so the type is compared here: a text stored
  // as anything but REG_SZ gives none, as a missing value does.
  auto text = [&](const wchar_t* name) -> std::optional<std::wstring> {
    wchar_t buffer[512];
    DWORD bytes = sizeof buffer;
    DWORD type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, wide.c_str(), name, RRF_RT_ANY, &type, buffer, &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
      return std::nullopt;
    // RegGetValueW makes sure a REG_SZ ends in a null, so the buffer can be read as a C string.
    return std::wstring(buffer);
  };
  auto number = [&](const wchar_t* name) -> std::optional<DWORD> {
    DWORD value = 0, bytes = sizeof value, type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, wide.c_str(), name, RRF_RT_ANY, &type, &value, &bytes) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
      return std::nullopt;
    return value;
  };
  EXPECT_EQ(text(L"DisplayName"), L"Morvanta Helper");
  // An empty text must be stored as a value: a missing one would give none, which does not equal
  // L"".
  EXPECT_EQ(text(L"Empty"), L"");
  EXPECT_EQ(text(L"Path"), Wide("C:\\Users\\Zo\xC3\xAB\\x.exe,0"));
  EXPECT_EQ(number(L"EstimatedSize"), 8789u);
  EXPECT_EQ(number(L"Top"), 0xFFFFFFFFu);
  EXPECT_EQ(text(L"Gone"), std::nullopt);

  // Opening for setting never creates; deleting takes the key with everything below it.
  EXPECT_EQ(SystemRegistry().OpenForSetting(RegistryRoot::CurrentUser, path + "\\absent"), nullptr);
  EXPECT_NE(SystemRegistry().OpenForSetting(RegistryRoot::CurrentUser, nested), nullptr);
  EXPECT_TRUE(SystemRegistry().DeleteKey(RegistryRoot::CurrentUser, path + "\\Uninstall"));
  EXPECT_EQ(SystemRegistry().Open(RegistryRoot::CurrentUser, path + "\\Uninstall"), nullptr);
  // Only Uninstall and what lay below it may go; the key above it has to survive.
  EXPECT_NE(SystemRegistry().Open(RegistryRoot::CurrentUser, path), nullptr);
  EXPECT_FALSE(SystemRegistry().DeleteKey(RegistryRoot::CurrentUser, path + "\\Uninstall"));
}

TEST(RegistryWinTest, MissingKeyDoesNotOpen) {
  EXPECT_EQ(SystemRegistry().Open(RegistryRoot::CurrentUser,
                                  "Software\\Morvanta Helper Tests\\no such key"),
            nullptr);
}

}  // namespace
}  // namespace platform
