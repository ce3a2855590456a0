# The test fixtures (tests/fixtures/: the font builder, file helpers, the scripted HTTP server,
# the program runner): one library that the tests, the benchmarks and the corpus builder link,
# so each fixture is compiled once per build.
file(GLOB MH_FIXTURE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/*.cpp)
if(MH_FUZZ)
  # The fuzz targets run the code in their own process: the scripted HTTP server (Asio and
  # Beast, the costliest fixture to compile under the fuzzer's instrumentation) and the program
  # runner serve the tests alone. Take one out of this filter when a target needs it.
  list(FILTER MH_FIXTURE_SOURCES EXCLUDE REGEX "/(http_server|run_program)\\.cpp$")
endif()
add_library(mh_fixtures STATIC ${MH_FIXTURE_SOURCES})
target_link_libraries(mh_fixtures PUBLIC mh_core)
target_include_directories(mh_fixtures PUBLIC ${CMAKE_SOURCE_DIR}/tests)

if(NOT WIN32)
  # The fixture seeds of read_font_fuzz (fuzz/corpus/read_font_fuzz/) come from the same
  # builder the tests use. Write them again after changing the builder:
  #   cmake --build --preset native --target fuzz_corpus
  add_executable(read_font_corpus EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/fuzz/read_font_corpus.cpp)
  target_link_libraries(read_font_corpus PRIVATE mh_fixtures)
  add_custom_target(fuzz_corpus
      COMMAND read_font_corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus/read_font_fuzz
      COMMENT "Writing the fixture seeds of read_font_fuzz"
      VERBATIM)
endif()
