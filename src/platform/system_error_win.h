// The text of a Windows error code, for the error values the Windows seams hand back. Included
// only by the _win.cpp files.
#pragma once

#include <string>

namespace platform {

// The system's message for code (as GetLastError gives it), without its trailing line break;
// "system error N" when the system has no text for it.
std::string SystemMessage(unsigned long code);

}  // namespace platform
