// Special files and sharing on Windows: a pipe or a device named as a font is refused without
// blocking, and an open font never stops another program from deleting the file.
#include "platform/read_only_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "fixtures/sfnt_builder.h"
#include "platform/text.h"
#include "platform/win_handle.h"

namespace platform {
namespace {

TEST(ReadOnlyFileWinTest, RefusesPipesAndDevices) {
  const std::wstring name =
      L"\\\\.\\pipe\\mh-read-only-file-test-" + std::to_wstring(GetCurrentProcessId());
  UniqueHandle pipe(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096,
                                     4096, 0, nullptr));
  ASSERT_TRUE(pipe);
  auto opened = ReadOnlyFile::Open(Narrow(name));
  pipe.reset();
  ASSERT_FALSE(opened.has_value());
  EXPECT_TRUE(opened.error().notRegular);

  auto device = ReadOnlyFile::Open("NUL");
  ASSERT_FALSE(device.has_value());
  EXPECT_TRUE(device.error().notRegular);
}

TEST(ReadOnlyFileWinTest, OpenFileCanStillBeDeleted) {
  fixtures::TempFolder folder;
  const std::string path = folder.write("in-use.ttf", fixtures::Text("abcd"));
  auto opened = ReadOnlyFile::Open(path);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_TRUE(DeleteFileW(Wide(path).c_str())) << GetLastError();
  std::vector<uint8_t> buf(4);
  EXPECT_TRUE((*opened)->readAt(0, buf));
}

}  // namespace
}  // namespace platform
