# What cmake --install puts in place beside the programs (each program installs itself where it
# is built: an install after a build of one program installs that one), and the Debian package
# of all of it, made by cpack -G DEB in the build folder.

# Manual pages: each file of the glob, compressed as Debian has them (gzip -9n: no name, no time
# in the header), installed under the manual folder's SUBDIR. They are compressed when CMake
# configures, so that an install needs nothing built; an edit of a page configures again.
find_program(MOTTARIO_GZIP gzip REQUIRED)
function(mottario_manual_pages glob subdir)
  file(GLOB pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${glob})
  foreach(page IN LISTS pages)
    get_filename_component(name ${page} NAME)
    set(compressed ${PROJECT_BINARY_DIR}/man/${subdir}/${name}.gz)
    mottario_compress(${page} ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/${subdir})
  endforeach()
endfunction()

function(mottario_compress source compressed)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  get_filename_component(folder ${compressed} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${MOTTARIO_GZIP} -9nc ${source} OUTPUT_FILE ${compressed}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
endfunction()

# The English pages go to man1, the Italian ones to it/man1, where man looks for them under an
# Italian locale.
mottario_manual_pages(docs/*.1 man1)
mottario_manual_pages(docs/it/*.1 it/man1)

# The copyright and the history of the versions, where Debian looks for them; the newest entry of
# the history names the version of project().
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^mottario \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with '${newest}': give version "
                      "${PROJECT_VERSION} an entry of its own at its top")
endif()
mottario_compress(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME mottario)

# The Debian package: everything cmake --install installs, under /usr.
set(MOTTARIO_MAINTAINER "MOTTARIO developers <mottario@example.org>"
    CACHE STRING "The maintainer named in the Debian package")
set(CPACK_PACKAGE_NAME mottario)
set(CPACK_PACKAGE_VENDOR "MOTTARIO developers")
set(CPACK_PACKAGE_CONTACT ${MOTTARIO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one saying at random at each run, never the same twice")
set(CPACK_PACKAGE_DESCRIPTION [=[MOTTARIO prints one saying, chosen at random from a phrase file, in
colour at the cursor, and shows none of them again until every saying of
the file has been shown. Put it in a shell's start-up file and every new
terminal greets you with a proverb. It reads its own phrase files (plain
text in UTF-8 or code page 437, or packed), old DOS collections unchanged,
and the fortune cookie files of the fortunes packages; mottario-pack packs
and unpacks phrase files. A collection of Italian proverbs comes with it.]=])
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries a program needs, found by dpkg-shlibdeps: none for a static one.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# cpack builds nothing (as cmake --install builds nothing): it packages the build as it is. The
# files the build makes whose install rules are OPTIONAL, so that cmake --install leaves them out
# where they were not built, are listed here (under the prefix): a package without one of them is
# refused.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_MOTTARIO_BUILT_FILES
    ${CMAKE_INSTALL_BINDIR}/mottario ${CMAKE_INSTALL_BINDIR}/mottario-pack
    ${CMAKE_INSTALL_DATADIR}/bash-completion/completions/mottario
    ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions/_mottario
    ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d/mottario.fish)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/MottarioPackageCheck.cmake)
include(CPack)
