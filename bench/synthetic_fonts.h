// The synthetic font sets the scan benchmarks share (scan_floor_bench.cpp,
// saved_catalogue_bench.cpp): n one-face fonts in a folder of their own under the temporary
// folder, written once and kept between runs, so that every benchmark of a size scans the same
// files.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "catalogue/scan.h"
#include "fixtures/sfnt_builder.h"

namespace bench {

inline const catalogue::InstalledFiles& SyntheticFonts(int64_t n) {
  static std::map<int64_t, catalogue::InstalledFiles> made;
  auto& files = made[n];
  if (!files.files.empty()) return files;
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("mh-bench-fonts-" + std::to_string(n))).string();
  std::filesystem::create_directories(folder);
  bool wrote = false;
  for (int64_t i = 0; i < n; ++i) {
    std::string path = folder + "/font" + std::to_string(i) + ".ttf";
    if (!std::filesystem::exists(path)) {
      auto bytes = fixtures::Sfnt(
          fixtures::NamedFace("Family " + std::to_string(i % 3000), "Style " + std::to_string(i)));
      std::FILE* out = std::fopen(path.c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
      wrote = true;
    }
    files.files.push_back(std::move(path));
  }
  // Files written moments ago are read again by design (a change in the same clock tick could
  // hide), and left out of a saved catalogue: let them settle, so that what is measured is the
  // steady state.
  if (wrote) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  return files;
}

}  // namespace bench
