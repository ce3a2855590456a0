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

void Logger::makeRoomFor(size_t bytes) {
  // The data folder may have been deleted (and perhaps made again): write where the path leads
  // now. Only the open file is looked at here, so each line costs one cheap call more.
  auto status = out_ ? out_->StatusNow() : std::nullopt;
  if (!status || status->Deleted) {
    reopen();
    status = out_ ? out_->StatusNow() : std::nullopt;
    if (!status) return;
  }
  if (status->Size + bytes <= kMaxLogSize) return;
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
}

void Logger::Log(std::string_view message) {
  std::lock_guard lock(mu_);
  // The time is read under the lock, so the lines of the file stand in time order.
  const std::string line = LogLine(clock_(), message);
  if (path_) makeRoomFor(line.size());
  auto written =
      out_ ? out_->Write(line) : std::expected<void, std::string>(std::unexpect, openError_);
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
