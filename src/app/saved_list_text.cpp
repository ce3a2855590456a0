#include "app/saved_list_text.h"

#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "app/app.h"
#include "app/indented_json.h"
#include "catalogue/saved_catalogue.h"
#include "catalogue/scan.h"
#include "service/hello.h"
#include "service/json.h"

namespace app {

std::optional<std::string> ListTextOf(std::string_view answer) {
  std::string head = "{\"app\":";
  service::AppendJSONString(head, service::kAppName);
  head += ",\"version\":";
  service::AppendJSONString(head, version);
  head += ',';
  if (!answer.starts_with(head)) return std::nullopt;
  // Indenting adds about half again; the room is only touched as it is written.
  JSONIndenter indenter(2 * answer.size());
  indenter.feed("{");
  indenter.feed(answer.substr(head.size()));
  std::optional<std::string> text = std::move(indenter).take();
  if (text) *text += '\n';
  return text;
}

namespace {

std::optional<std::string> listTextOrNone(std::string_view answer) {
  try {
    return ListTextOf(answer);
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // in a task of its own it would end the process
  }
}

// The answer at path, read as owner's, its candidates stated and its text indented; none when
// there is no usable answer.
std::optional<SavedListText::Read> readAnswer(const std::string& path,
                                              const catalogue::SavedOwner& owner) {
  std::optional<std::string> bytes = catalogue::ReadSavedFile(path);
  if (!bytes) return std::nullopt;
  std::optional<catalogue::SavedAnswer> saved =
      catalogue::ReadSavedAnswer(std::move(*bytes), owner);
  if (!saved || !saved->text) return std::nullopt;
  SavedListText::Read out;
  out.answer.saved = std::move(*saved);
  {
    const std::string& answer = *out.answer.saved.text;
    std::jthread indenting;
    try {
      indenting = std::jthread([&out, &answer] { out.text = listTextOrNone(answer); });
    } catch (const std::system_error&) {
      out.text = listTextOrNone(answer);
    }
    out.answer.stamps = catalogue::StampsOf(out.answer.saved.files);
    out.answer.filesKey = catalogue::FilesKey(out.answer.saved.files, out.answer.stamps);
  }  // the indenting is joined here
  return out;
}

}  // namespace

SavedListText::SavedListText(std::string answerPath, std::optional<std::string> cataloguePath)
    : reading_([answerPath = std::move(answerPath), cataloguePath = std::move(cataloguePath)] {
        Found found{catalogue::CurrentOwner(version), std::nullopt, nullptr};
        found.read = readAnswer(answerPath, found.owner);
        if (!found.read && cataloguePath)
          found.loading = std::make_unique<catalogue::BackgroundLoad>(
              std::make_shared<catalogue::CatalogueStore>(*cataloguePath, found.owner));
        return found;
      }) {}

std::optional<SavedListText::Found> SavedListText::take(std::chrono::milliseconds limit) {
  if (!reading_.wait(limit)) return std::nullopt;
  try {
    return reading_.take();
  } catch (const std::exception&) {
    return std::nullopt;  // out of memory, or no thread for the catalogue's reading
  }
}

}  // namespace app
