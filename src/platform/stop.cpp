// The stop request of platform/stop.h: one mutex per source guards its callbacks; the flag is
// atomic so that stop_requested takes no lock (a callback may call it).
#include "platform/stop.h"

namespace platform {

bool StopToken::WaitFor(std::chrono::steady_clock::duration delay) const {
  if (!state_) {
    // Nothing can end the wait early: a plain sleep, with its own deadline.
    std::mutex mu;
    std::condition_variable cv;
    std::unique_lock lock(mu);
    cv.wait_for(lock, delay, [] { return false; });
    return false;
  }
  std::unique_lock lock(state_->mu);
  return state_->cv.wait_for(lock, delay, [this] { return state_->stopped.load(); });
}

void StopToken::Wait() const {
  if (!state_) {
    std::mutex mu;
    std::condition_variable cv;
    std::unique_lock lock(mu);
    cv.wait(lock, [] { return false; });
    return;
  }
  std::unique_lock lock(state_->mu);
  state_->cv.wait(lock, [this] { return state_->stopped.load(); });
}

bool StopSource::request_stop() {
  if (!state_) return false;
  {
    std::lock_guard lock(state_->mu);
    if (state_->stopped.exchange(true)) return false;
    for (auto& [id, f] : state_->callbacks) f();
    state_->callbacks.clear();
  }
  state_->cv.notify_all();
  return true;
}

StopCallback::StopCallback(const StopToken& token, std::function<void()> f) {
  if (!token.state_) return;
  {
    std::lock_guard lock(token.state_->mu);
    if (!token.state_->stopped.load()) {
      state_ = token.state_;
      id_ = state_->next++;
      state_->callbacks.emplace(id_, std::move(f));
      return;
    }
  }
  f();
}

StopCallback::~StopCallback() {
  if (!state_) return;
  std::lock_guard lock(state_->mu);
  state_->callbacks.erase(id_);
}

}  // namespace platform
