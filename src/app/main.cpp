// The program's entry: parses the command line and chooses what this start does, in this
// order: print the version, print the font list, remove the program, hand over to a copy that
// already runs, serve as the login item, or install and serve.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "app/list_mode.h"
#include "app/modes.h"
#include "app/service_wiring.h"
#include "platform/process_env.h"
#ifndef _WIN32
#include <string_view>

#include "platform/fontconfig.h"
#endif

namespace {

int run(const std::vector<std::string>& arguments) {
  platform::UseBinaryStandardStreams();
  auto parsed = app::ParseCommandLine(arguments, app::environment().OS);
  if (!parsed) {
    // Help is what was asked for, so it goes where a pager or grep can take it.
    std::FILE* stream = parsed.error().stream == app::ParseExit::Stream::Output ? stdout : stderr;
    std::fputs(parsed.error().message.c_str(), stream);
    std::fflush(stream);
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
    app::PrintFontList(app::environment(),
                       std::string(app::WithoutTrailingSlashes(options.origin)));
    return 0;
  }

  const catalogue::Env env = app::environment();
  // The login item's start: what its first list answer waits for (fontconfig's listing, the
  // saved answer) begins before the log, the pid file and the port, which are made beside it.
  std::shared_ptr<app::FirstScanStart> started;
  if (options.serve && !options.uninstall) started = app::StartFirstScan(env);
  return app::StartModes(options, env, app::RealModeSeams(std::move(started)));
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  const int status = run(platform::ArgumentsOf(argc, argv));
  // The server's threads are detached and may still be in their grace period: end at once
  // rather than wait for them (or for static destructors racing them).
  std::fflush(nullptr);
  std::_Exit(status);
}
#else
int main(int argc, char** argv) {
  // The fontconfig listing child (platform/fontconfig.h) is this executable too: it does that
  // one thing, before the command line or anything else of the program is looked at.
  if (argc == 2 && std::string_view(argv[1]) == platform::kFontconfigListArgument)
    std::_Exit(platform::PrintFontconfigFiles());
  const int status = run(platform::ArgumentsOf(argc, argv));
  // The server's threads are detached and may still be in their grace period: end at once
  // rather than wait for them (or for static destructors racing them).
  std::fflush(nullptr);
  std::_Exit(status);
}
#endif
