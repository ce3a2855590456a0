// A portable rule: no Win32 header, although our own folders and headers may share names with
// Windows ones.
#pragma once
#include <string>

#include "windows/install.h"
#include "platform/process.h"
#include "windows/winget_rules.h"
