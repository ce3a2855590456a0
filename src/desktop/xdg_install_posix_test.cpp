// The autostart entry as the freedesktop validator reads it, for program paths with every kind of
// character the Exec rules treat apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "desktop/xdg_install.h"
#include "fixtures/files.h"
#include "fixtures/sfnt_builder.h"
#include "platform/paths.h"

namespace desktop {
namespace {

TEST(AutostartEntry, PassesTheFreedesktopValidator) {
  const char* validator = "/usr/bin/desktop-file-validate";
  if (!std::filesystem::exists(validator)) GTEST_SKIP() << "desktop-file-utils is not installed";
  fixtures::TempFolder folder;
  const std::string entry = platform::JoinPath({folder.path(), "morvanta-helper.desktop"});
  for (const std::string program :
       {"/home/u/.local/bin/morvanta-helper", "/home/Zo\xc3\xab Smith/.local/bin/morvanta-helper",
        "/home/a\"b/$HOME/`id`/x", "/home/back\\slash/x", "/home/100% it's/x", "/home/tab\there/x",
        "/home/new\nline/x", "/home/(a)|b&c;d<e>f*g?h#i~j/x"}) {
    fixtures::WriteFile(entry, AutostartEntry(program));
    const std::string command = std::string(validator) + " '" + entry + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << AutostartEntry(program);
  }
}

}  // namespace
}  // namespace desktop
