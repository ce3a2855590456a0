// A plain file that starts processes the POSIX way: the Windows build has none of it.
#include <string>
#include <sys/wait.h>
