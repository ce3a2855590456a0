// Installed against the real registry: values the test adds to the per-user font key (and
// removes however the test ends), and a user Fonts folder of its own through LOCALAPPDATA.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "catalogue/installed.h"
#include "fixtures/print_enums.h"
#include "fixtures/sfnt_builder.h"
#include "platform/text.h"
#include "platform/win_handle.h"

namespace catalogue {
namespace {

// Values added to HKCU's font key, removed again (with the key, when the test made it).
class UserFontValues {
 public:
  UserFontValues() {
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, platform::Wide(kFontsKey).c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, key_.out(),
                        &disposition) != ERROR_SUCCESS)
      key_.reset();
    made_ = disposition == REG_CREATED_NEW_KEY;
  }
  ~UserFontValues() {
    if (!key_) return;
    for (const auto& name : names_) RegDeleteValueW(key_.get(), name.c_str());
    key_.reset();
    if (made_) RegDeleteKeyW(HKEY_CURRENT_USER, platform::Wide(kFontsKey).c_str());
  }
  UserFontValues(const UserFontValues&) = delete;
  UserFontValues& operator=(const UserFontValues&) = delete;
  bool ok() const { return key_.valid(); }
  void set(const std::string& name, DWORD type, const std::string& text) {
    std::wstring wide = platform::Wide(text);
    names_.push_back(platform::Wide(name));
    RegSetValueExW(key_.get(), names_.back().c_str(), 0, type,
                   reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  }
  void setNumber(const std::string& name, DWORD number) {
    names_.push_back(platform::Wide(name));
    RegSetValueExW(key_.get(), names_.back().c_str(), 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&number), sizeof number);
  }

 private:
  platform::UniqueKey key_;
  bool made_ = false;
  std::vector<std::wstring> names_;
};

std::string windowsFolder() {
  wchar_t buffer[MAX_PATH];
  UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
  return platform::Narrow(std::wstring_view(buffer, length));
}

TEST(InstalledWinTest, WalkThenRegistryFilesThatExistEachOnce) {
  fixtures::TempFolder local;
  std::string userFonts = local.path() + "\\Microsoft\\Windows\\Fonts";
  std::filesystem::create_directories(std::filesystem::path(platform::Wide(userFonts)));
  std::string own = userFonts + "\\own.ttf";
  std::ofstream(std::filesystem::path(platform::Wide(own))) << "x";
  std::string extra = local.write("extra.ttf", fixtures::Text("x"));
  std::string tag = std::to_string(std::random_device{}());
  SetEnvironmentVariableW(L"MH_TEST_FONTS", platform::Wide(local.path()).c_str());

  UserFontValues values;
  ASSERT_TRUE(values.ok());
  values.set("MH test extra " + tag, REG_EXPAND_SZ, "%MH_TEST_FONTS%\\extra.ttf");
  values.set("MH test own again " + tag, REG_SZ, platform::LowerCase(own));
  values.set("MH test gone " + tag, REG_SZ, local.path() + "\\gone.ttf");
  values.setNumber("MH test number " + tag, 1);
  // A folder answers a status query too, so a value naming one stays a candidate (the reader
  // then refuses it); a value naming a file in a folder that is not there is dropped.
  std::string folder = local.path() + "\\a folder.ttf";
  std::filesystem::create_directories(std::filesystem::path(platform::Wide(folder)));
  values.set("MH test folder " + tag, REG_SZ, folder);
  values.set("MH test no folder " + tag, REG_SZ, local.path() + "\\none\\gone.ttf");

  Env env{OS::Windows, "", {{"WINDIR", windowsFolder()}, {"LOCALAPPDATA", local.path()}}};
  InstalledFiles got = Installed(env);
  EXPECT_EQ(got.how, ReadFrom::Registry);
  auto at = [&](const std::string& path) {
    return std::find(got.files.begin(), got.files.end(), path) - got.files.begin();
  };
  ptrdiff_t end = static_cast<ptrdiff_t>(got.files.size());
  EXPECT_LT(at(own), end);
  EXPECT_LT(at(extra), end);
  EXPECT_LT(at(own), at(extra));                 // the walk's files come first
  EXPECT_EQ(at(platform::LowerCase(own)), end);  // kept once, in the walk's form
  EXPECT_EQ(at(local.path() + "\\gone.ttf"), end);
  EXPECT_LT(at(folder), end);
  EXPECT_EQ(at(local.path() + "\\none\\gone.ttf"), end);
  std::set<std::string> lower;
  for (const auto& file : got.files)
    EXPECT_TRUE(lower.insert(platform::LowerCase(file)).second) << file;
}

}  // namespace
}  // namespace catalogue
