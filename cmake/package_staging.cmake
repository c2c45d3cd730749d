# Run by cpack once the package's files are staged (CPACK_PRE_BUILD_SCRIPTS): every folder in it
# opened to everyone, as an archive's package has them, whatever the umask of the one packing
# (mkdir applies it, and cpack makes some of the folders itself).
file(GLOB_RECURSE _lightcycle_folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(_lightcycle_folder ${_lightcycle_folders})
  if(IS_DIRECTORY "${_lightcycle_folder}" AND NOT IS_SYMLINK "${_lightcycle_folder}")
    file(CHMOD "${_lightcycle_folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
