// The lock is held only for short steps, never while a scan runs or while a task waits for one.
#include "service/scan_cache.h"

#include <exception>
#include <future>
#include <utility>

namespace service {

// The signal of one scan under way: fires once, when the scan has ended, and wakes every task
// that waits on it, also one that only starts waiting afterwards.
struct ScanCache::Reading {
  std::promise<void> done;
  std::shared_future<void> fired = done.get_future().share();
  // What the scan threw, when it failed; written before the signal fires.
  std::exception_ptr error;
  int waiters = 0;  // guarded by the cache's lock
};

ScanCache::ScanCache(std::function<std::shared_ptr<State>()> make, Clock now,
                     std::chrono::nanoseconds maxAge)
    : make_(std::move(make)), now_(std::move(now)), maxAge_(maxAge) {}

// The held state when it may answer without a scan: none asked fresh and younger than maxAge_.
// Under mu_.
StatePtr ScanCache::youngLocked(bool fresh) const {
  if (state_ && !fresh && now_() - state_->at < maxAge_) return state_;
  return nullptr;
}

StatePtr ScanCache::Read(bool fresh) {
  std::unique_lock lock(mu_);
  if (StatePtr young = youngLocked(fresh)) return young;

  if (reading_) {
    std::shared_ptr<Reading> under = reading_;
    ++under->waiters;
    lock.unlock();
    under->fired.wait();
    lock.lock();
    StatePtr now = state_;
    lock.unlock();
    // A failed scan leaves the previous state in place; without one there is nothing to give.
    if (!now) std::rethrow_exception(under->error);
    return now;
  }

  auto mine = std::make_shared<Reading>();
  reading_ = mine;
  lock.unlock();

  std::shared_ptr<State> made;
  std::exception_ptr error;
  try {
    made = make_();
  } catch (...) {
    // A scan that throws must not leave reading_ set or anyone waiting; the next request that
    // needs a scan starts a new one.
    error = std::current_exception();
  }

  lock.lock();
  if (made) {
    made->at = now_();
    state_ = made;
  }
  reading_.reset();
  StatePtr now = state_;
  lock.unlock();
  mine->error = error;
  mine->done.set_value();

  if (made) return made;
  if (!now) std::rethrow_exception(error);
  return now;
}

StatePtr ScanCache::ReadAtOnce(bool fresh) {
  std::lock_guard lock(mu_);
  return youngLocked(fresh);
}

StatePtr ScanCache::last() {
  std::lock_guard lock(mu_);
  return state_;
}

int ScanCache::waiting() {
  std::lock_guard lock(mu_);
  return reading_ ? reading_->waiters : 0;
}

}  // namespace service
