// A portable rule: standard headers, and headers of ours named like system ones.
#pragma once
#include <csignal>
#include <string>

#include "desktop/windows_install.h"
#include "platform/process.h"
#include "desktop/winget_rules.h"
#include "desktop/sys/wait.h"
