# Links with lld where the compiler can use it (the native and fuzz builds; Debian's mingw-w64 GCC
# takes its own ld whatever it is told, and its links are small). lld links a test binary with its
# line tables in well under half the time of ld.bfd, and the builds link some thirty of them.
# -DMH_LLD=OFF keeps the system's default linker.
option(MH_LLD "Link with lld when the compiler can" ON)
if(MH_LLD AND NOT WIN32)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld MH_HAVE_LLD)
  if(MH_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
