// The floor of a Windows start, as a program of its own so that it pays a process start as the
// helper does: started by start_rounds.exe (scripts/windows-start-bench.sh) with the same
// environment as the helper, it gathers the candidate font files the way the helper does
// (catalogue::Installed: the font folders' walk, then the font registry) and, by its mode, stats
// each one. Modes:
//   none       returns at once: what a process start alone costs
//   enumerate  the candidates only
//   stat       the candidates, then one stamp per file, one after another
//   stamps     the candidates, then their stamps as the helper takes them (catalogue::StampsOf)
//   count      the candidates, and prints how many there are
#include <cstdio>
#include <string>

#include "catalogue/installed.h"
#include "catalogue/scan.h"
#include "platform/read_only_file.h"
#include "windows_env.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "stat";
  if (mode == "none") return 0;
  const catalogue::Env env = WindowsEnv();
  const catalogue::InstalledFiles installed = catalogue::Installed(env);
  size_t found = 0;
  if (mode == "stat") {
    for (const std::string& path : installed.files) found += platform::StampOf(path).has_value();
  } else if (mode == "stamps") {
    for (const auto& stamp : catalogue::StampsOf(installed.files)) found += stamp.has_value();
  } else if (mode == "count") {
    std::printf("%zu candidate files\n", installed.files.size());
  } else if (mode != "enumerate") {
    std::fprintf(stderr, "start_floor: unknown mode %s\n", mode.c_str());
    return 2;
  }
  // A stamp that could not be taken would make the floor cheaper than the helper's start.
  return found == installed.files.size() || mode == "enumerate" || mode == "count" ? 0 : 1;
}
