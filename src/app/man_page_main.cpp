// The build's man-page tool: writes morvanta-helper(1) for the Linux package to the file named
// by its one argument (cmake/packaging.cmake runs it). Not part of the program.
#include <cstdio>
#include <fstream>
#include <string>

#include "app/app.h"
#include "app/man_page.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: mh_man_page OUTPUT\n", stderr);
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << app::ManPage(catalogue::OS::Linux, app::version);
  out.close();
  if (!out) {
    std::fprintf(stderr, "mh_man_page: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
