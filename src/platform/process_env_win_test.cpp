// The process's inputs on Windows arrive as UTF-16 and must reach the program as UTF-8 intact:
// a user folder like C:\Users\Zoë, a variable with Chinese text, an argument with an accent.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/process_env.h"

namespace platform {
namespace {

// Sets a variable for one test and puts the old value back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    wchar_t buffer[32768];
    DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    if (n > 0 && n < 32768) old_ = std::wstring(buffer, n);
    SetEnvironmentVariableW(name, value);
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

TEST(ProcessEnvWin, WideArgumentsBecomeUtf8) {
  wchar_t program[] = L"Morvanta Helper.exe", first[] = L"--origin",
          second[] = L"http://zo\u00eb.test/\u5b57";
  wchar_t* argv[] = {program, first, second, nullptr};
  EXPECT_EQ(ArgumentsOf(3, argv),
            (std::vector<std::string>{"--origin", "http://zo\xc3\xab.test/\xe5\xad\x97"}));
}

TEST(ProcessEnvWin, EnvironmentEntriesAreUtf8) {
  ScopedVariable variable(L"MH_TEST_ZO\u00cb", L"C:\\Users\\Zo\u00eb\\\u5b57");
  auto entries = EnvironmentEntries();
  EXPECT_NE(std::find(entries.begin(), entries.end(),
                      "MH_TEST_ZO\xc3\x8b=C:\\Users\\Zo\xc3\xab\\\xe5\xad\x97"),
            entries.end());
}

TEST(ProcessEnvWin, HomeIsUserProfile) {
  {
    ScopedVariable profile(L"USERPROFILE", L"C:\\Users\\Zo\u00eb");
    EXPECT_EQ(HomeFolder(), "C:\\Users\\Zo\xc3\xab");
  }
  {
    // Longer than MAX_PATH: the value is read whole, not cut.
    std::wstring longer = L"C:\\" + std::wstring(400, L'\u00eb');
    ScopedVariable profile(L"USERPROFILE", longer.c_str());
    std::string expected = "C:\\";
    for (int i = 0; i < 400; ++i) expected += "\xc3\xab";
    EXPECT_EQ(HomeFolder(), expected);
  }
  ScopedVariable profile(L"USERPROFILE", nullptr);
  EXPECT_EQ(HomeFolder(), "");
}

}  // namespace
}  // namespace platform
