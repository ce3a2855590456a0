// The main of every test binary. On Linux it is also the fontconfig listing child that the code
// under test starts from its own executable, as the program's main is.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <cstdlib>
#include <string_view>

#include "platform/fontconfig.h"
#endif

int main(int argc, char** argv) {
#ifndef _WIN32
  if (argc == 2 && std::string_view(argv[1]) == platform::kFontconfigListArgument)
    std::_Exit(platform::PrintFontconfigFiles());
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
