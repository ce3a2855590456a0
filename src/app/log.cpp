#include "app/log.h"

#include <cstdio>
#include <utility>

namespace app {
namespace {

// The log is looked at only when it is opened: it may grow past this while the program runs.
constexpr uint64_t kMaxLogSize = 1 << 20;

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

Logger::Logger(platform::AppendFile out, Clock clock)
    : out_(std::move(out)), clock_(std::move(clock)) {}

void Logger::Log(std::string_view message) {
  std::lock_guard lock(mu_);
  // The time is read under the lock, so the lines of the file stand in time order.
  out_.Write(LogLine(clock_(), message));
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
  return std::make_shared<Logger>(std::move(*file));
}

}  // namespace app
