# Benchmarks (Google Benchmark): one binary, run by scripts/bench.sh. Never part of the tests.
find_package(benchmark REQUIRED)
file(GLOB MH_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
file(GLOB MH_FIXTURE_SOURCES_B CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/*.cpp)
if(MH_BENCH_SOURCES)
  add_executable(mh_bench ${MH_BENCH_SOURCES} ${MH_FIXTURE_SOURCES_B})
  target_include_directories(mh_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(mh_bench PRIVATE mh_core benchmark::benchmark_main)
endif()
