# libFuzzer targets: every fuzz/*_fuzz.cpp is one target, linked with the program library and the
# test fixtures, so a target can make its inputs (font files, a scan of faces) with the same
# builder the tests use.
include(${CMAKE_SOURCE_DIR}/cmake/fixtures.cmake)
file(GLOB MH_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(src ${MH_FUZZ_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE mh_fixtures)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endforeach()
