// The program's one logger: no levels, no prefix, each line "YYYY/MM/DD HH:MM:SS message" in
// local time. The login item and install-and-serve log to helper.log in the data folder
// (openLog, given catalogue::LogPath); removal and the running dialog log to standard error. Any
// thread may log.
//
// The log file stays small while the program runs: a line that would take it past 1 MiB first
// moves it to helper.log.1 (the one older log kept), and a new helper.log is started. A log that
// cannot be written (a full disk, its folder deleted) is said once on standard error; its lines
// are dropped until writing works again, and the program goes on.
//
// Several threads may log at once. One of them writes at a time, with no lock held, and takes the
// lines the others queued meanwhile into the same write; the others queue their line and return.
// So a line is in the file once its Log call has returned, or else once the write under way then
// ends.
//
// The service logs a line per list answer, which under load is tens of thousands a second: a
// write and a look at the file for each took a quarter of what the service could answer. Those
// lines are logged with LogSoon, which queues the line and returns; a thread of the logger's own
// writes what was queued within kLogSoonDelay (or at once when kMaxQueuedLog bytes wait), in one
// write, and so does the next Log, which writes whatever is queued before its own line. So lines
// stay in the order they were logged, and what a crash can lose is the queue: at most
// kMaxQueuedLog bytes, logged within the last kLogSoonDelay.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/data_files.h"
#include "platform/process_env.h"

namespace app {

class Logger {
 public:
  using Clock = std::function<platform::LocalTime()>;

  // A logger on out alone: it never moves or reopens anything (standard error, a test's file).
  explicit Logger(platform::AppendFile out, Clock clock = platform::LocalTimeNow);
  // A logger on the file at path, already open as out: kept below kMaxLogSize by moving it to
  // RolledLogPath(path), and opened again at path when it was moved or deleted under it.
  Logger(std::string path, platform::AppendFile out, Clock clock = platform::LocalTimeNow);
  // Writes what is still queued.
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Writes message as one whole line, stamped and queued under one lock (so the lines stand in
  // the order of their times) and never split across writes, so lines from several threads never
  // mix. A line break is added unless message already ends with one.
  void Log(std::string_view message);
  // The same line, for one the program logs often: it is in the file within kLogSoonDelay (or
  // once the next Log returns), together with the others logged meanwhile.
  void LogSoon(std::string_view message);

 private:
  // Stamps and queues a line, after waiting for room in the queue; under mu_ (held by lock).
  void queue(std::unique_lock<std::mutex>& lock, std::string_view message);
  // Makes this thread the writer and writes the queue; with soonOnly, lines LogSoon queued
  // during a write are left for the next round (under mu_, let go while writing).
  void writeQueued(std::unique_lock<std::mutex>& lock, bool soonOnly);
  void writeSoon();  // the logger's own thread
  std::optional<uint64_t> makeRoomFor(size_t bytes);
  void reopen();
  void writeLines(std::string_view lines, const std::vector<size_t>& ends);
  void write(std::string_view lines);

  std::mutex mu_;
  std::condition_variable roomy_;   // the queue was taken by the writer
  std::string queued_;              // whole lines not yet written (under mu_)
  std::vector<size_t> queuedEnds_;  // where each of them ends in queued_
  bool writing_ = false;            // a thread is writing: it takes the queue too (under mu_)
  bool queuedNow_ = false;          // a Log line is queued behind the write under way (under mu_)
  // LogSoon's lines: since when some have waited (none: the queue holds none of them), the
  // logger's thread that writes them, told of a first one or a full queue by soon_ (under mu_).
  std::optional<std::chrono::steady_clock::time_point> soonSince_;
  std::condition_variable soon_;
  std::thread soonWriter_;
  bool ending_ = false;
  // Used by the writing thread only, outside mu_: writing_ hands them from one to the next.
  std::optional<std::string> path_;
  std::optional<platform::AppendFile> out_;  // none while the file at path_ cannot be opened
  Clock clock_;
  std::string openError_;  // why out_ is none
  bool failing_ = false;   // the last write failed and standard error was told
};

// The most bytes of lines queued behind the one write under way; a thread with a line beyond it
// waits for that write.
inline constexpr size_t kMaxQueuedLog = 64 * 1024;

// The longest a line logged with LogSoon waits in the queue before the logger writes it.
inline constexpr std::chrono::milliseconds kLogSoonDelay{100};

// The largest the log file grows to: a line that would take it past this moves it aside first.
// At start a file already larger is emptied instead.
inline constexpr uint64_t kMaxLogSize = uint64_t{1} << 20;

// Where the log at path is moved when it is full: path followed by ".1".
std::string RolledLogPath(const std::string& path);

// The line Log writes for message at time t.
std::string LogLine(const platform::LocalTime& t, std::string_view message);

// A logger on standard error.
std::shared_ptr<Logger> StandardErrorLogger();

// The log at path: the file emptied when it is larger than 1 MiB, then opened for appending
// (0600). Its folder is not made here: the entry makes the data folder once. Without a path (no
// data folder), or when the file cannot be opened, a logger on standard error.
std::shared_ptr<Logger> openLog(const std::optional<std::string>& path);

}  // namespace app
