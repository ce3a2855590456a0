# A precompiled GoogleTest header for the test binaries: made once per build by mh_test_main and
# reused by each folder's binary, which all take their compile flags from mh_test_main (GCC falls
# back to the plain header, with a -Winvalid-pch warning, where a flag differs).
#
# It holds <gtest/gtest.h> alone, which every test file includes anyway, so a file sees nothing
# through it that it would not see without it. Wider headers were tried and left out: the
# standard headers change what a file's calls mean (<filesystem> brings std::quoted, which
# argument-dependent lookup then prefers to a file's own quoted() in tests/fixtures/), and a
# header with Boost.Asio and Beast is some 300 MB, whose reading costs a file that does not use
# them (about 0.8 s) more than parsing them saves the few that do.
#
# -DMH_PCH=OFF builds every file from its own includes alone.
option(MH_PCH "Precompile GoogleTest's header for the test binaries" ON)

# mh_precompile_tests(): the header, once mh_test_main exists.
function(mh_precompile_tests)
  if(MH_PCH)
    target_precompile_headers(mh_test_main PRIVATE <gtest/gtest.h>)
  endif()
endfunction()

# mh_precompile_test_binary(<target>): a test binary reuses mh_test_main's header.
function(mh_precompile_test_binary target)
  if(MH_PCH)
    target_precompile_headers(${target} REUSE_FROM mh_test_main)
  endif()
endfunction()
