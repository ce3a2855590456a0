// Tests of POSIX code are POSIX-only too.
#include <sys/stat.h>
