// The log under a user folder with non-ASCII letters is made with that very name, and an open
// log never stops another process from reading it, appending to it or deleting it.
#include <gtest/gtest.h>
#include <windows.h>

#include "fixtures/sfnt_builder.h"
#include "platform/data_files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/win_handle.h"

namespace platform {
namespace {

TEST(DataFilesWin, NonAsciiFoldersGetTheirRealNames) {
  fixtures::TempFolder root;
  const std::string folder = JoinPath({root.path(), "Users", "Zo\xc3\xab", "\xe5\xad\x97"});
  ASSERT_TRUE(MakeFolders(folder));
  ASSERT_TRUE(AppendFile::Open(JoinPath({folder, "helper.log"})));
  // Looked up with the name spelt in UTF-16 directly, not through any conversion of ours.
  const std::wstring wide = Wide(root.path()) + L"\\Users\\Zo\u00eb\\\u5b57\\helper.log";
  EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(DataFilesWin, OpenLogIsSharedWithOtherProcesses) {
  fixtures::TempFolder root;
  const std::string path = JoinPath({root.path(), "helper.log"});
  auto file = AppendFile::Open(path);
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(file->Write("mine\n"));

  UniqueHandle reader(CreateFileW(Wide(path).c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(reader) << GetLastError();
  char buffer[16] = {};
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(reader.get(), buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "mine\n");
  reader.reset();

  EXPECT_TRUE(Truncate(path));  // emptying while we hold it open
  EXPECT_EQ(FileSize(path), 0u);
  EXPECT_TRUE(DeleteFileW(Wide(path).c_str())) << GetLastError();
}

}  // namespace
}  // namespace platform
