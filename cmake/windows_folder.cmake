# The rule of src/desktop/: Win32 code lives only in *_win.cpp files (and their *_win_test.cpp
# tests), which only the windows build compiles, and POSIX calls only in *_posix.cpp files (and
# *_posix_test.cpp), which only the native build compiles. Every other file there holds the pure
# installation, removal, dialog and message rules of both systems, compiled into both builds so
# that their tests run natively. A plain file that includes a Win32 header would break the Linux
# build in a way that a Windows-only developer never sees, and a POSIX header the Windows build,
# so configuring stops with the offending line instead.
#
# Included by CMakeLists.txt, which checks src/desktop/ at every configure. Also a script, so a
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

# Whether header is a POSIX header that the Windows build lacks: one of our own *_posix.h
# headers, or, for a name without a folder or in the system's own folders (sys/, arpa/,
# netinet/), the headers of the POSIX calls. Standard C and C++ headers pass.
function(mh_is_posix_header header out)
  get_filename_component(name "${header}" NAME)
  if(name MATCHES "_posix\\.h$")
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  if(header MATCHES "^(sys|arpa|netinet|net)/")
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  set(posix
      unistd.h fcntl.h spawn.h poll.h pthread.h dlfcn.h dirent.h pwd.h grp.h termios.h syslog.h
      netdb.h sched.h semaphore.h fnmatch.h glob.h wordexp.h)
  if(NOT header MATCHES "/" AND name IN_LIST posix)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Fails the configure when a plain file below folder includes a Win32 header or a POSIX one, and
# gives the files it read in <files_out> so that the caller can re-check them when they change.
function(mh_check_windows_folder folder files_out)
  file(GLOB_RECURSE files "${folder}/*.cpp" "${folder}/*.h")
  set(broken)
  foreach(file ${files})
    get_filename_component(stem "${file}" NAME_WE)
    set(windows_file FALSE)
    set(posix_file FALSE)
    if(stem MATCHES "_win(_test)?$")
      set(windows_file TRUE)
    elseif(stem MATCHES "_posix(_test)?$")
      set(posix_file TRUE)
    endif()
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
    foreach(line ${includes})
      string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" _ "${line}")
      set(header "${CMAKE_MATCH_1}")
      mh_is_win32_header("${header}" win32)
      mh_is_posix_header("${header}" posix)
      if((win32 AND NOT windows_file) OR (posix AND NOT posix_file))
        file(RELATIVE_PATH shown "${folder}" "${file}")
        string(STRIP "${line}" line)
        list(APPEND broken "  ${shown}: ${line}")
      endif()
    endforeach()
  endforeach()
  if(broken)
    list(JOIN broken "\n" broken)
    message(FATAL_ERROR "System headers in files of ${folder} built for the other system:\n"
        "${broken}\n"
        "Files there without the _win suffix are compiled into the Linux build, and files "
        "without the _posix suffix into the Windows build. Move the Win32 calls into a "
        "*_win.cpp file and the POSIX calls into a *_posix.cpp file, and keep the rules they "
        "follow in the plain file; see HACKING.md.")
  endif()
  set(${files_out} ${files} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND MH_CHECK_FOLDER)
  mh_check_windows_folder("${MH_CHECK_FOLDER}" checked)
  list(LENGTH checked n)
  message(STATUS "${MH_CHECK_FOLDER}: ${n} files checked, none breaks the rule")
endif()
