// The main of the benchmarks. Like the program's main it is also the fontconfig listing child,
// since the scans measured here start one from this executable.
//
// The process holds the serving loop's allocator arena limit (platform/allocator.h), as the
// served program does; --arenas=lifted lifts it first, as --list does, so that a benchmark of
// work done in several tasks at once can be measured both ways.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string_view>

#include "platform/allocator.h"
#include "platform/fontconfig.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == platform::kFontconfigListArgument)
    std::_Exit(platform::PrintFontconfigFiles());
  // Taken out before the benchmark library reads the rest, which refuses what it does not know.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--arenas=lifted")
      platform::LiftAllocatorArenaLimit();
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
