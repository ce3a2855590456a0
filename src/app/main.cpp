// The program's entry: parses the command line and chooses what this start does.
#include <cstdio>
#include <cwchar>

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::wcscmp(argv[i], L"--version") == 0) std::fputs(MH_VERSION "\n", stdout);
  return 0;
}
#else
#include <cstring>
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--version") == 0) std::fputs(MH_VERSION "\n", stdout);
  return 0;
}
#endif
