// The main of the benchmarks. Like the program's main it is also the fontconfig listing child,
// since the scans measured here start one from this executable.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string_view>

#include "platform/fontconfig.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == platform::kFontconfigListArgument)
    std::_Exit(platform::PrintFontconfigFiles());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
