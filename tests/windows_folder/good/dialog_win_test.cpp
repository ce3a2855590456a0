// Tests of Win32 code are Windows-only too.
#include <Windows.h>
