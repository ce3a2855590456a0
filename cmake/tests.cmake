# One test binary per folder (and one for tests/), each run as a single process: under Wine a
# process start is costly, so CTest runs a binary once instead of once per test case.
# GoogleTest only: no test uses GoogleMock, which the windows build would otherwise compile from
# its sources for nothing (add gmock / GTest::gmock here when a test needs it).
if(WIN32)
  # Debian's googletest package ships sources only for cross builds.
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(MH_GTEST gtest)
else()
  find_package(GTest REQUIRED)
  set(MH_GTEST GTest::gtest)
endif()

add_library(mh_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/test_main.cpp)
target_link_libraries(mh_test_main PUBLIC mh_fixtures ${MH_GTEST})
mh_precompile_tests()

function(mh_test_binary name dir)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
  if(WIN32)
    list(FILTER files EXCLUDE REGEX "_posix_test\\.cpp$")
  else()
    list(FILTER files EXCLUDE REGEX "_win_test\\.cpp$")
  endif()
  if(NOT files)
    return()
  endif()
  add_executable(${name} ${files})
  target_link_libraries(${name} PRIVATE mh_test_main)
  mh_precompile_test_binary(${name})
  # On the windows build the name says where the binary runs (the emulator is scripts/wine-run).
  set(test_name ${name})
  if(WIN32)
    set(test_name ${name}_under_wine)
  endif()
  if(MH_SANITIZE)
    add_test(NAME ${test_name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/sanitizer-run.sh
                                       $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${test_name} COMMAND ${name})
  endif()
  set_tests_properties(${test_name} PROPERTIES
      ENVIRONMENT "MH_SOURCE_DIR=${CMAKE_SOURCE_DIR};MH_BUILD_DIR=${CMAKE_BINARY_DIR}"
      TIMEOUT 600)
endfunction()

foreach(folder ${MH_FOLDERS})
  mh_test_binary(${folder}_tests src/${folder})
endforeach()
mh_test_binary(end_to_end_tests tests)

# The resources built into the Windows program: manifest, icon group and version block.
if(WIN32)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  add_test(NAME windows_resources
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/src/desktop/resources/check_resources.py
          $<TARGET_FILE:morvanta_helper> ${PROJECT_VERSION})
endif()

# The Windows tests carry the program's resources, so the dialogs they show have the manifest's
# Common Controls 6 and the program's icon, as in the product.
if(WIN32 AND TARGET desktop_tests)
  target_sources(desktop_tests PRIVATE ${CMAKE_BINARY_DIR}/resources/helper.rc)
endif()

# The running dialog, its confirmation and the removal box under Xvfb in three languages, with
# screenshots into the build folder; and the program started by hand from a download, again
# while it runs, and removed, in a network of its own, also with pages recorded late. All use one
# Wine prefix, one at a time.
if(WIN32)
  add_test(NAME windows_dialogs_under_xvfb
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/dialog-tests.sh ${CMAKE_BINARY_DIR} dialogs)
  add_test(NAME windows_start_by_hand_under_xvfb
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/dialog-tests.sh ${CMAKE_BINARY_DIR} start-by-hand)
  # The same with every page recorded seconds late: a test that counts pages too early fails
  # here every time, not now and then on a busy machine.
  add_test(NAME windows_start_by_hand_late_pages_under_xvfb
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/dialog-tests.sh ${CMAKE_BINARY_DIR}
          start-by-hand-late-pages)
  set_tests_properties(windows_dialogs_under_xvfb windows_start_by_hand_under_xvfb
      windows_start_by_hand_late_pages_under_xvfb PROPERTIES
      TIMEOUT 600 RESOURCE_LOCK wineprefix-dialogs SKIP_RETURN_CODE 77)
endif()
# The rule of src/desktop/ (Win32 headers only in _win files, POSIX ones only in _posix files),
# checked on folders of known answers: one that keeps it, and one whose every file breaks it in
# another way.
set(MH_RULE_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/windows_folder.cmake)
add_test(NAME windows_folder_rule_keeps
    COMMAND ${CMAKE_COMMAND} -DMH_CHECK_FOLDER=${CMAKE_SOURCE_DIR}/tests/windows_folder/good
        -P ${MH_RULE_SCRIPT})
add_test(NAME windows_folder_rule_refuses
    COMMAND ${CMAKE_COMMAND} -DMH_CHECK_FOLDER=${CMAKE_SOURCE_DIR}/tests/windows_folder/bad
        -P ${MH_RULE_SCRIPT})
set_tests_properties(windows_folder_rule_refuses PROPERTIES WILL_FAIL TRUE)
# Failing is not enough: each broken file must be named with its line.
add_test(NAME windows_folder_rule_names_each_file
    COMMAND ${CMAKE_COMMAND} -DMH_CHECK_FOLDER=${CMAKE_SOURCE_DIR}/tests/windows_folder/bad
        -P ${MH_RULE_SCRIPT})
set_tests_properties(windows_folder_rule_names_each_file PROPERTIES PASS_REGULAR_EXPRESSION
    "autostart.cpp: #include <sys/wait.h>\n *messages.cpp: #  include <Windows.h>\n *removal_test.cpp: #include <shlobj.h>\n *running.h: #include \"platform/system_error_win.h\"\n *start.h: #include \"platform/pidfd_posix.h\"\n *stop_win_test.cpp: #include <unistd.h>")

# The start by hand on Linux: installed under a home of its own, found again and taken away, in a
# network of its own (the installed copy serves on the program's own ports).
if(NOT WIN32)
  add_test(NAME install_by_hand_in_private_network
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/install-test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install_by_hand_in_private_network PROPERTIES
      TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()

# Every installed face's record, as the service hands it out, read by a font library (fontTools).
if(NOT WIN32)
  add_test(NAME records_read_by_fonttools
      COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/records_load.py
          $<TARGET_FILE:morvanta_helper>)
  set_tests_properties(records_read_by_fonttools PROPERTIES TIMEOUT 120)
endif()

# The waits the Windows build's libstdc++ can lose a wake-up in (HACKING.md, "Seams") stay out of
# the sources: platform/stop.h stands in for them (and names them in its comment).
add_test(NAME no_standard_stop_waits
    COMMAND sh -c "grep -rnE --include=*.cpp --include=*.h --exclude=stop.h '#include <(stop_token|latch|barrier|semaphore)>|std::(stop_token|stop_source|stop_callback|condition_variable_any|latch|barrier|counting_semaphore|binary_semaphore)' \"$1\"/src \"$1\"/tests \"$1\"/fuzz \"$1\"/bench; test $? -eq 1" sh ${CMAKE_SOURCE_DIR})
