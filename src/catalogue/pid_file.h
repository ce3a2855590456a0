// The pid file: the one file in the data folder that names the process serving for this user.
// The serving loop writes it and removes it at its end (PidFileOwner); installation and removal
// on both systems read it to find the helper to stop (ReadPid). Its path is built here alone.
//
// The file holds the decimal id and nothing else. A reader accepts ASCII white space around it
// (a hand-edited file, another program's newline) and nothing more; anything else names no
// process, so a stale or foreign file never makes the program stop something it should not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/records.h"

namespace catalogue {

// The pid file's name in its folder.
inline constexpr std::string_view kPidFileName = "helper.pid";

// The pid file in the data folder dataFolder, in the path style of env's OS.
std::string PidFileIn(const Env& env, std::string_view dataFolder);

// The pid file of env's data folder; none without a data folder.
std::optional<std::string> PidPath(const Env& env);

// The id text holds: decimal digits, optionally after one "+", with ASCII white space around;
// none for anything else, for 0 and for numbers beyond 32 bits (no system gives such an id).
std::optional<uint32_t> ParsePid(std::string_view text);

// The id in the file at path (at most 4096 bytes are read); none when there is no file or it
// holds no id.
std::optional<uint32_t> ReadPid(const std::string& path);

// The file at path holding id (private to the user); false when it could not be written.
bool WritePid(const std::string& path, uint32_t id);

// Deletes the file at path, but only while it holds id: another process may have written its own
// since. Whether it was deleted.
bool RemovePidIfOurs(const std::string& path, uint32_t id);

// The serving loop's hold on the pid file: writes id there when made (keeping what the file held
// before), and removes it when it goes, while it still holds id. Restore puts back what was
// there before (a second instance that stops at once hands the file back to the first). No path:
// nothing is written or removed.
class PidFileOwner {
 public:
  PidFileOwner(std::optional<std::string> path, uint32_t id);
  ~PidFileOwner();
  PidFileOwner(const PidFileOwner&) = delete;
  PidFileOwner& operator=(const PidFileOwner&) = delete;

  void Restore();

 private:
  std::optional<std::string> path_;
  uint32_t id_;
  std::optional<std::string> before_;
  bool done_ = false;
};

}  // namespace catalogue
