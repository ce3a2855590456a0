# Third-party libraries, all from Debian's packages. mh_deps carries them to every target.
#
# The mingw build must not see the whole /usr/include (glibc headers would shadow the Windows
# ones), so the header-only libraries are reached through a folder of links made here.
add_library(mh_deps INTERFACE)
find_package(Threads REQUIRED)
target_link_libraries(mh_deps INTERFACE Threads::Threads)

set(MH_HEADER_LINKS ${CMAKE_BINARY_DIR}/header-links)
file(MAKE_DIRECTORY ${MH_HEADER_LINKS})
foreach(lib boost nlohmann)
  if(NOT EXISTS /usr/include/${lib})
    message(FATAL_ERROR "/usr/include/${lib} is missing: run scripts/deps.sh")
  endif()
  file(CREATE_LINK /usr/include/${lib} ${MH_HEADER_LINKS}/${lib} SYMBOLIC)
endforeach()
target_include_directories(mh_deps SYSTEM INTERFACE ${MH_HEADER_LINKS})
# Asio's and Beast's own functions are compiled once, in src/platform/asio_impl.cpp, rather than
# inline in every file that includes them; each file of every build must see the same setting.
target_compile_definitions(mh_deps INTERFACE BOOST_ASIO_SEPARATE_COMPILATION
    BOOST_BEAST_SEPARATE_COMPILATION)

if(WIN32)
  target_link_libraries(mh_deps INTERFACE ws2_32 mswsock bcrypt winhttp advapi32 shell32 ole32
      user32 normaliz)
  # One self-contained exe: no libstdc++/libgcc/winpthread DLL beside it.
  target_link_options(mh_deps INTERFACE -static -static-libgcc -static-libstdc++)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ICU REQUIRED icu-uc)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  find_package(CURL REQUIRED)
  # libcurl's and ICU's headers only: http_client_posix.cpp loads libcurl when a request is made,
  # text_posix.cpp loads ICU when a text that is not ASCII is first decoded or folded.
  target_include_directories(mh_deps INTERFACE ${CURL_INCLUDE_DIRS} ${ICU_INCLUDE_DIRS})
  target_link_libraries(mh_deps INTERFACE PkgConfig::FONTCONFIG
      ${CMAKE_DL_LIBS})
endif()
