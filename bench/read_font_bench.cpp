// ReadFont over the font files of the installed font packages: the time a scan spends per face,
// and the bytes it reads per face (the reader must never read a font whole).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fonts/read_font.h"

namespace {

std::vector<std::string> installedFonts(const std::vector<std::string>& roots,
                                        std::string_view onlySuffix = "") {
  std::vector<std::string> out;
  for (const std::string& root : roots) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (!it->is_regular_file()) continue;
      std::string path = it->path().string();
      if (onlySuffix.empty() || path.ends_with(onlySuffix)) out.push_back(std::move(path));
    }
  }
  return out;
}

// Reads every file once per iteration; reports per face and per file.
void readAll(benchmark::State& state, const std::vector<std::string>& files) {
  if (files.empty()) {
    state.SkipWithError("no font files installed: run scripts/deps.sh test");
    return;
  }
  int64_t faces = 0, bytes = 0, reads = 0;
  for (auto _ : state) {
    faces = bytes = reads = 0;
    for (const std::string& path : files) {
      auto file = fonts::openFont(path);
      if (!file) continue;
      fonts::FontRead r = fonts::ReadOpenFont(*file, path);
      benchmark::DoNotOptimize(r);
      faces += static_cast<int64_t>(r.faces.size());
      bytes += file->bytesRead();
      reads += file->reads();
    }
  }
  using benchmark::Counter;
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["faces"] = static_cast<double>(faces);
  // Time per face: iterations * faces, as a rate, inverted.
  state.counters["time_per_face"] =
      Counter(static_cast<double>(faces), Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["bytes_per_face"] = faces ? static_cast<double>(bytes) / faces : 0;
  state.counters["reads_per_face"] = faces ? static_cast<double>(reads) / faces : 0;
}

void BM_ReadFontInstalled(benchmark::State& state) {
  static const auto files = installedFonts({"/usr/share/fonts", "/usr/share/fonts-font-awesome"});
  readAll(state, files);
}
BENCHMARK(BM_ReadFontInstalled)->Unit(benchmark::kMillisecond);

// Only the sfnt files that give faces (no skipped kinds), so the figure is the cost of a face.
void BM_ReadFontSfnt(benchmark::State& state) {
  static const auto files = [] {
    auto ttf = installedFonts({"/usr/share/fonts"}, ".ttf");
    auto otf = installedFonts({"/usr/share/fonts"}, ".otf");
    ttf.insert(ttf.end(), otf.begin(), otf.end());
    return ttf;
  }();
  readAll(state, files);
}
BENCHMARK(BM_ReadFontSfnt)->Unit(benchmark::kMillisecond);

// Collections with large, many-language name tables.
void BM_ReadFontCollections(benchmark::State& state) {
  static const auto files = installedFonts({"/usr/share/fonts"}, ".ttc");
  readAll(state, files);
}
BENCHMARK(BM_ReadFontCollections)->Unit(benchmark::kMillisecond);

}  // namespace
