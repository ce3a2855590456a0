// The real collaborators of the serving loop and of waitForHelper: the local HTTP service, the
// catalogue, the site's lists, the real clock and the browser.
#include <memory>
#include <thread>

#include "app/modes.h"
#include "app/run.h"
#include "app/serve.h"
#include "app/site_lists.h"
#include "catalogue/scan.h"
#include "desktop/integration.h"
#include "platform/process_env.h"
#include "service/probe.h"

namespace app {

ServeSeams realServeSeams() {
  ServeSeams seams;
  seams.listen = [](const std::vector<uint16_t>& ports) -> Claimed {
    service::ListenResult got = service::Listen(ports);
    if (auto* listener = std::get_if<service::Listener>(&got)) {
      const uint16_t port = listener->Port();
      // std::function needs a copyable target: the listener is shared until Serve takes it.
      auto owned = std::make_shared<service::Listener>(std::move(*listener));
      return Claim{port, [owned](std::shared_ptr<service::Helper> helper, std::stop_token stop) {
                     (void)service::Serve(std::move(helper), std::move(*owned), stop);
                   }};
    }
    if (auto* hello = std::get_if<service::Hello>(&got)) return *hello;
    return std::get<std::string>(got);
  };
  seams.newHelper = [](service::Options options) { return service::New(std::move(options)); };
  seams.ready = [](const std::shared_ptr<service::Helper>& helper) { return helper->Ready(); };
  seams.wait = waitOrStop;
  seams.openURL = desktop::OpenURL;
  seams.siteLists = [](const std::string& site) { return siteLists(site); };
  // One file cache for the life of the serving loop: a rescan reads only new and changed files.
  seams.scan = [cache = std::make_shared<catalogue::FileCache>()](
                   const catalogue::Env& env, const std::optional<catalogue::OSLists>& lists) {
    return catalogue::Scan(catalogue::Installed(env), lists, env, {.cache = cache.get()});
  };
  return seams;
}

WaitSeams realWaitSeams() {
  return {service::Running, std::chrono::steady_clock::now,
          [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

ModeSeams realModeSeams() {
  ModeSeams seams;
  seams.running = service::Running;
  seams.run = run;
  seams.setUp = [](app& a) { return desktop::SetUp(ContextOf(a)); };
  seams.waitForHelper = [](const std::vector<uint16_t>& ports, std::chrono::milliseconds limit) {
    return waitForHelper(ports, limit, realWaitSeams());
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
