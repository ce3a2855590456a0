// WorkerPool: the server's workers (service/server.cpp), which run the requests whose handler may
// block. A worker's thread is started only when a task finds every started one busy, up to the
// most it may have, and the rest all at once when the server asks (Fill) once the start's first
// answers are out: made at once, sixteen threads were mapped and started while the start's scan
// ran beside them, and the first answer needs one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace service {

class WorkerPool {
 public:
  using Task = std::move_only_function<void()>;

  // At most most threads (at least one).
  explicit WorkerPool(size_t most);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Stops taking tasks, drops those not begun (unrun) and joins the threads.
  ~WorkerPool();

  // Runs task on a worker, starting a thread for it when every started one is busy and fewer
  // than the most are started. A pool that can start no thread at all runs it here, in the
  // caller's thread, rather than never. After Join the task is kept unrun until the pool goes.
  void Post(Task task);
  // Starts the threads not started yet, so the pool's count stays as it is from then on.
  void Fill();
  // Waits until every task posted so far has run, then ends the threads.
  void Join();
  // The threads started so far.
  size_t Started() const;

 private:
  void work();
  // Starts one more thread; false when the system gives none. Called with mu_ held.
  bool startOne();

  const size_t most_;
  mutable std::mutex mu_;
  std::condition_variable ready_;
  std::deque<Task> tasks_;            // under mu_
  size_t waiting_ = 0;                // threads waiting for a task (under mu_)
  bool ending_ = false;               // under mu_: the threads end once the queue is empty
  std::vector<std::thread> threads_;  // under mu_
};

}  // namespace service
