#pragma once
#include "platform/system_error_win.h"
