// One piece of work run in a thread of its own from construction on, whose result is waited for
// with a limit: the reading of a saved file at start (BackgroundLoad, AnswerStore, and --list's
// SavedListText), which must never hold up a start or an exit however slow the disk.
#pragma once

#include <chrono>
#include <future>
#include <thread>
#include <utility>

namespace catalogue {

template <typename T>
class BackgroundTask {
 public:
  // work: what the thread runs, which owns (by value or shared) everything it uses, since it may
  // outlive this object.
  template <typename Work>
  explicit BackgroundTask(Work&& work) {
    std::packaged_task<T()> task(std::forward<Work>(work));
    result_ = task.get_future();
    thread_ = std::jthread(std::move(task));
  }
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;
  // Work that has ended (or whose result was taken) is joined at once; work still under way (a
  // stalled disk) is let go.
  ~BackgroundTask() {
    if (pending() && thread_.joinable()) thread_.detach();
  }

  // Whether the work is still under way: wait would wait.
  bool pending() const {
    return result_.valid() &&
           result_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  }
  // Waits up to limit for the result; false when it did not arrive in time or was taken.
  bool wait(std::chrono::milliseconds limit) const {
    return result_.valid() && result_.wait_for(limit) == std::future_status::ready;
  }
  // The result, once wait said it is there; what the work threw is thrown here. Given once.
  T take() { return result_.get(); }

 private:
  std::future<T> result_;
  std::jthread thread_;
};

}  // namespace catalogue
