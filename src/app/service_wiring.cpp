#include "app/service_wiring.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/digest_set_up.h"
#include "app/run.h"
#include "app/site_lists.h"
#include "catalogue/data_folder.h"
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

ServeSeams RealServeSeams() {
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
  // of the answer.
  struct SavedScans {
    catalogue::FileCache cache;
    std::shared_ptr<catalogue::CatalogueStore> store;
    std::atomic<bool> first{true};
  };
  seams.scan = [saved = std::make_shared<SavedScans>()](
                   const catalogue::Env& env, const std::optional<catalogue::OSLists>& lists) {
    std::optional<catalogue::BackgroundLoad> loading;
    std::jthread digestSetUp;
    // Scans run one at a time (the Helper's scan cache sees to it); the first one loads.
    if (saved->first.exchange(false)) {
      // The start waits for this listing: fontconfig answers in this process, this once.
      platform::ListNextFontconfigInThisProcess();
      digestSetUp = SetUpDigestBeside();
      if (std::optional<std::string> path = catalogue::SavedCataloguePath(env)) {
        saved->store =
            std::make_shared<catalogue::CatalogueStore>(*path, catalogue::CurrentOwner(version));
        loading.emplace(saved->store);  // read while the candidates are gathered
      }
    }
    const catalogue::InstalledFiles installed = catalogue::Installed(env);
    // The candidates' stamps are taken while the saved catalogue is still read. One that takes
    // longer than the limit to read is not worth the wait: the scan reads the files instead.
    catalogue::SharedResult result =
        catalogue::ScanAfterLoad(installed, lists, env, saved->cache, loading ? &*loading : nullptr,
                                 std::chrono::seconds(20));
    if (saved->store) saved->store->save(saved->cache);
    return result;
  };
  return seams;
}

WaitSeams RealWaitSeams() {
  return {service::Running, std::chrono::steady_clock::now,
          [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

ModeSeams RealModeSeams() {
  ModeSeams seams;
  seams.running = service::Running;
  seams.run = run;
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
