// A test of POSIX code that would be built for Windows too.
#include <unistd.h>
