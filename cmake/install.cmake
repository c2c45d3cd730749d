# Installation: the game, the images and sounds it finds from its binary's folder (its window
# icon among them), a desktop entry that starts it in that folder, and its icon in the theme.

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
install(FILES ${LIGHTCYCLE_STAGED_ASSET_PATHS}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lightcycle)
# The desktop entry, the AppStream metainfo and the icons share one reverse-DNS id, as software
# centres match them by it; the command stays lightcycle.
set(LIGHTCYCLE_APP_ID io.github.lightcycle.Lightcycle)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lightcycle.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${LIGHTCYCLE_APP_ID}.svg)
# The same icon drawn by the generator, for desktops that do not draw SVG.
foreach(side ${LIGHTCYCLE_ICON_SIDES})
  install(FILES ${LIGHTCYCLE_STAGED_ASSETS}/lightcycle-${side}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps
    RENAME ${LIGHTCYCLE_APP_ID}.png)
endforeach()

# The desktop entry names the installed binary and asset folder, which are only known once the
# prefix is (cmake --install --prefix may change it), so it is written at install time.
install(CODE "set(LIGHTCYCLE_DESKTOP_TEMPLATE \"${CMAKE_CURRENT_SOURCE_DIR}/packaging/lightcycle.desktop.in\")
set(LIGHTCYCLE_DESKTOP_STAGING \"${CMAKE_BINARY_DIR}/${LIGHTCYCLE_APP_ID}.desktop\")
set(LIGHTCYCLE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(LIGHTCYCLE_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  # Relative install folders hang off the prefix; GNUInstallDirs may also give absolute ones.
  foreach(kind BINDIR DATADIR)
    if(IS_ABSOLUTE "${LIGHTCYCLE_${kind}}")
      set(_lightcycle_${kind} "${LIGHTCYCLE_${kind}}")
    else()
      set(_lightcycle_${kind} "${CMAKE_INSTALL_PREFIX}/${LIGHTCYCLE_${kind}}")
    endif()
  endforeach()
  set(LIGHTCYCLE_EXEC "${_lightcycle_BINDIR}/lightcycle")
  set(LIGHTCYCLE_DATA "${_lightcycle_DATADIR}/lightcycle")
  configure_file("${LIGHTCYCLE_DESKTOP_TEMPLATE}" "${LIGHTCYCLE_DESKTOP_STAGING}" @ONLY)
  file(INSTALL DESTINATION "${_lightcycle_DATADIR}/applications" TYPE FILE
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
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${LIGHTCYCLE_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The game's licence, and the licences of what it is built with, as its documentation. A Debian
# package has the licence in its copyright file, and Debian wants it in that one place only.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/THIRD_PARTY.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(NOT LIGHTCYCLE_DEBIAN_PACKAGE)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
