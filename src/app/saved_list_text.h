// The serving loop's saved list answer as --list (app/list_mode.cpp) prints it: read in a task of
// its own from construction on, then its candidates stated and its text indented, each in a
// task, so that both are done by the time fontconfig's listing ends and --list, when the answer
// is this scan's, only compares keys and writes. Where there is no usable answer the same task
// starts reading the saved catalogue, still beside the listing. Even the data folder's first
// look (whose program and user, whether the file is there: a few disk reads after a cold start)
// is the task's, so that the listing starts at once.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/background_task.h"
#include "catalogue/saved_answer.h"
#include "catalogue/saved_catalogue.h"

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

  // What the task found: the owner it read the files as, and the answer when it is usable; or
  // else the saved catalogue's reading, started (none when there is no catalogue path).
  struct Found {
    catalogue::SavedOwner owner;
    std::optional<Read> read;
    std::unique_ptr<catalogue::BackgroundLoad> loading;
  };

  // answerPath and cataloguePath: the data folder's saved answer and saved catalogue.
  SavedListText(std::string answerPath, std::optional<std::string> cataloguePath);
  // A reading still under way (a stalled disk) owns what it uses, and is let go.

  // What was found, waiting up to limit; none when it did not arrive in time. Given once.
  std::optional<Found> take(std::chrono::milliseconds limit);

 private:
  catalogue::BackgroundTask<Found> reading_;
};

}  // namespace app
