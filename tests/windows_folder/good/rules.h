// A portable rule: no Win32 header, although the name of a folder of ours may say "windows".
#pragma once
#include <string>

#include "windows/install.h"
