// Win32 code belongs in *_win.cpp files.
#include <windows.h>
#include <shellapi.h>

#include "platform/system_error_win.h"
