#include "app/modes.h"

#include "app/terminal.h"
#include "app/wait_for_helper.h"
#include "catalogue/data_folder.h"
#include "desktop/removal_lines.h"
#include "platform/data_files.h"

namespace app {

using namespace std::chrono_literals;

desktop::Context ContextOf(const app& a) {
  desktop::Context context{a.site, a.env, a.quiet, nullptr};
  if (a.log) context.Log = [log = a.log](std::string_view line) { log->Log(line); };
  return context;
}

int StartModes(const CommandLine& options, catalogue::Env env, const ModeSeams& seams) {
  app a = MakeApp(options, std::move(env));

  if (options.uninstall) {
    a.log = seams.standardError();
    const desktop::Removal removal = seams.removeApp(a);
    for (const auto& line : desktop::RemovalLines(removal, a.quiet)) a.log->Log(line);
    return 0;
  }

  const std::string fontsPage = a.site + "/app/fonts/";

  if (!options.serve) {
    // Started by hand while this same version already answers: hand over to it. Another kind
    // or another version goes on to set-up, which replaces an older copy.
    const auto running = seams.running(a.ports, 1500ms);
    if (running && SameProgram(*running)) {
      a.log = seams.standardError();
      seams.whileRunning(a, fontsPage, *running, !options.noOpen);
      return 0;
    }
  }

  // The data folder is made here and nowhere else (0700; a failure is passed over). Without one
  // the log goes to standard error and nothing is written under the working folder.
  if (a.data) (void)platform::MakeFolders(*a.data);
  a.log = seams.openLog(catalogue::LogPath(a.env));

  if (options.serve) {
    seams.run(a, false, fontsPage);
    return 0;
  }

  const auto started = seams.setUp(a);
  if (!started) a.log->Log("Setting up did not finish: " + started.error());
  if (started && started->Started) {
    if (seams.waitForHelper(a.ports, 20s)) {
      TerminalLines terminal(seams.terminal && seams.tell,
                             a.data ? catalogue::LogPath(a.env) : std::nullopt);
      const TerminalEvent event = started->StartsAtLogin ? TerminalEvent::Installed
                                                         : TerminalEvent::InstalledWithoutLoginStart;
      if (auto line = terminal.LineFor(event, 0, started->Program))
        seams.tell(*line);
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
