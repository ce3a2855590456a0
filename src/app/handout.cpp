#include "app/handout.h"

#include "platform/paths.h"

#include <thread>
#include <utility>

namespace app {

void ThreadTimer(std::chrono::milliseconds delay, std::function<void()> fire) {
  // Detached: the process ends as soon as the serving loop returns, and hand-outs not yet
  // written then are not written, so nothing ever waits for this thread.
  std::thread([delay, fire = std::move(fire)] {
    std::this_thread::sleep_for(delay);
    fire();
  }).detach();
}

HandOutBatch::HandOutBatch(std::shared_ptr<Logger> log, StartTimer startTimer)
    : log_(std::move(log)), startTimer_(std::move(startTimer)) {}

std::shared_ptr<HandOutBatch> NewBatch(std::shared_ptr<Logger> log, StartTimer startTimer) {
  return std::make_shared<HandOutBatch>(std::move(log), std::move(startTimer));
}

void HandOutBatch::add(std::string_view word, std::string name) {
  std::lock_guard lock(mu_);
  auto it = names_.find(word);
  if (it == names_.end()) it = names_.emplace(std::string(word), std::vector<std::string>{}).first;
  it->second.push_back(std::move(name));
  if (timer_) return;
  timer_ = true;
  // The timer holds the batch weakly: a batch that is gone (in tests) has nothing to write.
  startTimer_(kBatchWindow, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->flush();
  });
}

void HandOutBatch::flush() {
  // The lines are written under the lock, so an add waiting for it lands in the next window
  // and never between the lines of this one.
  std::lock_guard lock(mu_);
  timer_ = false;
  for (std::string_view word : {"record", "file"}) {
    auto it = names_.find(word);
    if (it == names_.end()) continue;
    std::vector<std::string> names = std::move(it->second);
    names_.erase(it);
    if (names.empty()) continue;
    if (log_) log_->Log(HandOutLine(word, names));
  }
}

std::string HandOutLine(std::string_view word, const std::vector<std::string>& names) {
  const size_t n = names.size();
  const std::string count = n == 1 ? "1 font" : std::to_string(n) + " fonts";
  std::string subject;
  if (word == "record")
    subject = "the description of " + count;
  else
    subject = std::string(n == 1 ? "the font file" : "the font files") + " of " + count;
  std::string shown;
  for (size_t i = 0; i < n && i < 6; ++i) {
    if (i > 0) shown += ", ";
    shown += names[i];
  }
  const std::string tail = n > 6 ? " and " + std::to_string(n - 6) + " more" : "";
  return "Handed " + subject + " to the page: " + shown + tail;
}

std::string FaceName(const fonts::Face& face) {
  if (!face.Family.empty() && !face.Style.empty()) return face.Family + " " + face.Style;
  if (!face.FullName.empty()) return face.FullName;
  if (!face.PostscriptName.empty()) return face.PostscriptName;
  return std::string(platform::FileNameOf(face.Path));
}

}  // namespace app
