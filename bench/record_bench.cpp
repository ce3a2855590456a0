// Records and feature lists over the faces of the installed font packages: how many the service
// can build per second, and the largest record a real face gives.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "fixtures/record_fixtures.h"
#include "fonts/features.h"
#include "fonts/read_font.h"
#include "fonts/record.h"

namespace {

// Two benchmarks time fonts::RecordOf and fonts::FeaturesOf over one shared list of faces. The
// list is read on the first call and kept for the life of the process. Both benchmarks ask for it
// before their timed loop, so reading the font files stays out of the figures. One iteration is a
// pass over the whole list, so the reported time grows with the number of faces.
const std::vector<fonts::Face>& installedFaces() {
  static const std::vector<fonts::Face> faces = [] {
    std::vector<fonts::Face> out;
    for (const std::string& path : fixtures::InstalledFontFiles()) {
      fonts::FontRead read = fonts::ReadFont(path);
      for (fonts::Face& face : read.faces) out.push_back(std::move(face));
    }
    return out;
  }();
  return faces;
}

void BM_RecordOf(benchmark::State& state) {
  const auto& faces = installedFaces();
  if (faces.empty()) {
    state.SkipWithError("no installed fonts");
    return;
  }
  // Totals run across all iterations, as the rate counter and SetBytesProcessed divide them by the
  // whole run's time.
  int64_t records = 0;
  int64_t bytes = 0;
  size_t largest = 0;
  for (auto _ : state) {
    for (const fonts::Face& face : faces) {
      auto record = fonts::RecordOf(face);
      // A face that gives no record still costs time but is not counted: with 200 faces, 10 of
      // them without one, 5 iterations give records = 950 while the faces counter stays 200.
      if (!record) continue;
      ++records;
      bytes += static_cast<int64_t>(record->size());
      largest = std::max(largest, record->size());
      benchmark::DoNotOptimize(record->data());
    }
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  state.counters["faces"] = static_cast<double>(faces.size());
  state.counters["largest_bytes"] = static_cast<double>(largest);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RecordOf)->Unit(benchmark::kMillisecond);

void BM_FeaturesOf(benchmark::State& state) {
  const auto& faces = installedFaces();
  if (faces.empty()) {
    state.SkipWithError("no installed fonts");
    return;
  }
  int64_t lists = 0;
  size_t mostTags = 0;
  for (auto _ : state) {
    for (const fonts::Face& face : faces) {
      auto tags = fonts::FeaturesOf(face);
      if (!tags) continue;
      ++lists;
      // A maximum, unlike the lists total, does not grow with the number of iterations, so it is
      // reported as a plain value, not a rate.
      mostTags = std::max(mostTags, tags->size());
      benchmark::DoNotOptimize(tags->data());
    }
  }
  state.counters["features/s"] =
      benchmark::Counter(static_cast<double>(lists), benchmark::Counter::kIsRate);
  state.counters["faces"] = static_cast<double>(faces.size());
  state.counters["most_tags"] = static_cast<double>(mostTags);
}
BENCHMARK(BM_FeaturesOf)->Unit(benchmark::kMillisecond);

}  // namespace
