# Installation: the game, the images and sounds it finds from its binary's folder (its window
# icon among them), a desktop entry that starts it in that folder, and its icon in the theme.

# Debian's games keep their programs in games/ and their data in share/games/ (the Debian
# package's layout); an install beside other programs, in bin/, keeps its data in share/.
if(CMAKE_INSTALL_BINDIR MATCHES "(^|/)games$")
  set(LIGHTCYCLE_INSTALL_DATA ${CMAKE_INSTALL_DATADIR}/games/lightcycle)
else()
  set(LIGHTCYCLE_INSTALL_DATA ${CMAKE_INSTALL_DATADIR}/lightcycle)
endif()
# The modes of the folders the install makes: open to everyone, as the files are. mkdir takes
# the umask off them, so cmake/install_folders.cmake sets them once the folders are made.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Every folder the install writes into, so that the folders it makes are known and an uninstall
# removes those (cmake/install_folders.cmake): an install() into a new folder adds it here. The
# list is complete only once all is configured, so the install reads it from a file then written.
set(LIGHTCYCLE_INSTALL_FOLDERS ${CMAKE_INSTALL_BINDIR} ${LIGHTCYCLE_INSTALL_DATA}
  ${CMAKE_INSTALL_DATADIR}/applications ${CMAKE_INSTALL_DATADIR}/metainfo
  ${CMAKE_INSTALL_MANDIR}/man6 ${CMAKE_INSTALL_DOCDIR})
