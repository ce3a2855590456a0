#include "service/worker_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace service {

WorkerPool::WorkerPool(size_t most) : most_(std::max<size_t>(1, most)) {}

WorkerPool::~WorkerPool() {
  std::vector<std::thread> threads;
  std::deque<Task> unrun;
  {
    std::lock_guard lock(mu_);
    ending_ = true;
    threads = std::move(threads_);
    unrun = std::move(tasks_);
  }
  ready_.notify_all();
  for (std::thread& t : threads) t.join();
  // The tasks not begun go after the threads, outside the lock: what they hold may post again.
}

bool WorkerPool::startOne() {
  try {
    threads_.emplace_back([this] { work(); });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void WorkerPool::Post(Task task) {
  std::unique_lock lock(mu_);
  tasks_.push_back(std::move(task));
  if (ending_) return;
  // Tasks queued beyond the threads waiting for one would wait for a busy thread.
  if (tasks_.size() > waiting_ && threads_.size() < most_ && !startOne() && threads_.empty()) {
    Task here = std::move(tasks_.back());
    tasks_.pop_back();
    lock.unlock();
    here();
    return;
  }
  lock.unlock();
  ready_.notify_one();
}

void WorkerPool::Fill() {
  std::lock_guard lock(mu_);
  if (ending_) return;
  while (threads_.size() < most_ && startOne()) {
  }
}

void WorkerPool::Join() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    ending_ = true;
    threads = std::move(threads_);
  }
  ready_.notify_all();
  for (std::thread& t : threads) t.join();
}

size_t WorkerPool::Started() const {
  std::lock_guard lock(mu_);
  return threads_.size();
}

void WorkerPool::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    while (tasks_.empty() && !ending_) {
      ++waiting_;
      ready_.wait(lock);
      --waiting_;
    }
    if (tasks_.empty()) return;  // ending, and nothing left (the pool going took the rest)
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what it held goes before the lock is taken again
    lock.lock();
  }
}

}  // namespace service
