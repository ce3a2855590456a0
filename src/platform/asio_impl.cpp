// The compiled part of Boost.Asio and Boost.Beast, built once here for the whole program, its
// tests, benchmarks and fuzz targets. Every file of a build is compiled with
// BOOST_ASIO_SEPARATE_COMPILATION and BOOST_BEAST_SEPARATE_COMPILATION (cmake/dependencies.cmake),
// so the libraries' headers declare these functions instead of defining them inline in each of
// the dozen files that include them, which the compiler would otherwise build again in each.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
