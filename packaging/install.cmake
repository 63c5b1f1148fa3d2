# Installing KORVU (cmake --install, with --prefix and DESTDIR) and its Debian package (cpack).
# The programs find their data in share/korvu/ from their own folder bin/, so the two folder
# names are fixed here, not taken from GNUInstallDirs.

# Every program installed: each has its manual page man/NAME.1.scd and answers --help and
# --version. A new program is added here, with its page and its entry in completion/korvu.bash.
set(KORVU_PROGRAMS korvu korvu-run korvu-trace korvu-dap korvu-as korvu-mkhlp korvu-mkcfg addemo iodemo)
set(KORVU_DATA_INSTALL_DIR share/korvu)

install(TARGETS ${KORVU_PROGRAMS} RUNTIME DESTINATION bin)
install(FILES ${CMAKE_BINARY_DIR}/korvu.hlp ${CMAKE_BINARY_DIR}/KORVU.CFG DESTINATION ${KORVU_DATA_INSTALL_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${KORVU_DATA_INSTALL_DIR}/examples
        PATTERN build.sh PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                     WORLD_READ WORLD_EXECUTE)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/editors/ DESTINATION ${KORVU_DATA_INSTALL_DIR}/editors)
# The bundled board profiles (korvu(5)); the evb board finds BUFFALO at ../buffalo/.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/boards/ DESTINATION ${KORVU_DATA_INSTALL_DIR}/boards)
# BUFFALO, the EVB's monitor, from the shared programs beside the checkout, where it lives.
set(KORVU_BUFFALO_DIR ${KORVU_SHARED_DIR}/programs/buffalo)
if(EXISTS ${KORVU_BUFFALO_DIR}/buf34.s19)
  install(FILES ${KORVU_BUFFALO_DIR}/buf34.s19 ${KORVU_BUFFALO_DIR}/buf34.lst ${KORVU_BUFFALO_DIR}/buf34.s
                ${KORVU_BUFFALO_DIR}/README.md
          DESTINATION ${KORVU_DATA_INSTALL_DIR}/buffalo)
endif()

# Manual pages: one scdoc source each, the version put in, compressed as Debian wants them.
find_program(KORVU_SCDOC scdoc REQUIRED)
find_program(KORVU_GZIP gzip REQUIRED)
set(KORVU_MAN_PAGES)
foreach(page IN LISTS KORVU_PROGRAMS)
  list(APPEND KORVU_MAN_PAGES ${page}.1)
endforeach()
list(APPEND KORVU_MAN_PAGES korvu.5)
set(KORVU_MAN_OUTPUTS)
foreach(page IN LISTS KORVU_MAN_PAGES)
  set(src ${CMAKE_SOURCE_DIR}/man/${page}.scd)
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DSCDOC=${KORVU_SCDOC} -DGZIP=${KORVU_GZIP} -DVERSION=${KORVU_VERSION}
            -DIN=${src} -DOUT=${out} -P ${CMAKE_SOURCE_DIR}/packaging/man_page.cmake
    DEPENDS ${src} ${CMAKE_SOURCE_DIR}/packaging/man_page.cmake
    COMMENT "Making the manual page ${page}")
  list(APPEND KORVU_MAN_OUTPUTS ${out})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${out} DESTINATION share/man/man${section})
endforeach()
add_custom_target(korvu_man_pages ALL DEPENDS ${KORVU_MAN_OUTPUTS})

# Bash completion: one script, under every program's name, where bash-completion looks.
foreach(program IN LISTS KORVU_PROGRAMS)
  install(FILES ${CMAKE_SOURCE_DIR}/completion/korvu.bash DESTINATION share/bash-completion/completions
          RENAME ${program})
endforeach()

# The package's documents: copyright, the changelog (compressed), and why lintian's findings
# on korvu-run's static linking are as meant.
set(KORVU_DOC_DIR share/doc/korvu)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${KORVU_GZIP} -9n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_target(korvu_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${KORVU_DOC_DIR})
# A package whose version has no Debian revision is native: its changelog is changelog.gz.
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${KORVU_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides DESTINATION share/lintian/overrides RENAME korvu)

# The Debian package: cpack -G DEB in the build folder makes korvu_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvu)
set(CPACK_PACKAGE_VERSION ${KORVU_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "instruction simulator for the Motorola 68HC11 micro-controller")
set(CPACK_PACKAGE_DESCRIPTION "KORVU simulates the 68HC11 in a Linux terminal: it loads S-record programs
with their assembler listings, steps through the source lines, shows registers,
memory and the chip's peripherals (timer, serial port, A/D converter, EEPROM),
and has break and watch points and an interpretive assembler.

korvu-run runs a program without a screen for test suites and grading, with a
JSON report; korvu-trace prints one line per instruction; korvu-dap debugs
programs from an editor through the Debug Adapter Protocol; korvu-as assembles
sources in Motorola's freeware syntax. Example programs, the BUFFALO monitor
and a VS Code extension are included.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KORVU developers <korvu@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "binutils-m68hc1x")
# Folders the package owns are 0755, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

# The installed tree moved and run, the manual pages against --help, the completion; the
# package (slower: cpack and lintian) has a label of its own, and is made from the normal build
# only, since a sanitizer build is no build to ship.
set(KORVU_INSTALL_TESTS ${CMAKE_SOURCE_DIR}/tests/install)
# Every executable of the build is a program installed above or one of the build's own tools.
set(KORVU_BUILD_TOOLS korvu_fontgen screen_probe korvu_tests korvu_bench)
get_property(korvu_targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
set(korvu_uninstalled)
foreach(target IN LISTS korvu_targets)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" AND NOT target IN_LIST KORVU_PROGRAMS AND NOT target IN_LIST KORVU_BUILD_TOOLS)
    list(APPEND korvu_uninstalled ${target})
  endif()
endforeach()
list(JOIN korvu_uninstalled " " korvu_uninstalled)
add_test(NAME install.every_program COMMAND sh -c
         "[ -z \"$1\" ] || { echo \"built, not installed: $1 (KORVU_PROGRAMS, or KORVU_BUILD_TOOLS for a tool of the build, in packaging/install.cmake)\"; exit 1; }"
         _ "${korvu_uninstalled}")
add_test(NAME install.tree COMMAND sh ${KORVU_INSTALL_TESTS}/install_test.sh ${CMAKE_BINARY_DIR}
         ${CMAKE_COMMAND} ${KORVU_VERSION} ${KORVU_PROGRAMS})
add_test(NAME install.man_options COMMAND bash ${KORVU_INSTALL_TESTS}/man_options_test.sh ${CMAKE_BINARY_DIR}
         ${CMAKE_SOURCE_DIR} ${KORVU_PROGRAMS})
add_test(NAME install.completion COMMAND bash ${KORVU_INSTALL_TESTS}/completion_test.sh ${CMAKE_BINARY_DIR}
         ${CMAKE_SOURCE_DIR})
set_tests_properties(install.every_program install.tree install.man_options install.completion PROPERTIES LABELS install)
if(NOT KORVU_SANITIZE AND NOT KORVU_FUZZ)
  add_test(NAME install.package COMMAND sh ${KORVU_INSTALL_TESTS}/package_test.sh ${CMAKE_BINARY_DIR}
           ${CMAKE_CPACK_COMMAND} ${KORVU_VERSION} ${KORVU_PROGRAMS})
  set_tests_properties(install.package PROPERTIES LABELS "install;package")
endif()
