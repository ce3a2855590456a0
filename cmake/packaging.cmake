# The Linux package's parts and the install rules that put them in place. scripts/package.sh
# runs `cmake --install --component helper --prefix /usr` into a staging tree and packs that tree
# with dpkg-deb; `cmake --install build/native --component helper` installs the same files into
# /usr/local. The packaging sources are in src/desktop/packaging/.
include(GNUInstallDirs)
set(MH_PACKAGING ${CMAKE_SOURCE_DIR}/src/desktop/packaging)
set(MH_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${MH_PACKAGING_OUT})

# The manual page is written by a small tool from the same option table as --help, so the two
# say the same; it is kept uncompressed beside the .gz for the checks that read it.
add_executable(mh_man_page src/app/man_page_main.cpp)
target_link_libraries(mh_man_page PRIVATE mh_core)
add_custom_command(OUTPUT ${MH_PACKAGING_OUT}/morvanta-helper.1 ${MH_PACKAGING_OUT}/morvanta-helper.1.gz
    COMMAND mh_man_page ${MH_PACKAGING_OUT}/morvanta-helper.1
    COMMAND gzip -9 -n -k -f ${MH_PACKAGING_OUT}/morvanta-helper.1
    DEPENDS mh_man_page
    COMMENT "Writing the manual page morvanta-helper(1)"
    VERBATIM)
# Debian keeps a native package's changelog as changelog.gz, compressed without a name or time.
add_custom_command(OUTPUT ${MH_PACKAGING_OUT}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${MH_PACKAGING}/changelog ${MH_PACKAGING_OUT}/changelog
    COMMAND gzip -9 -n -f ${MH_PACKAGING_OUT}/changelog
    DEPENDS ${MH_PACKAGING}/changelog
    VERBATIM)
add_custom_target(packaging_files ALL
    DEPENDS ${MH_PACKAGING_OUT}/morvanta-helper.1.gz ${MH_PACKAGING_OUT}/changelog.gz)

# glibc checks the sizes it can see in string and memory calls of the optimised builds, as in
# Debian's own packages (lintian: hardening-no-fortify-functions); it needs the optimiser, so the
# Debug builds (the sanitizer one) go without.
target_compile_definitions(mh_options INTERFACE
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
# The program's relocations are resolved at start and its table of them made read-only, as
# Debian builds its own programs (lintian: hardening-no-bindnow).
target_link_options(morvanta_helper PRIVATE -Wl,-z,relro -Wl,-z,now)

install(TARGETS morvanta_helper RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT helper)
# The unit names the program by the prefix it is installed under, which `cmake --install
# --prefix` may change after the configure: it is written when the install runs.
install(CODE "
  set(MH_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${MH_PACKAGING}/morvanta-helper.service.in\"
      \"${MH_PACKAGING_OUT}/morvanta-helper.service\" @ONLY)
" COMPONENT helper)
install(FILES ${MH_PACKAGING_OUT}/morvanta-helper.service
    DESTINATION lib/systemd/user COMPONENT helper)
install(FILES ${MH_PACKAGING_OUT}/morvanta-helper.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT helper)
install(FILES ${MH_PACKAGING}/copyright ${MH_PACKAGING_OUT}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/morvanta-helper COMPONENT helper)
