// Name decoding alone, over the 'name' tables of the installed fonts: every table is read into
// memory once, outside the timing, and each iteration picks the names a face is described by
// (style, family, full and PostScript name) and its maker, as faceOf does. The figure is the
// decoding cost per face, free of the disk; run the same file in an older build to compare.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fonts/collection.h"
#include "fonts/directory.h"
#include "fonts/maker.h"
#include "fonts/names.h"

namespace {

// The 'name' table of every face of every sfnt file and collection under the font folders.
const std::vector<fonts::NameTable>& installedNameTables() {
  static const std::vector<fonts::NameTable> tables = [] {
    std::vector<fonts::NameTable> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts", ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::string path = it->path().string();
      const bool collection = path.ends_with(".ttc");
      if (!it->is_regular_file() ||
          !(collection || path.ends_with(".ttf") || path.ends_with(".otf")))
        continue;
      auto file = fonts::openFont(path);
      if (!file) continue;
      std::vector<int64_t> at{0};
      if (collection) at = fonts::CollectionDirectories(*file).value_or(std::vector<int64_t>{});
      for (int64_t directory : at) {
        auto dir = fonts::directoryAt(*file, {directory, 0, file->size()});
        if (!dir) continue;
        for (const fonts::Table& t : dir->tables) {
          if (t.Tag != "name") continue;
          if (auto names = fonts::NameRecords(*file, &t)) out.push_back(std::move(*names));
          break;
        }
      }
    }
    return out;
  }();
  return tables;
}

void BM_NamesOfInstalledFaces(benchmark::State& state) {
  const auto& tables = installedNameTables();
  if (tables.empty()) {
    state.SkipWithError("no font files installed: run scripts/deps.sh test");
    return;
  }
  int64_t records = 0, bytes = 0;
  for (const auto& t : tables) {
    records += static_cast<int64_t>(t.records.size());
    for (const auto& r : t.records) bytes += static_cast<int64_t>(r.bytes.size());
  }
  for (auto _ : state) {
    for (const fonts::NameTable& t : tables) {
      const auto& r = t.records;
      auto style = fonts::NameOf(r, 17).or_else([&] { return fonts::NameOf(r, 2); });
      auto family = fonts::NameOf(r, 16).or_else([&] { return fonts::NameOf(r, 1); });
      auto full = fonts::NameOf(r, 4);
      auto postscript = fonts::NameOf(r, 6);
      fonts::Maker maker = fonts::makerInfo(r, "TEST");
      benchmark::DoNotOptimize(style);
      benchmark::DoNotOptimize(family);
      benchmark::DoNotOptimize(full);
      benchmark::DoNotOptimize(postscript);
      benchmark::DoNotOptimize(maker);
    }
  }
  using benchmark::Counter;
  state.counters["faces"] = static_cast<double>(tables.size());
  state.counters["records_per_face"] = static_cast<double>(records) / tables.size();
  state.counters["string_bytes_per_face"] = static_cast<double>(bytes) / tables.size();
  state.counters["per_face"] = Counter(static_cast<double>(tables.size()),
                                       Counter::kIsIterationInvariantRate | Counter::kInvert);
}
BENCHMARK(BM_NamesOfInstalledFaces)->Unit(benchmark::kMillisecond);

// The decoding of every string of every table, by the direct route and by the converter, so the
// two can be compared on the same strings in one run.
void decodeAll(benchmark::State& state, bool direct) {
  const auto& tables = installedNameTables();
  int64_t strings = 0;
  for (auto _ : state) {
    strings = 0;
    for (const fonts::NameTable& t : tables) {
      for (const fonts::NameRecord& r : t.records) {
        if (r.platform != fonts::kPlatformWindows && r.platform != fonts::kPlatformUnicode)
          continue;
        auto text = direct ? fonts::Utf16Be(r.bytes) : fonts::Utf16BeByConverter(r.bytes);
        benchmark::DoNotOptimize(text);
        ++strings;
      }
    }
  }
  state.counters["strings"] = static_cast<double>(strings);
  state.counters["per_string"] = benchmark::Counter(
      static_cast<double>(strings),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Utf16BeDirect(benchmark::State& state) {
  decodeAll(state, true);
}
BENCHMARK(BM_Utf16BeDirect)->Unit(benchmark::kMillisecond);

void BM_Utf16BeByConverter(benchmark::State& state) {
  decodeAll(state, false);
}
BENCHMARK(BM_Utf16BeByConverter)->Unit(benchmark::kMillisecond);

}  // namespace
