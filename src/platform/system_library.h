// Functions of Windows' own libraries (user32.dll, comctl32.dll), found at first use. A library
// is loaded only from the system folder (LoadLibraryExW with LOAD_LIBRARY_SEARCH_SYSTEM32), never
// from the program's folder, the working folder or the search path, where a planted copy could
// be; once loaded it stays loaded until the program ends. Windows only: the task dialog and the
// message boxes of desktop/ (task_dialog_win.cpp, messages_win.cpp) call through it.
#pragma once

#ifdef _WIN32
namespace platform {

// The address of function in library (a file name such as "user32.dll"); null when the library
// or the function cannot be found. Callers cast it to the function's type.
void* SystemFunction(const wchar_t* library, const char* function);

}  // namespace platform
#endif
