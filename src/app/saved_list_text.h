// The serving loop's saved list answer as --list (app/list_mode.cpp) prints it: read in a task of
// its own from construction on, then its candidates stated and its text indented, each in a
// task, so that both are done by the time fontconfig's listing ends and --list, when the answer
// is this scan's, only compares keys and writes.
#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "catalogue/saved_answer.h"

namespace app {

// The --list text of a GET /v1/fonts answer: the same Body, without the "app" and "version" that
// the answer puts ahead of its keys, indented, and a line break. None when the answer does not
// begin with this program's own two, or is not whole JSON text.
std::optional<std::string> ListTextOf(std::string_view answer);

class SavedListText {
 public:
  struct Read {
    catalogue::StampedAnswer answer;  // with its files' stamps and their FilesKey
    std::optional<std::string> text;  // ListTextOf the answer's text
  };

  SavedListText(std::string path, catalogue::SavedOwner owner);
  SavedListText(const SavedListText&) = delete;
  SavedListText& operator=(const SavedListText&) = delete;
  // A reading still under way (a stalled disk) owns what it uses, and is let go.
  ~SavedListText();

  // What was read, waiting up to limit; none when there is no usable answer, or it did not
  // arrive in time. Given once.
  std::optional<Read> take(std::chrono::milliseconds limit);

 private:
  std::future<std::optional<Read>> read_;
  std::jthread reading_;
};

}  // namespace app
