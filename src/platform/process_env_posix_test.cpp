/*
 * Tests the POSIX readers of arguments, environment and home folder against the real process
 * environment. Tests that need a variable change it through a scoped object, so later tests see
 * the old value again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/process_env.h"

namespace platform {
namespace {

// Sets a variable for one test and puts the old value back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // Copied into a string, because the pointer from getenv may not survive the setenv or unsetenv
    // below.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    // An empty old_ means the variable was unset, which differs from set to "", so it is removed
    // again.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ProcessEnvPosix, ArgumentsLeaveOutTheProgramName) {
  char program[] = "morvanta-helper", first[] = "--origin", second[] = "http://zoë.test";
  char* argv[] = {program, first, second, nullptr};
  EXPECT_EQ(ArgumentsOf(3, argv), (std::vector<std::string>{"--origin", "http://zoë.test"}));
  EXPECT_TRUE(ArgumentsOf(1, argv).empty());
}

TEST(ProcessEnvPosix, EnvironmentHoldsEveryEntryAsGiven) {
  ScopedVariable variable("MH_TEST_VARIABLE", "a=b Zoë");
  auto entries = EnvironmentEntries();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "MH_TEST_VARIABLE=a=b Zoë"), entries.end());
}

TEST(ProcessEnvPosix, HomeIsHomeOrEmpty) {
  {
    ScopedVariable home("HOME", "/home/zoë");
    EXPECT_EQ(HomeFolder(), "/home/zoë");
  }
  // The block above has already restored HOME, so this object saves the original value, not
  // "/home/zoë".
  ScopedVariable home("HOME", nullptr);
  EXPECT_EQ(HomeFolder(), "");
}

}  // namespace
}  // namespace platform