set(LIGHTCYCLE_INSTALL_FOLDERS_FILE ${CMAKE_BINARY_DIR}/lightcycle-install-folders.cmake)
install(CODE "set(LIGHTCYCLE_FOLDERS_RECORD \"${CMAKE_BINARY_DIR}/install_folders.txt\")
include(\"${CMAKE_CURRENT_SOURCE_DIR}/cmake/install_folders.cmake\")
include(\"${LIGHTCYCLE_INSTALL_FOLDERS_FILE}\")
lightcycle_note_missing_folders()")
function(lightcycle_write_install_folders)
  file(CONFIGURE OUTPUT ${LIGHTCYCLE_INSTALL_FOLDERS_FILE}
    CONTENT "set(LIGHTCYCLE_INSTALL_FOLDERS \"${LIGHTCYCLE_INSTALL_FOLDERS}\")\n")
  install(CODE "lightcycle_record_made_folders()")
endfunction()
cmake_language(DEFER CALL lightcycle_write_install_folders)

# The generator's output is fixed, so it is made once in the build tree and installed from there.
set(LIGHTCYCLE_ASSET_FILES
  grid.bmp characters.bmp zero.bmp one.bmp two.bmp three.bmp four.bmp five.bmp six.bmp
  seven.bmp eight.bmp nine.bmp paused.bmp winner.bmp crash.bmp crash2.bmp
  turn2.WAV boom2.WAV bounce11.WAV cyc4.WAV inv1.WAV icon.bmp)
set(LIGHTCYCLE_ICON_SIDES 48 256)
set(LIGHTCYCLE_STAGED_ASSETS ${CMAKE_BINARY_DIR}/staged-assets)
list(TRANSFORM LIGHTCYCLE_ASSET_FILES PREPEND ${LIGHTCYCLE_STAGED_ASSETS}/
  OUTPUT_VARIABLE LIGHTCYCLE_STAGED_ASSET_PATHS)
set(LIGHTCYCLE_STAGED_ICON_PATHS)
foreach(side ${LIGHTCYCLE_ICON_SIDES})
  list(APPEND LIGHTCYCLE_STAGED_ICON_PATHS ${LIGHTCYCLE_STAGED_ASSETS}/lightcycle-${side}.png)
endforeach()
add_custom_command(
  OUTPUT ${LIGHTCYCLE_STAGED_ASSET_PATHS} ${LIGHTCYCLE_STAGED_ICON_PATHS}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${LIGHTCYCLE_STAGED_ASSETS}
  COMMAND lightcycle-assets ${LIGHTCYCLE_STAGED_ASSETS}
  DEPENDS lightcycle-assets
  COMMENT "Generating the game's images and sounds for installation")
add_custom_target(lightcycle-staged-assets ALL
  DEPENDS ${LIGHTCYCLE_STAGED_ASSET_PATHS} ${LIGHTCYCLE_STAGED_ICON_PATHS})

# The replay tool is installed too: a player replays and checks a recording for a bug report.
install(TARGETS lightcycle lightcycle-replay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LIGHTCYCLE_STAGED_ASSET_PATHS} DESTINATION ${LIGHTCYCLE_INSTALL_DATA})
# The desktop entry, the AppStream metainfo and the icons share one reverse-DNS id, as software
# centres match them by it; the command stays lightcycle.
set(LIGHTCYCLE_APP_ID io.github.lightcycle.Lightcycle)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lightcycle.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${LIGHTCYCLE_APP_ID}.svg)
list(APPEND LIGHTCYCLE_INSTALL_FOLDERS ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The same icon drawn by the generator, for desktops that do not draw SVG.
foreach(side ${LIGHTCYCLE_ICON_SIDES})
  install(FILES ${LIGHTCYCLE_STAGED_ASSETS}/lightcycle-${side}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps
    RENAME ${LIGHTCYCLE_APP_ID}.png)
  list(APPEND LIGHTCYCLE_INSTALL_FOLDERS ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps)
endforeach()

# The desktop entry names the installed binary and asset folder, which are only known once the
# prefix is (cmake --install --prefix may change it), so it is written at install time.
install(CODE "set(LIGHTCYCLE_DESKTOP_TEMPLATE \"${CMAKE_CURRENT_SOURCE_DIR}/packaging/lightcycle.desktop.in\")
set(LIGHTCYCLE_DESKTOP_STAGING \"${CMAKE_BINARY_DIR}/${LIGHTCYCLE_APP_ID}.desktop\")
set(LIGHTCYCLE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(LIGHTCYCLE_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
set(LIGHTCYCLE_DATA \"${LIGHTCYCLE_INSTALL_DATA}\")")
install(CODE [[
  # Relative install folders hang off the prefix; GNUInstallDirs may also give absolute ones.
  foreach(kind BINDIR DATADIR DATA)
    if(IS_ABSOLUTE "${LIGHTCYCLE_${kind}}")
      set(_lightcycle_${kind} "${LIGHTCYCLE_${kind}}")
    else()
      set(_lightcycle_${kind} "${CMAKE_INSTALL_PREFIX}/${LIGHTCYCLE_${kind}}")
    endif()
  endforeach()
  set(LIGHTCYCLE_EXEC "${_lightcycle_BINDIR}/lightcycle")
  set(LIGHTCYCLE_DATA "${_lightcycle_DATA}")
  configure_file("${LIGHTCYCLE_DESKTOP_TEMPLATE}" "${LIGHTCYCLE_DESKTOP_STAGING}" @ONLY)
  file(INSTALL DESTINATION "${_lightcycle_DATADIR}/applications" TYPE FILE
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    FILES "${LIGHTCYCLE_DESKTOP_STAGING}")
]])

# The manual pages, compressed as Debian's policy asks (-n: no name or time stamp, so that the
# same page gives the same bytes).
set(LIGHTCYCLE_MAN_PAGES lightcycle.6 lightcycle-replay.6)
set(LIGHTCYCLE_COMPRESSED_MAN_PAGES)
foreach(page ${LIGHTCYCLE_MAN_PAGES})
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${page}
      ${CMAKE_BINARY_DIR}/man/${page}
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/man/${page}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${page} VERBATIM)
  list(APPEND LIGHTCYCLE_COMPRESSED_MAN_PAGES ${compressed})
endforeach()
add_custom_target(lightcycle-man-pages ALL DEPENDS ${LIGHTCYCLE_COMPRESSED_MAN_PAGES})
install(FILES ${LIGHTCYCLE_COMPRESSED_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The metainfo names this build's version: a build between releases adds itself as the newest
# release, a development one, of the sources' day.
set(LIGHTCYCLE_METAINFO_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${LIGHTCYCLE_APP_ID}.metainfo.xml)
set(LIGHTCYCLE_METAINFO ${CMAKE_BINARY_DIR}/${LIGHTCYCLE_APP_ID}.metainfo.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LIGHTCYCLE_METAINFO_SOURCE})
file(READ ${LIGHTCYCLE_METAINFO_SOURCE} _lightcycle_metainfo)
if(NOT LIGHTCYCLE_IS_RELEASE)
  set(_lightcycle_releases "  <releases>\n")
  string(FIND "${_lightcycle_metainfo}" "${_lightcycle_releases}" _lightcycle_at)
  if(_lightcycle_at LESS 0)
    message(FATAL_ERROR "${LIGHTCYCLE_METAINFO_SOURCE} has no <releases> line")
  endif()
  set(_lightcycle_this "    <release version=\"${LIGHTCYCLE_VERSION_TEXT}\" \
date=\"${LIGHTCYCLE_SOURCE_DAY}\" type=\"development\"/>\n")
  string(REPLACE "${_lightcycle_releases}" "${_lightcycle_releases}${_lightcycle_this}"
    _lightcycle_metainfo "${_lightcycle_metainfo}")
endif()
file(CONFIGURE OUTPUT ${LIGHTCYCLE_METAINFO} CONTENT "${_lightcycle_metainfo}" @ONLY)
install(FILES ${LIGHTCYCLE_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The game's licence, and the licences of what it is built with, as its documentation. A Debian
# package has the licence in its copyright file, and Debian wants it in that one place only.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/THIRD_PARTY.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(NOT LIGHTCYCLE_DEBIAN_PACKAGE)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
