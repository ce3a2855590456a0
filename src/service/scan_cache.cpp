// The lock is held only for short steps, never while a scan runs or while a task waits for one.
#include "service/scan_cache.h"

#include <exception>
#include <utility>

namespace service {

// One scan under way, guarded by the cache's lock: ended once the scan has ended (the tasks that
// wait for it then wake through ended_), with its list when it offered one first.
struct ScanCache::Reading {
  bool ended = false;
  // What the scan threw, when it failed; written when it ends.
  std::exception_ptr error;
  std::optional<EarlyList> early;
  int waiters = 0;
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
  return read(fresh, nullptr);
}

StatePtr ScanCache::ReadList(bool fresh, EarlyList& early) {
  return read(fresh, &early);
}

void ScanCache::Offer(EarlyList early) {
  std::lock_guard lock(mu_);
  if (!reading_ || reading_->ended || !early.listJSON) return;
  reading_->early = std::move(early);
  ended_.notify_all();
}

StatePtr ScanCache::read(bool fresh, EarlyList* early) {
  std::unique_lock lock(mu_);
  if (StatePtr young = youngLocked(fresh)) return young;

  if (reading_) {
    std::shared_ptr<Reading> under = reading_;
    ++under->waiters;
    ended_.wait(lock, [&] { return under->ended || (early && under->early); });
    if (!under->ended) {
      *early = *under->early;
      return nullptr;
    }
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
  mine->error = error;
  mine->ended = true;
  mine->early.reset();
  lock.unlock();
  ended_.notify_all();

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
