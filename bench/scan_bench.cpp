// The catalogue's scan over this machine's own fonts: Installed (fontconfig or the folders),
// then Scan (every file read, faces grouped). Warm: the first iteration fills the system's
// caches, and the figure of interest is the time per face of the iterations after it.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "catalogue/families.h"
#include "catalogue/folders.h"
#include "catalogue/scan.h"

extern char** environ;

namespace {

catalogue::Env machineEnv() {
  catalogue::Env env{catalogue::OS::Linux, "", {}};
  if (const char* home = std::getenv("HOME")) env.Home = home;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text = *entry;
    size_t eq = text.find('=');
    if (eq != std::string_view::npos)
      env.Vars.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return env;
}

int64_t facesOf(const catalogue::Result& result) {
  int64_t faces = 0;
  for (const auto& family : result.Families) faces += static_cast<int64_t>(family.Faces.size());
  return faces;
}

// Counters: faces and files per scan, and the time per face (the inverted rate).
void report(benchmark::State& state, int64_t faces, int64_t files) {
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["files"] = static_cast<double>(files);
  state.counters["per_face"] =
      benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_InstalledAndScan(benchmark::State& state) {
  catalogue::Env env = machineEnv();
  int64_t faces = 0, files = 0;
  for (auto _ : state) {
    catalogue::InstalledFiles installed = catalogue::Installed(env);
    catalogue::Result result = catalogue::Scan(installed, std::nullopt, env);
    faces = facesOf(result);
    files = result.Files;
    benchmark::DoNotOptimize(result);
  }
  report(state, faces, files);
}
BENCHMARK(BM_InstalledAndScan)->Unit(benchmark::kMillisecond);

void BM_Installed(benchmark::State& state) {
  catalogue::Env env = machineEnv();
  size_t files = 0;
  for (auto _ : state) {
    catalogue::InstalledFiles installed = catalogue::Installed(env);
    files = installed.files.size();
    benchmark::DoNotOptimize(installed);
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_Installed)->Unit(benchmark::kMillisecond);

// Scan alone over a fixed list of files, with the Linux source rules and with the Windows ones
// (the product's: every path lower-cased, site lists prepared once per scan).
void BM_Scan(benchmark::State& state) {
  catalogue::Env env = machineEnv();
  catalogue::InstalledFiles installed = catalogue::Installed(env);
  if (state.range(0) == 1) env.OS = catalogue::OS::Windows;
  catalogue::OSLists lists{
      catalogue::WindowsLists{{"dejavusans", "liberationsans"}, {"notosanscjkjp"}}};
  int64_t faces = 0;
  for (auto _ : state) {
    catalogue::Result result = catalogue::Scan(installed, lists, env);
    faces = facesOf(result);
    benchmark::DoNotOptimize(result);
  }
  report(state, faces, static_cast<int64_t>(installed.files.size()));
}
BENCHMARK(BM_Scan)->Arg(0)->Arg(1)->ArgName("windows_rules")->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The catalogue's own share of a scan, without the reading: the Windows source rules for every
// face and the grouping into families, over 10,000 made-up faces in 3,000 families.
void BM_SourcesAndFamilies(benchmark::State& state) {
  catalogue::Env env{catalogue::OS::Windows,
                     "C:\\Users\\u",
                     {{"WINDIR", "C:\\Windows"}, {"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"}}};
  catalogue::WindowsLists windows;
  for (int f = 0; f < 3000; f += 3) windows.System.push_back("family" + std::to_string(f));
  catalogue::OSLists lists{windows};
  std::vector<fonts::Face> made;
  for (int i = 0; i < 10000; ++i) {
    fonts::Face face;
    int family = i % 3000;
    face.Path = (i % 2 ? "C:\\Windows\\Fonts\\"
                       : "C:\\Users\\u\\AppData\\Local\\Microsoft\\Windows\\Fonts\\") +
                std::string("file") + std::to_string(i) + ".ttf";
    face.Family = "Family " + std::to_string(family);
    face.Style = i % 4 ? "Regular" : "Bold";
    face.PostscriptName = "Family" + std::to_string(family) + "-" + std::to_string(i);
    face.Weight = 100 * (1 + i % 9);
    made.push_back(std::move(face));
  }
  for (auto _ : state) {
    catalogue::SourceRules rules(env, lists);
    std::vector<catalogue::FacePtr> faces;
    faces.reserve(made.size());
    for (fonts::Face face : made) {
      catalogue::Source source = rules.of(face.Path, face.Family);
      face.Origin = source.origin;
      face.Source = std::move(source.label);
      faces.push_back(std::make_shared<const fonts::Face>(std::move(face)));
    }
    auto families = catalogue::FamiliesOf(faces);
    benchmark::DoNotOptimize(families);
  }
  state.counters["per_face"] = benchmark::Counter(
      static_cast<double>(made.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SourcesAndFamilies)->Unit(benchmark::kMillisecond);

}  // namespace
