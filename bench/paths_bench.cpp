// Path cleaning and joining run once or more per font file of a scan and per path compared, so
// their cost per call on typical font paths matters.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/paths.h"

namespace {

void BM_CleanWindowsFontPath(benchmark::State& state) {
  const std::string path =
      "C:/Users/Zo\xc3\xab/AppData/Local/Microsoft/Windows/Fonts/./sub/../"
      "NotoSansCJK-Regular.ttc";
  for (auto _ : state) benchmark::DoNotOptimize(platform::CleanWindows(path));
}
BENCHMARK(BM_CleanWindowsFontPath);

void BM_JoinWindowsFontPath(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        platform::JoinWindows({"C:\\Windows", "Fonts", "NotoSansCJK-Regular.ttc"}));
  }
}
BENCHMARK(BM_JoinWindowsFontPath);

void BM_CleanPosixFontPath(benchmark::State& state) {
  const std::string path = "/usr/share/fonts//opentype/noto/../noto/NotoSansCJK-Regular.ttc";
  for (auto _ : state) benchmark::DoNotOptimize(platform::CleanPosix(path));
}
BENCHMARK(BM_CleanPosixFontPath);

}  // namespace
