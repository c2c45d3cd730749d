# The Debian package that `make deb` builds with CPack, from a build folder of its own configured
# with -DLIGHTCYCLE_DEBIAN_PACKAGE=ON, the prefix /usr and the binaries in games/ (see the
# Makefile, which also hands over Debian's hardening flags).
option(LIGHTCYCLE_DEBIAN_PACKAGE "Install the documents a Debian package carries" OFF)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lightcycle)
set(CPACK_PACKAGE_VENDOR "the lightcycle authors")
# The game's version, as --version says it (cmake/version.cmake): a build between releases is
# named by its commit, so that no two builds of different sources share a package version.
set(CPACK_PACKAGE_VERSION ${LIGHTCYCLE_VERSION_TEXT})
# A package revision of our own: the version is the game's, the "-1" this packaging of it.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(LIGHTCYCLE_DEB_VERSION ${LIGHTCYCLE_VERSION_TEXT}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Every date in the package (its files, its archives' members, their gzip headers) is the
# sources' date, not the build's: cpack reads SOURCE_DATE_EPOCH when it packs, and this file,
# read by cpack, sets it unless the one packing has.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/lightcycle-cpack.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [[
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} @LIGHTCYCLE_SOURCE_DATE_EPOCH@)
endif()
]] @ONLY)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The lightcycle authors <lightcycle@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/lightcycle/lightcycle)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-player split-screen 3D light-cycle duel")
# The long description below the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Each player rides a light cycle that races forward without pause over a
grid, may only turn a quarter turn left or right, and leaves a wall of
light behind it. Drive into any wall, your own, your opponent's or the
arena's edge, and your opponent scores a point; the first to 3, 5 or 10
points wins the match. The upper half of the window is player 1's view
(steered with the mouse), the lower half player 2's (a game pad or the
keyboard).
.
A computer opponent at three skills lets one person play alone, and two
machines can play one match over the network, sealed with a join code.
Games can be recorded and replayed bit for bit with lightcycle-replay.")
# Dependencies as the binaries need them, read by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The desktop entry is written at install time from the prefix: the staging folder must be a
# DESTDIR under the real prefix, not a prefix of its own, or its path would end up in the entry.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package_staging.cmake)

if(LIGHTCYCLE_DEBIAN_PACKAGE)
  set(CMAKE_STRIP ${CMAKE_CURRENT_SOURCE_DIR}/packaging/strip_like_debian.sh)
  # What Debian asks of every package's documents: the copyright in the machine-readable format,
  # and both changelogs compressed without a time stamp.
  set(LIGHTCYCLE_DEB_DOCS ${CMAKE_BINARY_DIR}/deb-docs)
  configure_file(packaging/changelog.Debian.in ${LIGHTCYCLE_DEB_DOCS}/changelog.Debian @ONLY)
  add_custom_command(
    OUTPUT ${LIGHTCYCLE_DEB_DOCS}/changelog.Debian.gz ${LIGHTCYCLE_DEB_DOCS}/changelog.gz
    COMMAND gzip -9nkf ${LIGHTCYCLE_DEB_DOCS}/changelog.Debian
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md
      ${LIGHTCYCLE_DEB_DOCS}/changelog
    COMMAND gzip -9nf ${LIGHTCYCLE_DEB_DOCS}/changelog
    DEPENDS ${LIGHTCYCLE_DEB_DOCS}/changelog.Debian ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md
    VERBATIM)
  add_custom_target(lightcycle-deb-docs ALL
    DEPENDS ${LIGHTCYCLE_DEB_DOCS}/changelog.Debian.gz ${LIGHTCYCLE_DEB_DOCS}/changelog.gz)
  install(FILES packaging/copyright ${LIGHTCYCLE_DEB_DOCS}/changelog.Debian.gz
    ${LIGHTCYCLE_DEB_DOCS}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Only what a distribution's own packaging would mend, each with its reason.
  install(FILES packaging/lightcycle.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME lightcycle)
  list(APPEND LIGHTCYCLE_INSTALL_FOLDERS ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
endif()

include(CPack)
