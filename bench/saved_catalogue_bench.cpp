// What the saved catalogue buys a start, in interleaved rounds over the same synthetic files:
// each iteration runs, in turn, a first scan as today (an empty cache: every file opened), a
// start from the saved catalogue (load it into an empty cache, then scan: one stat per file), the
// floor of that start (one stat per candidate), a rescan with nothing changed in the same
// process, and the save itself (encode and write). Each is reported as min / median / max over
// the rounds, with the saved catalogue's size. The process-level figures (start to the first
// list of the served program, --list against fc-list) are bench/saved_catalogue_rounds.py's.
//
// The synthetic sets are made as scan_floor_bench makes its own: one-face fonts under the
// temporary folder, kept for later runs (in folders of their own, so that two benchmarks run
// at once never write the same files).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "catalogue/saved_catalogue.h"
#include "catalogue/scan.h"
#include "fixtures/sfnt_builder.h"
#include "fonts/font_file.h"
#include "synthetic_fonts.h"

namespace {

using Clock = std::chrono::steady_clock;

const catalogue::Env& benchEnv() {
  static const catalogue::Env env{catalogue::OS::Linux, "/home/nobody", {}};
  return env;
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
  std::vector<double> ms;
  void report(benchmark::State& state, const std::string& name) const {
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    if (s.empty()) return;
    state.counters[name + "_min"] = s.front();
    state.counters[name + "_med"] = s[s.size() / 2];
    state.counters[name + "_max"] = s.back();
  }
  double median() const {
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    return s.empty() ? 0 : s[s.size() / 2];
  }
};

void BM_SavedCatalogueRounds(benchmark::State& state) {
  const catalogue::InstalledFiles& installed = bench::SyntheticFonts(state.range(0));
  const catalogue::SavedOwner owner{"bench/1", "bench-user"};
  const std::string saved = (std::filesystem::temp_directory_path() /
                             ("mh-bench-saved-" + std::to_string(state.range(0)) + ".catalogue"))
                                .string();
  std::filesystem::remove(saved);
  Spread first, start, load, floor, rescan, save;
  int64_t savedBytes = 0, startOpens = 0;
  for (auto _ : state) {
    catalogue::FileCache cache;
    auto t = Clock::now();
    catalogue::Result r = catalogue::Scan(installed, std::nullopt, benchEnv(), {.cache = &cache});
    first.ms.push_back(msSince(t));
    benchmark::DoNotOptimize(r);

    t = Clock::now();
    {
      catalogue::CatalogueStore store(saved, owner);
      store.save(cache);
      (void)store.idle(std::chrono::seconds(60));
    }
    save.ms.push_back(msSince(t));
    savedBytes = static_cast<int64_t>(std::filesystem::file_size(saved));

    t = Clock::now();
    catalogue::Result again =
        catalogue::Scan(installed, std::nullopt, benchEnv(), {.cache = &cache});
    rescan.ms.push_back(msSince(t));
    benchmark::DoNotOptimize(again);

    const int64_t opens = fonts::FontOpens();
    {
      // What a start does until its first list; the objects outlive the timing, as they do in
      // the serving process.
      catalogue::FileCache fresh;
      t = Clock::now();
      catalogue::CatalogueStore store(saved, owner);
      (void)store.load(fresh);
      load.ms.push_back(msSince(t));
      catalogue::Result started =
          catalogue::Scan(installed, std::nullopt, benchEnv(), {.cache = &fresh});
      start.ms.push_back(msSince(t));
      benchmark::DoNotOptimize(started);
    }
    startOpens = fonts::FontOpens() - opens;

    t = Clock::now();
    int64_t seen = 0;
    for (const std::string& path : installed.files) {
      struct stat st {};
      seen += ::stat(path.c_str(), &st) == 0;
    }
    floor.ms.push_back(msSince(t));
    benchmark::DoNotOptimize(seen);
  }
  first.report(state, "first_scan");
  start.report(state, "start_saved");
  load.report(state, "load");
  floor.report(state, "stat_floor");
  rescan.report(state, "rescan");
  save.report(state, "save");
  state.counters["saved_kib"] = static_cast<double>(savedBytes) / 1024.0;
  state.counters["start_opens"] = static_cast<double>(startOpens);
  state.counters["start_vs_floor"] = start.median() / floor.median();
  state.counters["start_vs_first"] = start.median() / first.median();
  state.counters["rescan_vs_first"] = rescan.median() / first.median();
}
BENCHMARK(BM_SavedCatalogueRounds)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->ArgName("files")
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

}  // namespace
