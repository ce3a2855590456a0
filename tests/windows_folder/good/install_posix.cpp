// POSIX calls belong in *_posix.cpp files.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process_posix.h"
