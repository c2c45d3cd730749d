# Run by `cmake --install`: the folders an install makes, written down in install_folders.txt
# beside its list of files (install_manifest.txt), deepest first, so that an uninstall removes
# the folders it made and only those (never a /usr/local/bin that was there before).
# LIGHTCYCLE_INSTALL_FOLDERS names every folder the install writes into, relative to the prefix
# or absolute; LIGHTCYCLE_FOLDERS_RECORD the list's file.

# Before anything is installed: each folder not there yet, and each of its parents not there.
function(lightcycle_note_missing_folders)
  set(missing)
  foreach(folder ${LIGHTCYCLE_INSTALL_FOLDERS})
    if(NOT IS_ABSOLUTE "${folder}")
      set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
    endif()
    cmake_path(SET folder NORMALIZE "$ENV{DESTDIR}${folder}")
    string(REGEX REPLACE "(.)/+$" "\\1" folder "${folder}")
    while(NOT EXISTS "${folder}")
      list(APPEND missing "${folder}")
      get_filename_component(parent "${folder}" DIRECTORY)
      if(parent STREQUAL folder OR parent STREQUAL "")
        break()
      endif()
      set(folder "${parent}")
    endwhile()
  endforeach()
  set_property(GLOBAL PROPERTY LIGHTCYCLE_MADE_FOLDERS "${missing}")
endfunction()

# Once all is installed: those folders, with the ones an earlier install made that are still
# there (installing again over an install makes none, yet they are still ours to remove). The
# folders made are opened to everyone, as the files are: mkdir applies the umask of the one
# installing (a root's 077 would hide the game from its players, and change the package).
function(lightcycle_record_made_folders)
  get_property(made GLOBAL PROPERTY LIGHTCYCLE_MADE_FOLDERS)
  foreach(folder ${made})
    if(IS_DIRECTORY "${folder}")
      file(CHMOD "${folder}" DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
    endif()
  endforeach()
  if(EXISTS "${LIGHTCYCLE_FOLDERS_RECORD}")
    file(STRINGS "${LIGHTCYCLE_FOLDERS_RECORD}" earlier)
    list(APPEND made ${earlier})
  endif()
  set(record)
  foreach(folder ${made})
    if(IS_DIRECTORY "${folder}")
      list(APPEND record "${folder}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES record)
  # A folder sorts after its parent: in reverse, each comes before the folder holding it.
  list(SORT record ORDER DESCENDING)
  list(JOIN record "\n" text)
  if(record)
    string(APPEND text "\n")
  endif()
  file(WRITE "${LIGHTCYCLE_FOLDERS_RECORD}" "${text}")
endfunction()
