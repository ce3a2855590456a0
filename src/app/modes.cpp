#include "app/modes.h"

#include "app/run.h"
#include "catalogue/data_folder.h"
#include "platform/data_files.h"

namespace app {

using namespace std::chrono_literals;

int startModes(const CommandLine& options, catalogue::Env env, const ModeSeams& seams) {
  app a = MakeApp(options, std::move(env));

  if (options.uninstall) {
    a.log = seams.standardError();
    seams.removeApp(a);
    a.log->Log("Morvanta Helper is stopped and taken away: it no longer starts when you log in.");
    return 0;
  }

  const std::string fontsPage = a.site + "/app/fonts/";

  if (!options.serve) {
    // Started by hand while this same version already answers: hand over to it. Another kind
    // or another version goes on to set-up, which replaces an older copy.
    const auto running = seams.running(a.ports, 1500ms);
    if (running && sameProgram(*running)) {
      a.log = seams.standardError();
      seams.whileRunning(a, fontsPage, *running, !options.noOpen);
      return 0;
    }
  }

  // The data folder is made here and nowhere else (0700; a failure is passed over). Without one
  // the log goes to standard error and nothing is written under the working folder.
  if (a.data) (void)platform::MakeFolders(*a.data);
  a.log = seams.openLog(catalogue::logPath(a.env));

  if (options.serve) {
    seams.run(a, false, fontsPage);
    return 0;
  }

  const auto started = seams.setUp(a);
  if (!started) a.log->Log("Setting up did not finish: " + started.error());
  if (started && *started) {
    if (seams.waitForHelper(a.ports, 20s)) {
      if (!options.noOpen) seams.openURL(fontsPage);
      return 0;
    }
    a.log->Log(
        "The login item did not answer in time: this one answers the pages until you log out.");
  }
  seams.run(a, !options.noOpen, fontsPage);
  return 0;
}

}  // namespace app
