#include "app/service_wiring.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/digest_set_up.h"
#include "app/run.h"
#include "app/site_lists.h"
#include "catalogue/data_folder.h"
#include "catalogue/saved_answer.h"
#include "catalogue/saved_catalogue.h"
#include "catalogue/scan.h"
#include "desktop/integration.h"
#include "platform/fontconfig.h"
#include "platform/process_env.h"
#include "platform/stop.h"
#include "service/listen.h"
#include "service/probe.h"
#include "service/serve_helper.h"

namespace app {

struct FirstScanStart {
  std::optional<std::string> answerPath;  // the file answers reads
  std::unique_ptr<catalogue::AnswerStore> answers;
};

std::shared_ptr<FirstScanStart> StartFirstScan(const catalogue::Env& env) {
  // fontconfig's listing is the longest of the two: it goes first.
  platform::BeginFontconfigListing();
  auto started = std::make_shared<FirstScanStart>();
  started->answerPath = catalogue::SavedAnswerPath(env);
  if (started->answerPath)
    started->answers = std::make_unique<catalogue::AnswerStore>(*started->answerPath,
                                                                catalogue::CurrentOwner(version));
  // The first list answer logs a line, and the first reading of the local time loads the time
  // zone: a file read (a millisecond of a start with a cold disk) that is better made here,
  // while the two above run, than between the list's offer and its send.
  (void)platform::LocalTimeNow();
  return started;
}

ServeSeams RealServeSeams(std::shared_ptr<FirstScanStart> started) {
  ServeSeams seams;
  seams.listen = [](const std::vector<uint16_t>& ports) -> Claimed {
    service::ListenResult got = service::Listen(ports);
    if (auto* listener = std::get_if<service::Listener>(&got)) {
      const uint16_t port = listener->Port();
      // std::function needs a copyable target: the listener is shared until Serve takes it.
      auto owned = std::make_shared<service::Listener>(std::move(*listener));
      return Claim{port,
                   [owned](std::shared_ptr<service::Helper> helper, platform::StopToken stop) {
                     (void)service::Serve(std::move(helper), std::move(*owned), stop);
                   }};
    }
    if (auto* hello = std::get_if<service::Hello>(&got)) return *hello;
    return std::get<std::string>(got);
  };
  seams.newHelper = [](service::Options options) { return service::New(std::move(options)); };
  seams.ready = [](const std::shared_ptr<service::Helper>& helper) { return helper->Ready(); };
  seams.wait = WaitOrStop;
  seams.openURL = desktop::OpenURL;
  seams.siteLists = [](const std::string& site) { return siteLists(site); };
  // One file cache for the life of the serving loop: a rescan reads only new and changed files.
  // The first scan fills it from the saved catalogue of the data folder, so a start after which
  // nothing changed opens no font file; every scan then hands it back to be saved, off the path
  // of the answer. Beside it the list answer is saved, keyed with what its scan was made of: a
  // start whose candidates and stamps give the same key answers the list with it at once.
  struct SavedScans {
    catalogue::FileCache cache;
    std::shared_ptr<catalogue::CatalogueStore> store;
    std::unique_ptr<catalogue::AnswerStore> answers;
    // The key of the last scan's list and the candidates it names, when every file it stands on
    // is settled; and the Result it was worked out for: a rescan that gives that very Result
    // again (nothing changed) has the same key, which then costs nothing (at 50,000 files some
    // 15 ms).
    struct Keyed {
      uint64_t key = 0;
      std::shared_ptr<const catalogue::InstalledFiles> installed;
    };
    std::optional<Keyed> answerKey;
    std::weak_ptr<const catalogue::Result> keyed;
    std::atomic<bool> first{true};
  };
  auto saved = std::make_shared<SavedScans>();
  seams.scan = [saved, started](const catalogue::Env& env,
                                const std::optional<catalogue::OSLists>& lists,
                                const std::function<void(service::EarlyList)>& offer) {
    std::optional<catalogue::BackgroundLoad> loading;
    std::jthread digestSetUp;
    // With a saved answer the start's list goes once the stamps are taken: the saved catalogue
    // is read meanwhile, but its entries are made only once the list has been offered (or found
    // not to be this scan's). Beside the enumeration and the stamps' tasks, making them held
    // both up: all of them queue on the allocator's arenas and the memory map's lock.
    std::promise<void> answered;
    // Scans run one at a time (the Helper's scan cache sees to it); the first one loads.
    const bool first = saved->first.exchange(false);
    if (first) {
      // The start waits for this listing: fontconfig answers in this process, this once.
      platform::ListNextFontconfigInThisProcess();
      digestSetUp = SetUpDigestBeside();
      const std::optional<std::string> answerPath = catalogue::SavedAnswerPath(env);
      if (started && started->answers && started->answerPath == answerPath)
        saved->answers = std::move(started->answers);
      else if (answerPath)
        saved->answers =
            std::make_unique<catalogue::AnswerStore>(*answerPath, catalogue::CurrentOwner(version));
      if (std::optional<std::string> path = catalogue::SavedCataloguePath(env)) {
        saved->store =
            std::make_shared<catalogue::CatalogueStore>(*path, catalogue::CurrentOwner(version));
        // read while the candidates are gathered
        if (saved->answers)
          loading.emplace(saved->store, answered.get_future().share());
        else
          loading.emplace(saved->store);
      }
    }
    // Shared with the saved answer's writing task, which names the candidates beside the answer.
    const auto installed =
        std::make_shared<const catalogue::InstalledFiles>(catalogue::Installed(env));
    // With a saved answer, the candidates' stamps say at once whether it is this scan's list.
    // Its files were stated while this scan's were listed: when they are this scan's, those are
    // the stamps.
    std::optional<std::vector<std::optional<platform::FileStamp>>> stamps;
    if (first && saved->answers) {
      if (std::optional<catalogue::StampedAnswer> answer =
              saved->answers->take(std::chrono::seconds(5))) {
        const catalogue::AnswerMatch match = catalogue::MatchOf(*answer, *installed, lists, env);
        if (match.sameFiles) {
          if (match.thisScans) offer({std::move(answer->saved.text), answer->saved.families});
          stamps = std::move(answer->stamps);
        }
      }
    }
    answered.set_value();
    // The candidates' stamps are taken while the saved catalogue is still read. One that takes
    // longer than the limit to read is not worth the wait: the scan reads the files instead.
    catalogue::SharedResult result = catalogue::ScanAfterLoad(
        *installed, lists, env, saved->cache, loading ? &*loading : nullptr,
        std::chrono::seconds(20), std::move(stamps));
    if (saved->store) saved->store->save(saved->cache);
    const std::shared_ptr<const catalogue::Result>& given = result.shared();
    const bool again = !saved->keyed.expired() && !saved->keyed.owner_before(given) &&
                       !given.owner_before(saved->keyed);
    if (saved->answers && !again) {
      saved->answerKey.reset();
      saved->keyed = given;
      if (auto settled = saved->cache.settledStamps(installed->files))
        saved->answerKey = {catalogue::ScanKey(*installed, lists, env, *settled), installed};
    }
    return result;
  };
  seams.listed = [saved](const std::shared_ptr<const std::string>& listJSON, int64_t families) {
    if (!saved->answers || !saved->answerKey) return;
    const auto& [key, installed] = *saved->answerKey;
    saved->answers->save(
        key, listJSON, families,
        std::shared_ptr<const std::vector<std::string>>(installed, &installed->files));
  };
  return seams;
}

WaitSeams RealWaitSeams() {
  return {service::Running, std::chrono::steady_clock::now,
          [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

ModeSeams RealModeSeams(std::shared_ptr<FirstScanStart> started) {
  ModeSeams seams;
  seams.running = service::Running;
  seams.run = [started](app& a, bool open, const std::string& fontsPage) {
    run(a, open, fontsPage, started);
  };
  seams.setUp = [](app& a) { return desktop::SetUp(ContextOf(a)); };
  seams.waitForHelper = [](const std::vector<uint16_t>& ports, std::chrono::milliseconds limit) {
    return WaitForHelper(ports, limit, RealWaitSeams());
  };
  seams.openURL = desktop::OpenURL;
  seams.removeApp = [](app& a) { return desktop::RemoveApp(ContextOf(a)); };
  seams.whileRunning = [](app& a, const std::string& fontsPage, const service::Hello& running,
                          bool open) {
    desktop::WhileRunning(ContextOf(a), fontsPage, running.Port, open);
  };
  seams.openLog = openLog;
  seams.standardError = StandardErrorLogger;
  seams.terminal = platform::StandardErrorIsTerminal();
  seams.tell = WriteToTerminal;
  return seams;
}

}  // namespace app
