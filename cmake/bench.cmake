# Benchmarks (Google Benchmark): one binary, build/native/mh_bench, run by hand (its
# --benchmark_filter picks some). Never part of the tests.
find_package(benchmark REQUIRED)
file(GLOB MH_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
if(MH_BENCH_SOURCES)
  add_executable(mh_bench ${MH_BENCH_SOURCES})
  target_link_libraries(mh_bench PRIVATE mh_fixtures benchmark::benchmark)
endif()
