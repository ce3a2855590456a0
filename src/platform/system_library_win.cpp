// System libraries loaded from the system folder only, each once, kept until the program ends.
#include <windows.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/system_library.h"

namespace platform {

void* SystemFunction(const wchar_t* library, const char* function) {
  static std::mutex mu;
  static std::map<std::wstring, HMODULE> loaded;
  std::lock_guard lock(mu);
  auto it = loaded.find(library);
  if (it == loaded.end()) {
    HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return nullptr;  // tried again at the next call
    it = loaded.emplace(library, module).first;
  }
  return reinterpret_cast<void*>(GetProcAddress(it->second, function));
}

}  // namespace platform
