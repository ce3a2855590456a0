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

// The stamp is made of separate queries (the volume asked of the file's folder), so each field
// must still be what the system's own file information gives for the file.
TEST(ReadOnlyFileWinTest, StampsAreTheSystemsFileInformation) {
  fixtures::TempFolder folder, other;
  const std::string one = folder.write("one.ttf", fixtures::Text("0123456789"));
  const std::string two = other.write("Schrift \xC3\xA9.otf", fixtures::Text("abc"));
  {
    // An old write time, as a copy puts back: the write and change times then differ.
    UniqueHandle file(CreateFileW(Wide(one).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    const FILETIME old{.dwLowDateTime = 0x12345678, .dwHighDateTime = 0x01D00000};
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &old));
  }
  for (const std::string& path : {one, two}) {
    UniqueHandle h(CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(h) << path;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    ASSERT_TRUE(GetFileInformationByHandle(h.get(), &info));
    ASSERT_TRUE(GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic, sizeof basic));
    const FileStamp expected{
        .size = static_cast<int64_t>(uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow),
        .modified = static_cast<int64_t>(uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                         info.ftLastWriteTime.dwLowDateTime),
        .changed = basic.ChangeTime.QuadPart,
        .file = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow,
        .volume = info.dwVolumeSerialNumber};
    EXPECT_NE(expected.volume, 0u) << "a serial number of 0 would not tell a lost one";
    EXPECT_EQ(StampOf(path), expected) << path;
    auto opened = ReadOnlyFile::Open(path);
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    EXPECT_EQ((*opened)->stamp(), expected) << path;
  }
}

}  // namespace
}  // namespace platform
