#include "app/log.h"

#include <cstdio>
#include <expected>
#include <utility>

#include "platform/file_writes.h"
#include "platform/small_files.h"

namespace app {
namespace {

void twoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

std::string LogLine(const platform::LocalTime& t, std::string_view message) {
  char date[32];
  std::snprintf(date, sizeof date, "%04d/", t.year);
  std::string line = date;
  line.reserve(20 + message.size() + 1);
  twoDigits(line, t.month);
  line += '/';
  twoDigits(line, t.day);
  line += ' ';
  twoDigits(line, t.hour);
  line += ':';
  twoDigits(line, t.minute);
  line += ':';
  twoDigits(line, t.second);
  line += ' ';
  line += message;
  if (!message.ends_with('\n')) line += '\n';
  return line;
}

std::string RolledLogPath(const std::string& path) {
  return path + ".1";
}

Logger::Logger(platform::AppendFile out, Clock clock)
    : out_(std::move(out)), clock_(std::move(clock)) {}

Logger::Logger(std::string path, platform::AppendFile out, Clock clock)
    : path_(std::move(path)), out_(std::move(out)), clock_(std::move(clock)) {}

void Logger::reopen() {
  out_.reset();
  auto file = platform::AppendFile::Open(*path_);
  if (file)
    out_ = std::move(*file);
  else
    openError_ = std::move(file.error());
}

// Makes room for a line of bytes and gives the size of the file it will go to; none where no
// limit applies (no file of its own, or the system cannot say).
std::optional<uint64_t> Logger::makeRoomFor(size_t bytes) {
  // The data folder may have been deleted (and perhaps made again): write where the path leads
  // now. Only the open file is looked at here, so each write costs one cheap call more.
  auto status = out_ ? out_->StatusNow() : std::nullopt;
  if (!status || status->Deleted) {
    reopen();
    status = out_ ? out_->StatusNow() : std::nullopt;
    if (!status) return std::nullopt;
  }
  if (status->Size + bytes <= kMaxLogSize) return status->Size;
  // Full. Another copy of the program writing the same log may have moved it aside already, and
  // this one wrote on in the moved file: then the file at the path is the new log, to go on in.
  if (out_->IsAt(*path_)) {
    // Closed before the move: Windows moves an open file only when every handle allows it.
    out_.reset();
    const std::string rolled = RolledLogPath(*path_);
    if (!platform::RenameOver(*path_, rolled)) {
      // Another program reading the log may hold it open without letting it move (Windows):
      // the lines go to helper.log.1 as a copy. Either way the log is emptied, to stay small.
      if (auto text = platform::ReadSmallFile(*path_, 2 * kMaxLogSize))
        (void)platform::WritePrivateFile(rolled, *text);
      (void)platform::Truncate(*path_);
    }
  }
  reopen();
  status = out_ ? out_->StatusNow() : std::nullopt;
  return status ? std::optional(status->Size) : std::nullopt;
}

void Logger::write(std::string_view lines) {
  if (lines.empty()) return;
  auto written =
      out_ ? out_->Write(lines) : std::expected<void, std::string>(std::unexpect, openError_);
  if (written) {
    failing_ = false;
    return;
  }
  // Standard error has nowhere else to say that it failed.
  if (!path_ || failing_) return;
  failing_ = true;
  (void)platform::AppendFile::StandardError().Write("Morvanta Helper cannot write its log " +
                                                    *path_ + " (" + written.error() +
                                                    "): its lines are dropped until it can.\n");
}

// The queued lines in as few writes as the limit allows: as many whole lines at a time as fit in
// the file, which is moved aside before the first line that would take it past the limit.
void Logger::writeLines(std::string_view lines, const std::vector<size_t>& ends) {
  if (!path_) return write(lines);
  size_t begin = 0;  // of the lines not written yet
  size_t start = 0;  // of the line looked at
  std::optional<uint64_t> size = makeRoomFor(ends.empty() ? 0 : ends.front());
  for (size_t end : ends) {
    const size_t bytes = end - start;
    if (size && start > begin && *size + (start - begin) + bytes > kMaxLogSize) {
      write(lines.substr(begin, start - begin));
      begin = start;
      size = makeRoomFor(bytes);
    }
    start = end;
  }
  write(lines.substr(begin));
}

Logger::~Logger() {
  {
    std::lock_guard lock(mu_);
    ending_ = true;
  }
  soon_.notify_all();
  if (soonWriter_.joinable()) soonWriter_.join();
  // Nobody else logs on a logger that is going: what LogSoon left is written here.
  std::unique_lock lock(mu_);
  if (!queued_.empty()) writeQueued(lock, false);
}

void Logger::queue(std::unique_lock<std::mutex>& lock, std::string_view message) {
  roomy_.wait(lock, [this] { return !writing_ || queued_.size() < kMaxQueuedLog; });
  // The time is read under the lock, so the lines of the file stand in time order.
  queued_ += LogLine(clock_(), message);
  queuedEnds_.push_back(queued_.size());
}

void Logger::writeQueued(std::unique_lock<std::mutex>& lock, bool soonOnly) {
  writing_ = true;
  std::string lines;
  std::vector<size_t> ends;
  do {
    lines.swap(queued_);
    ends.swap(queuedEnds_);
    queued_.clear();
    queuedEnds_.clear();
    soonSince_.reset();
    queuedNow_ = false;
    roomy_.notify_all();
    lock.unlock();
    try {
      writeLines(lines, ends);
    } catch (...) {
      // No memory to reopen or move the log: these lines are dropped, the next ones tried.
    }
    lock.lock();
  } while (!queued_.empty() && (!soonOnly || queuedNow_));
  writing_ = false;
  // The logger's thread may be waiting for this write to end.
  if (!soonOnly && soonWriter_.joinable()) soon_.notify_one();
}

void Logger::Log(std::string_view message) {
  std::unique_lock lock(mu_);
  queue(lock, message);
  if (writing_) {
    queuedNow_ = true;  // the thread writing takes this line with its next write
    return;
  }
  writeQueued(lock, false);
}

void Logger::LogSoon(std::string_view message) {
  std::unique_lock lock(mu_);
  queue(lock, message);
  const bool first = !soonSince_;
  if (first) soonSince_ = std::chrono::steady_clock::now();
  if (!soonWriter_.joinable()) {
    try {
      soonWriter_ = std::thread([this] { writeSoon(); });
    } catch (...) {
      // No thread to write later: written now, as Log would.
      if (!writing_) writeQueued(lock, false);
      return;
    }
  }
  if (first || queued_.size() >= kMaxQueuedLog) soon_.notify_one();
}

// Waits for LogSoon's lines, then for their delay (or a full queue), and writes them. A Log
// writing meanwhile takes them with its own line; a Log queued behind this thread's write is
// taken at once after it.
void Logger::writeSoon() {
  std::unique_lock lock(mu_);
  while (!ending_) {
    if (!soonSince_) {
      soon_.wait(lock);
      continue;
    }
    if (writing_) {
      soon_.wait(lock);  // the thread writing takes the queue, and says when it is done
      continue;
    }
    const auto due = *soonSince_ + kLogSoonDelay;
    if (queued_.size() < kMaxQueuedLog && std::chrono::steady_clock::now() < due) {
      soon_.wait_until(lock, due);
      continue;
    }
    writeQueued(lock, true);
  }
}

std::shared_ptr<Logger> StandardErrorLogger() {
  return std::make_shared<Logger>(platform::AppendFile::StandardError());
}

std::shared_ptr<Logger> openLog(const std::optional<std::string>& path) {
  if (!path) return StandardErrorLogger();
  if (auto size = platform::FileSize(*path); size && *size > kMaxLogSize)
    (void)platform::Truncate(*path);
  auto file = platform::AppendFile::Open(*path);
  if (!file) return StandardErrorLogger();
  return std::make_shared<Logger>(*path, std::move(*file));
}

}  // namespace app
