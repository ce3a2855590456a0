# The rule of src/windows/: Win32 code lives only in *_win.cpp files (and their *_win_test.cpp
# tests), which only the windows build compiles. Every other file there holds the pure
# installation, dialog and message rules, compiled into both builds so that their tests run
# natively. A plain file that includes a Win32 header would break the Linux build in a way that
# a Windows-only developer never sees, so configuring stops with the offending line instead.
#
# Included by CMakeLists.txt, which checks src/windows/ at every configure. Also a script, so a
# test can check a folder of its own:
#   cmake -DMH_CHECK_FOLDER=<folder> -P cmake/windows_folder.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Whether header (as written between <> or "") is a Win32 header: one of our own Windows-only
# *_win.h headers, or, for a name without a folder, the system's win*.h family and the other
# headers only the Windows SDK has. Our own headers are always named with their folder
# ("platform/process.h"), so they never pass for a system header of the same name.
function(mh_is_win32_header header out)
  get_filename_component(name "${header}" NAME)
  string(TOLOWER "${name}" name)
  if(header MATCHES "/")
    if(name MATCHES "_win\\.h$")
      set(${out} TRUE PARENT_SCOPE)
    else()
      set(${out} FALSE PARENT_SCOPE)
    endif()
    return()
  endif()
  set(others
      bcrypt.h combaseapi.h commctrl.h commdlg.h conio.h direct.h dwmapi.h errhandlingapi.h
      fileapi.h handleapi.h io.h knownfolders.h libloaderapi.h mswsock.h ntstatus.h objbase.h
      ole2.h oleauto.h process.h processthreadsapi.h psapi.h sddl.h shellapi.h shlobj.h
      shlobj_core.h shlwapi.h shobjidl.h synchapi.h tchar.h tlhelp32.h userenv.h ws2tcpip.h)
  if(name MATCHES "^win[a-z0-9]*\\.h$" OR name MATCHES "_win\\.h$" OR name IN_LIST others)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Fails the configure when a plain file below folder includes a Win32 header, and gives the
# files it read in <files_out> so that the caller can re-check them when they change.
function(mh_check_windows_folder folder files_out)
  file(GLOB_RECURSE files "${folder}/*.cpp" "${folder}/*.h")
  set(broken)
  foreach(file ${files})
    get_filename_component(stem "${file}" NAME_WE)
    if(stem MATCHES "_win(_test)?$")
      continue()
    endif()
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
    foreach(line ${includes})
      string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" _ "${line}")
      mh_is_win32_header("${CMAKE_MATCH_1}" win32)
      if(win32)
        file(RELATIVE_PATH shown "${folder}" "${file}")
        string(STRIP "${line}" line)
        list(APPEND broken "  ${shown}: ${line}")
      endif()
    endforeach()
  endforeach()
  if(broken)
    list(JOIN broken "\n" broken)
    message(FATAL_ERROR "Win32 headers in portable files of ${folder}:\n${broken}\n"
        "Files there without the _win suffix are compiled into the Linux build too. Move the "
        "Win32 calls into a *_win.cpp file (built for Windows only) and keep the rules they "
        "follow in the plain file; see HACKING.md.")
  endif()
  set(${files_out} ${files} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND MH_CHECK_FOLDER)
  mh_check_windows_folder("${MH_CHECK_FOLDER}" checked)
  list(LENGTH checked n)
  message(STATUS "${MH_CHECK_FOLDER}: ${n} files checked, none breaks the rule")
endif()
