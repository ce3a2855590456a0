// The hand-out log: instead of one log line per face a page fetches, the serving loop's hand-out
// operation gathers the names here for 1.5 seconds and then writes at most one line per word
// ("record", then "file"), naming up to six faces and counting the rest. Called from the
// service's request tasks, many at once; the flush runs on the batch's one-shot timer.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/log.h"
#include "fonts/face.h"

namespace app {

// How long a batch gathers names after the first hand-out since the last flush.
inline constexpr std::chrono::milliseconds kBatchWindow{1500};

// Starts a one-shot timer: fire is called once, from another thread, after delay. A seam so that
// tests fire the flush themselves instead of waiting.
using StartTimer = std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)>;

// The real timer: a detached thread that sleeps, then fires. It holds nothing the process needs
// at its end, so the process may end while it sleeps.
void ThreadTimer(std::chrono::milliseconds delay, std::function<void()> fire);

class HandOutBatch : public std::enable_shared_from_this<HandOutBatch> {
 public:
  // Use NewBatch.
  HandOutBatch(std::shared_ptr<Logger> log, StartTimer startTimer);

  // Records one hand-out of the face named name under word, and starts the timer unless one
  // already runs: the window counts from the first hand-out after the last flush.
  void add(std::string_view word, std::string name);

  // Writes the pending hand-outs, the "record" line before the "file" line; called by the timer.
  void flush();

 private:
  std::mutex mu_;
  std::shared_ptr<Logger> log_;
  std::map<std::string, std::vector<std::string>, std::less<>> names_;
  bool timer_ = false;  // a flush is pending
  StartTimer startTimer_;
};

// A batch writing to log, idle: no names, no timer.
std::shared_ptr<HandOutBatch> NewBatch(std::shared_ptr<Logger> log,
                                       StartTimer startTimer = ThreadTimer);

// The line one flush writes for the names handed out under word (not empty).
std::string HandOutLine(std::string_view word, const std::vector<std::string>& names);

// The name that names a face in the log: "Family Style", else the full name, else the PostScript
// name, else the file name of its path.
std::string FaceName(const fonts::Face& face);

}  // namespace app
