// The lookup of a shared library's entry points by name, for the libraries the native program
// opens with dlopen on first use rather than links (ICU in text_posix.cpp, libcurl in
// http_client_posix.cpp).
#pragma once

#include <dlfcn.h>

namespace platform {

// Sets to the entry point called name in library (a dlopen handle), typed as the caller's
// pointer; false when the library has no such symbol.
template <typename F>
bool BindSymbol(void* library, const char* name, F& to) {
  to = reinterpret_cast<F>(dlsym(library, name));
  return to != nullptr;
}

}  // namespace platform
