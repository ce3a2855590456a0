// The program's one logger: no levels, no prefix, each line "YYYY/MM/DD HH:MM:SS message" in
// local time. The login item and install-and-serve log to helper.log in the data folder
// (openLog, given catalogue::logPath); removal and the running dialog log to standard error. Any
// thread may log.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/data_files.h"
#include "platform/process_env.h"

namespace app {

class Logger {
 public:
  using Clock = std::function<platform::LocalTime()>;

  explicit Logger(platform::AppendFile out, Clock clock = platform::LocalTimeNow);

  // Writes message as one whole line: under one lock and in one write, so lines from several
  // threads never mix. A line break is added unless message already ends with one.
  void Log(std::string_view message);

 private:
  std::mutex mu_;
  platform::AppendFile out_;
  Clock clock_;
};

// The line Log writes for message at time t.
std::string LogLine(const platform::LocalTime& t, std::string_view message);

// A logger on standard error.
std::shared_ptr<Logger> StandardErrorLogger();

// The log at path: the file emptied when it is larger than 1 MiB, then opened for appending
// (0600). Its folder is not made here: the entry makes the data folder once. Without a path (no
// data folder), or when the file cannot be opened, a logger on standard error.
std::shared_ptr<Logger> openLog(const std::optional<std::string>& path);

}  // namespace app
