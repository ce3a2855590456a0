// What fontconfig's listing costs, made in this process (as the scan did before the listing
// moved to a child) and in a child process started from this executable (as the scan does now),
// side by side on the machine's own fontconfig configuration. The difference is the price of a
// listing that a deadline can end whole.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/fontconfig.h"

namespace {

void BM_FontconfigInProcess(benchmark::State& state) {
  size_t files = 0;
  for (auto _ : state) {
    auto listed = platform::FontconfigFilesHere();
    files = listed.size();
    benchmark::DoNotOptimize(listed);
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_FontconfigInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FontconfigChild(benchmark::State& state) {
  size_t files = 0;
  for (auto _ : state) {
    auto listed = platform::FontconfigFiles(platform::kFontconfigDeadline);
    if (!listed) {
      state.SkipWithError("the listing's child gave nothing");
      break;
    }
    files = listed->size();
    benchmark::DoNotOptimize(listed);
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_FontconfigChild)->Unit(benchmark::kMillisecond)->UseRealTime();

// The child as the program makes it: the built program (smaller than this binary, so quicker to
// load), beside this benchmark in the build folder.
void BM_FontconfigChildProgram(benchmark::State& state) {
  const std::string program =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "morvanta-helper").string();
  size_t files = 0;
  for (auto _ : state) {
    auto listed = platform::FontconfigFilesFrom(program, platform::kFontconfigDeadline);
    if (!listed) {
      state.SkipWithError("no listing from morvanta-helper beside the benchmark");
      break;
    }
    files = listed->size();
    benchmark::DoNotOptimize(listed);
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_FontconfigChildProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
