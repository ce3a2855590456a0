// Windows: the SID of the process token's user, and the stamp of GetModuleFileNameW's file.
#include <windows.h>
// sddl.h needs windows.h first.
#include <sddl.h>

#include <optional>
#include <vector>

#include "platform/read_only_file.h"
#include "platform/text.h"
#include "platform/this_program.h"
#include "platform/win_handle.h"

namespace platform {

namespace {

// A string that LocalAlloc made (ConvertSidToStringSidW's): LocalFree.
struct LocalStringKind {
  using Handle = wchar_t*;
  static Handle none() { return nullptr; }
  static void close(Handle h) { LocalFree(h); }
};

}  // namespace

std::string CurrentUserIdentity() {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return {};
  // The sizing call below passes no buffer, so it is expected to fail and its result is dropped;
  // what counts is the byte count it leaves here.
  DWORD size = 0;
  (void)GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0 || size > 64 * 1024) return {};
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  // User.Sid points into buffer itself, so buffer must stay alive and unresized until the SID has
  // been converted to text.
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  WinOwned<LocalStringKind> text;
  if (!ConvertSidToStringSidW(user->User.Sid, text.out())) return {};
  return Narrow(text.get());
}

std::string ExecutableStamp() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A path that does not fit is cut and n equals the buffer size: with MAX_PATH (260), 259
    // characters fit and 260 means truncated.
    if (n < buffer.size()) {
      const std::optional<FileStamp> stamp = StampOf(Narrow(std::wstring_view(buffer.data(), n)));
      if (!stamp) return {};
      return std::to_string(stamp->size) + ":" + std::to_string(stamp->modified) + ":" +
             std::to_string(stamp->file) + ":" + std::to_string(stamp->volume);
    }
    // The loop makes at most two passes, with 260 and then 32768 characters; a path still cut at
    // the larger size gives an empty stamp.
    if (buffer.size() >= 32768) return {};
    buffer.resize(32768);
  }
}

}  // namespace platform
