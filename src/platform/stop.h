// A stop request that threads wait on with a deadline: StopSource, StopToken and StopCallback,
// shaped and named as std::stop_source, std::stop_token and std::stop_callback so that code reads
// as with those. The serving loop, the HTTP server's run and the stop watchers use them.
//
// The standard types are not used because the Windows build's libstdc++ (GCC 12, mingw-w64) can
// hang for good in ~std::stop_callback when the stop is requested on another thread at that
// moment: the destructor waits on a semaphore whose wait reads the value outside the lock it then
// sleeps under, so the release's wake-up can be lost (fixed in later GCC releases). That is how a
// condition_variable_any wait with a stop token, ended by a stop, hung the serving loop. Here
// every wait is on a mutex and a condition variable, and a callback runs under the source's lock,
// so that its destructor only has to take that lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

struct NoStopState {
  explicit NoStopState() = default;
};
inline constexpr NoStopState kNoStopState{};

namespace stop_detail {
struct State {
  std::mutex mu;
  std::condition_variable cv;
  std::atomic<bool> stopped{false};
  std::map<uint64_t, std::function<void()>> callbacks;  // under mu
  uint64_t next = 0;                                      // under mu
};
}  // namespace stop_detail

// The side that waits: whether the stop was requested, and waits that end at the stop.
class StopToken {
 public:
  StopToken() = default;  // a token that can never be stopped
  bool stop_requested() const { return state_ && state_->stopped.load(); }
  bool stop_possible() const { return state_ != nullptr; }
  // Waits until the stop or until delay has passed; whether the stop was requested.
  bool WaitFor(std::chrono::steady_clock::duration delay) const;
  // Waits until the stop: for good when the token can never be stopped.
  void Wait() const;

 private:
  friend class StopSource;
  friend class StopCallback;
  explicit StopToken(std::shared_ptr<stop_detail::State> state) : state_(std::move(state)) {}
  std::shared_ptr<stop_detail::State> state_;
};

// The side that asks: request_stop wakes every wait and runs every callback once.
class StopSource {
 public:
  StopSource() : state_(std::make_shared<stop_detail::State>()) {}
  explicit StopSource(NoStopState) {}
  // True when this call made the request; false when it was made before or there is no state.
  bool request_stop();
  bool stop_requested() const { return state_ && state_->stopped.load(); }
  bool stop_possible() const { return state_ != nullptr; }
  StopToken get_token() const { return StopToken(state_); }

 private:
  std::shared_ptr<stop_detail::State> state_;
};

// Runs f once when the token's stop is requested, on the requesting thread under the source's
// lock, or at once on this thread when it already was. Once the destructor has returned, f is
// neither running nor will run. f must not use the same source or destroy this callback.
class StopCallback {
 public:
  StopCallback(const StopToken& token, std::function<void()> f);
  ~StopCallback();
  StopCallback(const StopCallback&) = delete;
  StopCallback& operator=(const StopCallback&) = delete;

 private:
  std::shared_ptr<stop_detail::State> state_;
  uint64_t id_ = 0;
};

}  // namespace platform
