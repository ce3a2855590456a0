/*
 * Builds the pid file's path, reads and writes the id in it, and ties the file to the life of an
 * object. Removal and Restore both read the file again first, so an id another process wrote in
 * the meantime stays untouched. PidFileOwner writes when it is built, and then either Restore or
 * the destructor undoes that, not both.
 */
#include "catalogue/pid_file.h"

#include <charconv>

#include "catalogue/data_folder.h"
#include "platform/small_files.h"
#include "platform/white_space.h"

namespace catalogue {
namespace {

std::string_view trimmed(std::string_view text) {
  auto space = [](char c) {
    return platform::IsSpace(static_cast<unsigned char>(c), platform::Spaces::Ascii);
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string PidFileIn(const Env& env, std::string_view dataFolder) {
  return JoinIn(env, {dataFolder, kPidFileName});
}

std::optional<std::string> PidPath(const Env& env) {
  const auto data = dataDir(env);
  if (!data) return std::nullopt;
  return PidFileIn(env, *data);
}

std::optional<uint32_t> ParsePid(std::string_view text) {
  std::string_view number = trimmed(text);
  if (number.starts_with('+')) number.remove_prefix(1);
  // from_chars would take a "-" too; only digits name a process.
  if (number.empty() || number.front() < '0' || number.front() > '9') return std::nullopt;
  // Wider than the result so that overflow shows: 4294967296 parses and fails the range check
  // below, while a number too long even for 64 bits makes from_chars report an error.
  uint64_t id = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), id);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  if (id == 0 || id > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(id);
}

std::optional<uint32_t> ReadPid(const std::string& path) {
  const auto text = platform::ReadSmallFile(path, 4096);
  if (!text) return std::nullopt;
  return ParsePid(*text);
}

bool WritePid(const std::string& path, uint32_t id) {
  return platform::WritePrivateFile(path, std::to_string(id)).has_value();
}

bool RemovePidIfOurs(const std::string& path, uint32_t id) {
  // A file that is missing or holds no id gives none, which differs from every id, so nothing is
  // deleted.
  if (ReadPid(path) != id) return false;
  return platform::RemoveFile(path);
}

PidFileOwner::PidFileOwner(std::optional<std::string> path, uint32_t id)
    : path_(std::move(path)), id_(id) {
  if (!path_) return;
  // Must come before the write, which replaces what the file held.
  before_ = platform::ReadSmallFile(*path_);
  (void)WritePid(*path_, id_);
}

PidFileOwner::~PidFileOwner() {
  if (path_ && !done_) (void)RemovePidIfOurs(*path_, id_);
}

void PidFileOwner::Restore() {
  if (!path_ || done_) return;
  // Keeps the destructor from deleting the restored file, should that hold this same id.
  done_ = true;
  if (ReadPid(*path_) != id_) return;
  if (before_ && !trimmed(*before_).empty())
    (void)platform::WritePrivateFile(*path_, *before_);
  else
    (void)platform::RemoveFile(*path_);
}

}  // namespace catalogue
