// Where the enumeration of a scan with nothing changed goes on Linux: fontconfig's listing as the
// catalogue makes it (a configuration loaded afresh, then FcFontList), its two halves apart, the
// fc-list command as the peer, the folder walk that stands in when fontconfig gives nothing, and
// the floor of one stat per listed file. Real time throughout: the listing runs in a thread of
// its own.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "catalogue/folders.h"
#include "catalogue/installed.h"
#include "catalogue/scan.h"
#include "catalogue/walk.h"
#include "platform/fontconfig.h"

namespace {

const catalogue::Env& linuxEnv() {
  static const catalogue::Env env{
      catalogue::OS::Linux, std::getenv("HOME") ? std::getenv("HOME") : "", {}};
  return env;
}

void BM_FontconfigFiles(benchmark::State& state) {
  size_t files = 0;
  for (auto _ : state) {
    auto listed = platform::FontconfigFiles(platform::kFontconfigDeadline);
    files = listed ? listed->size() : 0;
    benchmark::DoNotOptimize(listed);
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_FontconfigFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first half: the configuration and every cache file it names, loaded and checked.
void BM_FontconfigLoadConfig(benchmark::State& state) {
  for (auto _ : state) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    benchmark::DoNotOptimize(config);
    FcConfigDestroy(config);
  }
}
BENCHMARK(BM_FontconfigLoadConfig)->Unit(benchmark::kMillisecond)->UseRealTime();

// The second half: the listing from a configuration already loaded.
void BM_FontconfigListOnly(benchmark::State& state) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  for (auto _ : state) {
    FcFontSet* set = FcFontList(config, pattern, objects);
    benchmark::DoNotOptimize(set);
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
}
BENCHMARK(BM_FontconfigListOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: fc-list's file names, a process start included.
void BM_FcListCommand(benchmark::State& state) {
  for (auto _ : state) {
    std::FILE* out = ::popen("fc-list : file", "r");
    if (!out) {
      state.SkipWithError("fc-list did not start");
      return;
    }
    char buffer[4096];
    while (std::fread(buffer, 1, sizeof buffer, out) > 0) {
    }
    ::pclose(out);
  }
}
BENCHMARK(BM_FcListCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WalkFontFolders(benchmark::State& state) {
  size_t files = 0;
  for (auto _ : state) {
    auto walked = catalogue::Walk(catalogue::FontFolders(linuxEnv()), catalogue::kWalkDepth,
                                  catalogue::kWalkLimit);
    files = walked.size();
    benchmark::DoNotOptimize(walked);
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_WalkFontFolders)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under a rescan: one stat per file fontconfig lists.
void BM_StatEachListedFile(benchmark::State& state) {
  const auto files =
      platform::FontconfigFiles(platform::kFontconfigDeadline).value_or(std::vector<std::string>{});
  for (auto _ : state) {
    for (const auto& path : files) {
      struct stat st {};
      benchmark::DoNotOptimize(::stat(path.c_str(), &st));
    }
  }
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_StatEachListedFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole of a rescan with nothing changed over the installed fonts: the listing, then Scan
// with the cache of the scan before.
void BM_InstalledAndRescan(benchmark::State& state) {
  catalogue::FileCache cache;
  (void)catalogue::Scan(catalogue::Installed(linuxEnv()), std::nullopt, linuxEnv(),
                        {.cache = &cache});
  for (auto _ : state) {
    catalogue::Result result = catalogue::Scan(catalogue::Installed(linuxEnv()), std::nullopt,
                                               linuxEnv(), {.cache = &cache});
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_InstalledAndRescan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The rescan alone over the listed files, in one task and with the default pool (0: the
// machine's cores), to show what starting the pool costs when there is nothing to read.
void BM_RescanListed(benchmark::State& state) {
  const catalogue::InstalledFiles installed = catalogue::Installed(linuxEnv());
  const auto threads = static_cast<unsigned>(state.range(0));
  catalogue::FileCache cache;
  (void)catalogue::Scan(installed, std::nullopt, linuxEnv(), {.cache = &cache});
  for (auto _ : state) {
    catalogue::Result result =
        catalogue::Scan(installed, std::nullopt, linuxEnv(), {.cache = &cache, .threads = threads});
    benchmark::DoNotOptimize(result);
  }
  state.counters["files"] = static_cast<double>(installed.files.size());
}
BENCHMARK(BM_RescanListed)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
