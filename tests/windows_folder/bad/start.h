#pragma once
#include "platform/pidfd_posix.h"
