# Unity builds: each target's sources compiled in batches of up to MH_UNITY_BATCH files, so that
# the headers they share (the standard library, GoogleTest, Boost, nlohmann) are parsed, and their
# inline functions and templates instantiated and optimised, once per batch rather than once per
# file: a third to a half of the native, sanitizer and fuzz builds' compile time.
#
# A batch must not change what a file means. cmake/unity_collisions.py (over ctags' reading of
# the sources and our headers) makes the batches: a file goes before another only when none of
# its own namespace-scope names (helpers, constants, types, using-declarations) occurs in the
# other or in a header the other reaches; a file that calls a function of ours that a library
# header names too opens its batch, one with a using-directive closes it, one with a macro stays
# alone. The sources are re-read at every configure, and every source edit runs the configure
# again (a few seconds), so a new helper named like another file's is kept apart before it is
# ever built in a batch. Without ctags the targets build file by file.
#
# -DMH_UNITY=OFF builds every file alone (an edit then rebuilds one file, not its batch).
option(MH_UNITY "Compile each target's sources in batches (cmake/unity.cmake)" ON)
# Sixteen for GCC (the native, sanitizer and windows builds): a tenth less CPU than eight (native
# 402 s against 445 s at -j6, windows 461 s against 504 s), and 32 no less than 16, as the rules
# above end most batches before that size. Eight for clang (the fuzz build): its optimiser, with
# the fuzzer's and sanitizers' instrumentation, took longer over the bigger batches than their
# shared headers saved (256 s against 224 s).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(MH_UNITY_BATCH 8 CACHE STRING "Most sources in one unity batch")
else()
  set(MH_UNITY_BATCH 16 CACHE STRING "Most sources in one unity batch")
endif()

# mh_unity(<target>...): batches for those targets, once all their sources are added.
#
# In the Windows build most files reach a Win32 header (through Asio as well), whose macros close
# a batch, so less is joined there than natively.
function(mh_unity)
  if(NOT MH_UNITY)
    return()
  endif()
  find_program(MH_CTAGS NAMES ctags-universal ctags)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  if(NOT MH_CTAGS)
    message(STATUS "No ctags: the targets are built file by file")
    return()
  endif()
  set(system)
  if(WIN32)
    set(system --windows)
  endif()
  foreach(target ${ARGN})
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(cpp)
    foreach(source ${sources})
      if(source MATCHES "\\.cpp$")
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
        list(APPEND cpp ${source})
      endif()
    endforeach()
    list(LENGTH cpp count)
    if(count LESS 2)
      continue()
    endif()
    set(listing ${CMAKE_BINARY_DIR}/unity/${target}.sources)
    list(JOIN cpp "\n" text)
    file(WRITE ${listing} "${text}\n")
    execute_process(
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/unity_collisions.py
            ${system} ${MH_CTAGS} ${listing} ${MH_UNITY_BATCH} ${CMAKE_BINARY_DIR}/unity/library-words
            ${CMAKE_SOURCE_DIR}/src
            ${CMAKE_SOURCE_DIR}/tests
        OUTPUT_VARIABLE batches RESULT_VARIABLE failed)
    if(failed)
      message(WARNING "cmake/unity_collisions.py failed: ${target} is built file by file")
      continue()
    endif()
    # A batch's files in the order the script gives (the target's order of its sources is the
    # order of the batch's text); the others keep theirs and are compiled alone.
    string(REPLACE "\n" ";" batches "${batches}")
    set(batched)
    foreach(line ${batches})
      string(REGEX MATCH "^([0-9]+) (.*)$" _ "${line}")
      set_source_files_properties(${CMAKE_MATCH_2} PROPERTIES
          UNITY_GROUP ${target}_${CMAKE_MATCH_1})
      list(APPEND batched ${CMAKE_MATCH_2})
    endforeach()
    set(rest)
    foreach(source ${sources})
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
      if(NOT path IN_LIST batched)
        list(APPEND rest ${source})
      endif()
    endforeach()
    set_target_properties(${target} PROPERTIES SOURCES "${rest};${batched}" UNITY_BUILD ON
        UNITY_BUILD_MODE GROUP)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${cpp})
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/cmake/unity_collisions.py)
endfunction()
