// The program's entry: parses the command line and chooses what this start does, in this
// order: print the version, print the font list, remove the program, hand over to a copy that
// already runs, serve as the login item, or install and serve.
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "app/list_mode.h"
#include "catalogue/data_folder.h"
#include "platform/data_files.h"
#include "platform/process_env.h"

namespace {

int run(const std::vector<std::string>& arguments) {
  platform::UseBinaryStandardStreams();
  auto parsed = app::ParseCommandLine(arguments);
  if (!parsed) {
    std::fputs(parsed.error().message.c_str(), stderr);
    std::fflush(stderr);
    return parsed.error().status;
  }
  const app::CommandLine& options = *parsed;

  if (options.version) {
    std::fputs(MH_VERSION "\n", stdout);
    std::fflush(stdout);
    return 0;
  }

  if (options.list) {
    // Logs nothing and leaves the data folder alone: a look at the list changes nothing.
    app::printFontList(app::environment(),
                       std::string(app::withoutTrailingSlashes(options.origin)));
    return 0;
  }

  app::app helper = app::MakeApp(options, app::environment());

  if (options.uninstall) {
    helper.log = app::StandardErrorLogger();
    // Removal arrives with the removal work; until then nothing is taken away.
    return 0;
  }

  // The probe for a copy that already answers (and its dialog) arrives with the service.

  // The data folder is made here and nowhere else (0700; a failure is passed over). Without one
  // the log goes to standard error and nothing is written under the working folder.
  if (helper.data) (void)platform::MakeFolders(*helper.data);
  helper.log = app::openLog(catalogue::logPath(helper.env));

  if (options.serve) {
    // The serving loop arrives with the service; the login item ends here until then.
    return 0;
  }

  // Installing and serving from a start by hand arrive with the installation work.
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  return run(platform::ArgumentsOf(argc, argv));
}
#else
int main(int argc, char** argv) {
  return run(platform::ArgumentsOf(argc, argv));
}
#endif
