// A portable file that reaches for Win32: the configure must stop here.
#include <string>
  #  include <Windows.h>
