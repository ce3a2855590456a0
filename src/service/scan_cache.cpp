// The scan cache of a Helper: the last finished scan, and at most one scan under way that every
// request needing a scan waits for. The lock is held only for short steps, never while a scan
// runs or while a task waits for one.
#include <exception>
#include <future>
#include <utility>

#include "service/helper.h"

namespace service {

// The signal of one scan under way: fires once, when the scan has ended, and wakes every task
// that waits on it, also one that only starts waiting afterwards.
struct Helper::Reading {
  std::promise<void> done;
  std::shared_future<void> fired = done.get_future().share();
  // What the scan threw, when it failed; written before the signal fires.
  std::exception_ptr error;
  int waiters = 0;  // guarded by the Helper's lock
};

// The held state when it may answer without a scan: none asked fresh and younger than MaxAge.
// Under mu_.
StatePtr Helper::youngLocked(bool fresh) const {
  if (state_ && !fresh && opts_.Now() - state_->at < opts_.MaxAge) return state_;
  return nullptr;
}

StatePtr Helper::read(bool fresh) {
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
    catalogue::Result result = opts_.Scan();
    made = std::make_shared<State>();
    made->list = ListOf(result);
    made->listJSON = std::make_shared<const std::string>(FontsJSON(opts_, made->list.body));
  } catch (...) {
    // A scan that throws must not leave reading_ set or anyone waiting; the next request that
    // needs a scan starts a new one.
    error = std::current_exception();
  }

  lock.lock();
  if (made) {
    made->at = opts_.Now();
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

StatePtr Helper::readAtOnce(bool fresh) {
  std::lock_guard lock(mu_);
  return youngLocked(fresh);
}

StatePtr Helper::last() {
  std::lock_guard lock(mu_);
  return state_;
}

int Helper::waiting() {
  std::lock_guard lock(mu_);
  return reading_ ? reading_->waiters : 0;
}

Body Helper::Ready() {
  return read(true)->list.body;
}

}  // namespace service
