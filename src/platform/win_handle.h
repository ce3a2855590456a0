// The one owner of Win32 handles, for the platform's _win.cpp files only (it includes
// <windows.h>, so no portable header may include it). A WinOwned closes its handle on every way
// out with the close call of the handle's kind, moves but never copies, and can hand the handle
// over (release) to an object that owns it from then on.
//
// Each kind is a small traits struct: the handle type, its "none" value, and its close call.
// Kernel objects, find handles and registry keys are here; the WinHTTP and BCrypt kinds live in
// the files that use them, so that only those include winhttp.h and bcrypt.h.
#pragma once

#include <windows.h>

#include <utility>

namespace platform {

template <class Kind>
class WinOwned {
 public:
  using Handle = typename Kind::Handle;

  WinOwned() = default;
  explicit WinOwned(Handle handle) : handle_(handle) {}
  WinOwned(WinOwned&& other) noexcept : handle_(other.release()) {}
  WinOwned& operator=(WinOwned&& other) noexcept {
    reset(other.release());
    return *this;
  }
  WinOwned(const WinOwned&) = delete;
  WinOwned& operator=(const WinOwned&) = delete;
  ~WinOwned() { reset(); }

  Handle get() const { return handle_; }
  // True when a handle is held: neither null nor the kind's "none".
  bool valid() const { return handle_ != Handle{} && handle_ != Kind::none(); }
  explicit operator bool() const { return valid(); }
  // Where a call that opens writes its handle (the old one, if any, is closed first).
  Handle* out() {
    reset();
    return &handle_;
  }
  // The handle, no longer owned here.
  Handle release() { return std::exchange(handle_, Kind::none()); }
  void reset(Handle handle = Kind::none()) {
    if (valid()) Kind::close(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = Kind::none();
};

// A kernel object (file, process, event): CloseHandle; CreateFileW's failure is
// INVALID_HANDLE_VALUE, other calls give null, and both count as none.
struct KernelHandleKind {
  using Handle = HANDLE;
  static Handle none() { return INVALID_HANDLE_VALUE; }
  static void close(Handle h) { CloseHandle(h); }
};
using UniqueHandle = WinOwned<KernelHandleKind>;

// A FindFirstFileW search: FindClose.
struct FindHandleKind {
  using Handle = HANDLE;
  static Handle none() { return INVALID_HANDLE_VALUE; }
  static void close(Handle h) { FindClose(h); }
};
using UniqueFind = WinOwned<FindHandleKind>;

// An open registry key: RegCloseKey.
struct RegistryKeyKind {
  using Handle = HKEY;
  static Handle none() { return nullptr; }
  static void close(Handle h) { RegCloseKey(h); }
};
using UniqueKey = WinOwned<RegistryKeyKind>;

}  // namespace platform
