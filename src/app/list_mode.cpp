#include "app/list_mode.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/digest_set_up.h"
#include "app/saved_list_text.h"
#include "app/site_lists.h"
#include "catalogue/data_folder.h"
#include "catalogue/saved_catalogue.h"
#include "catalogue/scan.h"
#include "platform/allocator.h"
#include "platform/fontconfig.h"
#include "service/list_body.h"

namespace app {

namespace {

// A scan, its list and the list's text; or the text alone, made from the saved list answer. The
// scan's faces and families are tens of thousands of small objects, so the caller frees them
// after the text is out rather than before (or not at all, see printFontList).
struct ListedScan {
  catalogue::InstalledFiles installed;
  std::optional<SavedListText::Read> saved;  // the saved answer, whose text it is
  std::unique_ptr<catalogue::FileCache> cache = std::make_unique<catalogue::FileCache>();
  catalogue::SharedResult result;  // the very one the cache keeps: not copied
  service::FontList list;
  std::string text;
};

// The scan printFontList made. The process ends right after the list is written, without
// destructors (main ends it with _Exit): handing every object of a scan back one by one would
// only delay that end, by a tenth of a second at 50,000 files. Held here, not lost, so that it
// is still reachable until then.
std::unique_ptr<ListedScan> printed;

ListedScan listScan(const catalogue::Env& env, const std::string& site) {
  ListedScan out;
  // What the serving loop saved: its last list answer, read with its candidates' stamps beside
  // fontconfig's listing; and the saved catalogue, which spares the files that did not change
  // since. A look at the list writes nothing: the stores only read here.
  //
  // The saved catalogue is read only when the answer cannot give the list: beside a listing
  // that the answer matches, making its entries would only hold the listing up (they allocate
  // for every face), and after a cold start its bytes would be read from the disk for nothing.
  // Without a usable answer file it is read from the start, beside the listing; with one that
  // turns out not to be this scan's, once the listing has ended.
  const std::optional<std::string> cataloguePath = catalogue::SavedCataloguePath(env);
  std::unique_ptr<catalogue::BackgroundLoad> loading;
  std::jthread digestSetUp;
  const auto load = [&](const catalogue::SavedOwner& owner) {
    if (cataloguePath)
      loading = std::make_unique<catalogue::BackgroundLoad>(
          std::make_shared<catalogue::CatalogueStore>(*cataloguePath, owner));
  };
  std::optional<SavedListText> answers;
  if (std::optional<std::string> answerPath = catalogue::SavedAnswerPath(env))
    answers.emplace(*answerPath, cataloguePath);
  else
    load(catalogue::CurrentOwner(version));
  // The site's lists tell Windows' own fonts from the user's; other systems have no such lists.
  std::optional<catalogue::OSLists> lists;
  if (env.OS == catalogue::OS::Windows) lists = siteLists(site);
  out.installed = catalogue::Installed(env);
  const catalogue::InstalledFiles& installed = out.installed;
  std::optional<SavedListText::Found> found;
  if (answers) found = answers->take(std::chrono::seconds(5));
  std::optional<std::vector<std::optional<platform::FileStamp>>> stamps;
  if (found && found->read) {
    out.saved = std::move(found->read);
    catalogue::StampedAnswer& answer = out.saved->answer;
    const catalogue::AnswerMatch match = catalogue::MatchOf(answer, installed, lists, env);
    if (match.sameFiles) {
      if (match.thisScans && out.saved->text) {
        // Moved, not copied: the answer and its files are let go with the process.
        out.text = std::move(*out.saved->text);
        return out;
      }
      stamps = std::move(answer.stamps);
    }
  }
  if (found && found->loading)
    loading = std::move(found->loading);
  else if (answers)
    load(found ? found->owner : catalogue::CurrentOwner(version));
  // The face ids' digest is set up while the saved catalogue is read.
  digestSetUp = SetUpDigestBeside();
  out.result = catalogue::ScanAfterLoad(installed, lists, env, *out.cache, loading.get(),
                                        std::chrono::seconds(20), std::move(stamps));
  out.list = service::ListOf(out.result);
  out.text = service::BodyJSON(out.list.body, true);
  out.text += '\n';
  return out;
}

}  // namespace

std::string FontListText(const catalogue::Env& env, const std::string& site) {
  return listScan(env, site).text;
}

void PrintFontList(const catalogue::Env& env, const std::string& site) {
  // This process ends once the list is out: fontconfig may run in it, even one that blocks.
  platform::ListFontconfigInThisProcess();
  // Nor does anything it frees outlive it, so its tasks need not share the serving loop's few
  // arenas: no thread has allocated yet.
  platform::LiftAllocatorArenaLimit();
  printed = std::make_unique<ListedScan>(listScan(env, site));
  const std::string& text = printed->text;
  // One write of the whole text, so that a reader never sees half a list: unbuffered, the
  // stream hands the text to the system in one piece instead of buffer-sized ones. Nothing was
  // written to standard output before, so its buffering may still be chosen. A failed write has
  // nowhere to be reported.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace app
