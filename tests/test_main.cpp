// The main of every test binary. On Linux it is also the fontconfig listing child that the code
// under test starts from its own executable, as the program's main is.
//
// A watchdog ends the run when one test case runs past a limit (180 s, or MH_TEST_CASE_SECONDS),
// naming the case: a hung case then fails in minutes with its name, rather than holding the
// binary until CTest's time-out, which names only the binary.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#ifndef _WIN32
#include <string_view>

#include "platform/fontconfig.h"
#endif

namespace {

class Watchdog : public testing::EmptyTestEventListener {
 public:
  explicit Watchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { watch(); }) {}
  ~Watchdog() override {
    {
      std::lock_guard lock(mu_);
      ending_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  void OnTestStart(const testing::TestInfo& info) override {
    std::lock_guard lock(mu_);
    name_ = std::string(info.test_suite_name()) + "." + info.name();
    started_ = std::chrono::steady_clock::now();
    running_ = true;
  }
  void OnTestEnd(const testing::TestInfo&) override {
    std::lock_guard lock(mu_);
    running_ = false;
  }

 private:
  void watch() {
    std::unique_lock lock(mu_);
    while (!ending_) {
      cv_.wait_for(lock, std::chrono::seconds(1));
      if (running_ && std::chrono::steady_clock::now() - started_ > limit_) {
        std::fprintf(stderr, "\n%s has run for over %lld s: the run ends here.\n", name_.c_str(),
                     static_cast<long long>(limit_.count()));
        std::fflush(stderr);
        std::fflush(stdout);
        std::_Exit(124);
      }
    }
  }

  const std::chrono::seconds limit_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool ending_ = false, running_ = false;
  std::string name_;
  std::chrono::steady_clock::time_point started_;
  std::thread thread_;
};

std::chrono::seconds caseLimit() {
  if (const char* text = std::getenv("MH_TEST_CASE_SECONDS"))
    if (const long seconds = std::strtol(text, nullptr, 10); seconds > 0)
      return std::chrono::seconds(seconds);
  return std::chrono::seconds(180);
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  if (argc == 2 && std::string_view(argv[1]) == platform::kFontconfigListArgument)
    std::_Exit(platform::PrintFontconfigFiles());
#endif
  testing::InitGoogleTest(&argc, argv);
  // Owned by GoogleTest's listener list once appended; it outlives RUN_ALL_TESTS.
  testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(caseLimit()));
  return RUN_ALL_TESTS();
}
