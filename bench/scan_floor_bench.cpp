// How close a scan comes to the cost of the system calls it cannot avoid, what a rescan of
// unchanged files costs, and how much it allocates. The same file builds against older trees of
// this program (the parts that need the file cache, the pool or plain reads are left out
// there), so two builds can be run side by side over the same files.
//
// The floor: per file, open, fstat, and as many positioned reads of as many bytes as the
// reader made for that file, then close. Synthetic sets are small one-face fonts with
// different names, written once to a folder under the system's temporary folder and kept for
// later runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <thread>

#include "catalogue/scan.h"
#include "fixtures/sfnt_builder.h"
#include "fonts/read_font.h"
#include "synthetic_fonts.h"

#if __has_include("catalogue/file_cache.h")
#define MH_HAS_FILE_CACHE 1
#endif

// Every allocation of the process is counted, so a benchmark can say how many a face costs.
namespace {
std::atomic<int64_t> allocations{0};
std::atomic<int64_t> allocatedBytes{0};
}  // namespace

// The replaced operator new takes its memory from malloc, so free is the matching release;
// the compiler cannot see that pairing.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  allocatedBytes.fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace {

int64_t facesOf(const catalogue::Result& result) {
  int64_t faces = 0;
  for (const auto& family : result.Families) faces += static_cast<int64_t>(family.Faces.size());
  return faces;
}

const catalogue::Env& linuxEnv() {
  static const catalogue::Env env{catalogue::OS::Linux, "/home/nobody", {}};
  return env;
}

const catalogue::InstalledFiles& installedFonts() {
  static const catalogue::InstalledFiles files = catalogue::Installed(linuxEnv());
  return files;
}

void reportPerFile(benchmark::State& state, int64_t files, int64_t faces, int64_t allocs,
                   int64_t bytes) {
  using benchmark::Counter;
  state.counters["files"] = static_cast<double>(files);
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["per_file"] =
      Counter(static_cast<double>(files), Counter::kIsIterationInvariantRate | Counter::kInvert);
  const double iterations = static_cast<double>(state.iterations());
  if (faces > 0) {
    state.counters["allocs_per_face"] = static_cast<double>(allocs) / iterations / faces;
    state.counters["alloc_bytes_per_face"] = static_cast<double>(bytes) / iterations / faces;
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The reads the reader makes, per file: (count, bytes). Taken once, outside the timing.
std::vector<std::pair<int64_t, int64_t>> readsOf(const std::vector<std::string>& files) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const auto& path : files) {
    auto file = fonts::openFont(path);
    if (!file) {
      out.push_back({0, 0});
      continue;
    }
    (void)fonts::ReadOpenFont(*file, path);
    out.push_back({file->reads(), file->bytesRead()});
  }
  return out;
}

void floorOver(benchmark::State& state, const std::vector<std::string>& files) {
  const auto reads = readsOf(files);
  std::vector<uint8_t> buffer(1 << 22);
  for (auto _ : state) {
    for (size_t i = 0; i < files.size(); ++i) {
      int fd = ::open(files[i].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) continue;
      struct stat st {};
      ::fstat(fd, &st);
      const auto [count, bytes] = reads[i];
      for (int64_t r = 0; r < count; ++r) {
        const int64_t each = std::min<int64_t>(bytes / count, static_cast<int64_t>(buffer.size()));
        benchmark::DoNotOptimize(::pread(fd, buffer.data(), static_cast<size_t>(each), 0));
      }
      ::close(fd);
    }
  }
  reportPerFile(state, static_cast<int64_t>(files.size()), 0, 0, 0);
}

void scanOver(benchmark::State& state, const catalogue::InstalledFiles& installed,
              unsigned threads) {
  int64_t faces = 0;
  const int64_t allocs0 = allocations.load(), bytes0 = allocatedBytes.load();
  for (auto _ : state) {
#ifdef MH_HAS_FILE_CACHE
    catalogue::Result result =
        catalogue::Scan(installed, std::nullopt, linuxEnv(), {.threads = threads});
#else
    (void)threads;
    catalogue::Result result = catalogue::Scan(installed, std::nullopt, linuxEnv());
#endif
    faces = facesOf(result);
    benchmark::DoNotOptimize(result);
  }
  reportPerFile(state, static_cast<int64_t>(installed.files.size()), faces,
                allocations.load() - allocs0, allocatedBytes.load() - bytes0);
}

// Scan in one task and the floor, over this machine's installed fonts.
void BM_ScanInstalled(benchmark::State& state) {
  scanOver(state, installedFonts(), 1);
}
BENCHMARK(BM_ScanInstalled)->Unit(benchmark::kMillisecond);

void BM_FloorInstalled(benchmark::State& state) {
  floorOver(state, installedFonts().files);
}
BENCHMARK(BM_FloorInstalled)->Unit(benchmark::kMillisecond);

// The same over synthetic sets: Scan in one task, the floor, and the first scan with 1, 2, 4
// and 8 tasks.
void BM_ScanSynthetic(benchmark::State& state) {
  scanOver(state, bench::SyntheticFonts(state.range(0)), static_cast<unsigned>(state.range(1)));
}
BENCHMARK(BM_ScanSynthetic)
    ->ArgsProduct({{10000}, {1, 2, 4, 8}})
    ->ArgNames({"files", "threads"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanSynthetic)
    ->Args({50000, 1})
    ->ArgNames({"files", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_FloorSynthetic(benchmark::State& state) {
  floorOver(state, bench::SyntheticFonts(state.range(0)).files);
}
BENCHMARK(BM_FloorSynthetic)->Arg(10000)->ArgName("files")->Unit(benchmark::kMillisecond);

// The floor of a rescan with no file changed: a stat per file.
void BM_StatFloorSynthetic(benchmark::State& state) {
  const auto& files = bench::SyntheticFonts(state.range(0)).files;
  for (auto _ : state) {
    for (const auto& path : files) {
      struct stat st {};
      benchmark::DoNotOptimize(::stat(path.c_str(), &st));
    }
  }
  reportPerFile(state, static_cast<int64_t>(files.size()), 0, 0, 0);
}
BENCHMARK(BM_StatFloorSynthetic)
    ->Arg(10000)
    ->Arg(50000)
    ->ArgName("files")
    ->Unit(benchmark::kMillisecond);

#ifdef MH_HAS_FILE_CACHE
// A rescan with no file changed: a stat per file, no file read.
void BM_RescanUnchanged(benchmark::State& state) {
  const auto& installed = bench::SyntheticFonts(state.range(0));
  catalogue::FileCache cache;
  (void)catalogue::Scan(installed, std::nullopt, linuxEnv(), {.cache = &cache});
  int64_t faces = 0;
  const int64_t allocs0 = allocations.load(), bytes0 = allocatedBytes.load();
  for (auto _ : state) {
    catalogue::Result result =
        catalogue::Scan(installed, std::nullopt, linuxEnv(), {.cache = &cache, .threads = 1});
    faces = facesOf(result);
    benchmark::DoNotOptimize(result);
  }
  reportPerFile(state, static_cast<int64_t>(installed.files.size()), faces,
                allocations.load() - allocs0, allocatedBytes.load() - bytes0);
}
BENCHMARK(BM_RescanUnchanged)
    ->Arg(10000)
    ->Arg(50000)
    ->ArgName("files")
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
