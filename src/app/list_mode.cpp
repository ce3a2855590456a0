#include "app/list_mode.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/digest_set_up.h"
#include "app/site_lists.h"
#include "catalogue/data_folder.h"
#include "catalogue/saved_catalogue.h"
#include "catalogue/scan.h"
#include "platform/allocator.h"
#include "platform/fontconfig.h"
#include "service/list_body.h"

namespace app {

namespace {

// A scan, its list and the list's text. The scan's faces and families are tens of thousands of
// small objects, so the caller frees them after the text is out rather than before (or not at
// all, see printFontList).
struct ListedScan {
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
  // What the serving loop saved spares the files that did not change since; it is read while
  // the site's lists are fetched and the candidates gathered. A look at the list writes
  // nothing: the store only reads here.
  std::optional<catalogue::BackgroundLoad> loading;
  if (std::optional<std::string> path = catalogue::SavedCataloguePath(env))
    loading.emplace(
        std::make_shared<catalogue::CatalogueStore>(*path, catalogue::CurrentOwner(version)));
  // The face ids' digest is set up meanwhile too.
  const std::jthread digestSetUp = SetUpDigestBeside();
  // The site's lists tell Windows' own fonts from the user's; other systems have no such lists.
  std::optional<catalogue::OSLists> lists;
  if (env.OS == catalogue::OS::Windows) lists = siteLists(site);
  const catalogue::InstalledFiles installed = catalogue::Installed(env);
  out.result = catalogue::ScanAfterLoad(installed, lists, env, *out.cache,
                                        loading ? &*loading : nullptr, std::chrono::seconds(20));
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
