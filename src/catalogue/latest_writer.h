// LatestWriter: a task of its own that works through what it is handed, one item at a time, and
// only the latest of those handed while it was busy (an item handed while another waits replaces
// it). The saved catalogue's store and the saved answer's store write their files through one, so
// the answer to a scan's request never waits for the disk and a burst of scans writes the last.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace catalogue {

template <class Item>
class LatestWriter {
 public:
  // work is called on the writer's task with each item it takes.
  explicit LatestWriter(std::function<void(Item)> work) : work_(std::move(work)) {}
  LatestWriter(const LatestWriter&) = delete;
  LatestWriter& operator=(const LatestWriter&) = delete;
  ~LatestWriter() = default;  // the task, if any, finishes what waits and is joined

  void hand(Item item) {
    std::lock_guard lock(mu_);
    pending_ = std::move(item);
    if (busy_) return;  // the task under way takes it next
    busy_ = true;
    // A task that finished has nothing left but to return: joining it takes no time.
    if (task_.joinable()) task_.join();
    task_ = std::jthread([this] { run(); });
  }
  // Whether an item waits or is being worked on.
  bool busy() const {
    std::lock_guard lock(mu_);
    return busy_;
  }
  // Waits up to limit for the task to have nothing left to do; false when it still has.
  bool idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    return idle_.wait_for(lock, limit, [this] { return !busy_; });
  }

 private:
  void run() {
    for (;;) {
      std::optional<Item> next;
      {
        std::lock_guard lock(mu_);
        if (!pending_) {
          busy_ = false;
          idle_.notify_all();
          return;
        }
        next = std::move(pending_);
        pending_.reset();
      }
      work_(std::move(*next));
    }
  }

  const std::function<void(Item)> work_;
  mutable std::mutex mu_;
  std::condition_variable idle_;
  std::optional<Item> pending_;
  bool busy_ = false;
  std::jthread task_;  // last: joined before the members it uses go
};

}  // namespace catalogue
