// The scan's figures where Google Benchmark is not built: the Windows build, run under Wine by
// scripts/windows-scan-bench.sh. Per round, and for 1, 2, 4 and 8 reading threads in an order
// that turns every round: a first scan (an empty file cache, every file read) and a rescan with
// nothing changed (the same cache), beside what the scan cannot avoid: the enumeration (the
// folder walk, then the registry and the duplicate check) and one stat per file. Prints min /
// median / max in milliseconds. Usage: scan_threads [rounds] [folder]; with a folder, the
// candidates are the files below it (a synthetic set) instead of the machine's fonts.
//
// It lives in a folder of its own so that the native benchmark binary, which takes every
// bench/*.cpp, does not take it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "catalogue/folders.h"
#include "catalogue/installed.h"
#include "catalogue/scan.h"
#include "catalogue/walk.h"
#include "platform/files.h"
#include "platform/process_env.h"
#include "platform/read_only_file.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "windows_env.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string spread(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  const size_t n = xs.size();
  const double median = n % 2 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2;
  char text[96];
  std::snprintf(text, sizeof text, "%8.1f / %8.1f / %8.1f", xs.front(), median, xs.back());
  return text;
}

int64_t facesOf(const catalogue::Result& result) {
  int64_t faces = 0;
  for (const auto& family : result.Families) faces += static_cast<int64_t>(family.Faces.size());
  return faces;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string folder = argc > 2 ? argv[2] : "";
  const catalogue::Env env = WindowsEnv();
  auto enumerate = [&] {
    if (!folder.empty()) {
      catalogue::InstalledFiles set;
      set.files = catalogue::Walk({folder}, catalogue::kWalkDepth, catalogue::kWalkLimit);
      return set;
    }
    return catalogue::Installed(env);
  };

  const unsigned threads[] = {1, 2, 4, 8};
  std::map<unsigned, std::vector<double>> first, rescan;
  std::vector<double> walkMs, enumerateMs, statMs, registryMs, lowerMs, existsMs, entryMs;
  size_t values = 0;
  size_t files = 0;
  int64_t faces = -1;
  bool same = true;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    if (folder.empty())
      (void)catalogue::Walk(catalogue::FontFolders(env), catalogue::kWalkDepth,
                            catalogue::kWalkLimit);
    walkMs.push_back(msSince(t0));
    t0 = Clock::now();
    if (folder.empty()) {
      // The enumeration's parts after the walk, one by one: the registry's values, the
      // lower-casing of every path for the duplicate check, and the existence check of each.
      t0 = Clock::now();
      std::vector<std::string> named;
      const auto& registry = platform::SystemRegistry();
      for (auto root :
           {platform::RegistryRoot::LocalMachine, platform::RegistryRoot::CurrentUser}) {
        auto key = registry.Open(root, catalogue::kFontsKey);
        if (!key) continue;
        for (const auto& name : key->ValueNames().value_or(std::vector<std::string>{})) {
          if (auto value = key->Value(name))
            named.push_back(registry.Expand(value->text).value_or(value->text));
        }
      }
      registryMs.push_back(msSince(t0));
      t0 = Clock::now();
      for (const auto& path : named) (void)platform::LowerCase(path);
      lowerMs.push_back(msSince(t0));
      t0 = Clock::now();
      for (const auto& path : named) (void)platform::Exists(path);
      existsMs.push_back(msSince(t0));
      t0 = Clock::now();
      for (const auto& path : named) (void)platform::LinkStatusOf(path);
      entryMs.push_back(msSince(t0));
      values = named.size();
    }
    t0 = Clock::now();
    const catalogue::InstalledFiles installed = enumerate();
    enumerateMs.push_back(msSince(t0));
    files = installed.files.size();
    t0 = Clock::now();
    for (const std::string& path : installed.files) (void)platform::StampOf(path);
    statMs.push_back(msSince(t0));
    for (size_t k = 0; k < std::size(threads); ++k) {
      const unsigned n = threads[(k + static_cast<size_t>(r)) % std::size(threads)];
      catalogue::FileCache cache;
      t0 = Clock::now();
      catalogue::Result a =
          catalogue::Scan(installed, std::nullopt, env, {.cache = &cache, .threads = n});
      first[n].push_back(msSince(t0));
      t0 = Clock::now();
      catalogue::Result b =
          catalogue::Scan(installed, std::nullopt, env, {.cache = &cache, .threads = n});
      rescan[n].push_back(msSince(t0));
      if (faces < 0) faces = facesOf(a);
      same = same && facesOf(a) == faces && facesOf(b) == faces;
    }
  }
  std::printf("%zu candidate files, %lld faces, %d rounds (min / median / max, ms)\n", files,
              static_cast<long long>(faces), rounds);
  if (folder.empty()) std::printf("  folder walk            %s\n", spread(walkMs).c_str());
  if (folder.empty()) {
    std::printf("  registry, %4zu values  %s\n", values, spread(registryMs).c_str());
    std::printf("  lower-case each value  %s\n", spread(lowerMs).c_str());
    std::printf("  exists, each value     %s\n", spread(existsMs).c_str());
    std::printf("  entry's own status     %s\n", spread(entryMs).c_str());
  }
  std::printf("  enumeration (all)      %s\n", spread(enumerateMs).c_str());
  std::printf("  one stat per file      %s\n", spread(statMs).c_str());
  for (unsigned n : threads) {
    std::printf("  %u thread%s  first scan %s   rescan %s\n", n, n == 1 ? " " : "s",
                spread(first[n]).c_str(), spread(rescan[n]).c_str());
  }
  if (!same) {
    std::printf("the scans did not all give the same number of faces\n");
    return 1;
  }
  return 0;
}
