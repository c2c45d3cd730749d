# The version people, the package, the metainfo and the network handshake see, and the time the
# package's files carry.
#
# A build of the commit that the release's tag (v1.0) names is that release: "1.0". Any other
# commit comes after it, and says so with its day and its hash, as Debian names snapshots:
# "1.0+git20270105.c4c1245". Sources without their git history (a `git archive` tarball) read
# the same from cmake/source_commit.txt, which git archive fills in; sources with neither are the
# release only while CHANGELOG.md's newest section is that release, else "1.0+unreleased".
# -DLIGHTCYCLE_VERSION=... overrides it all, for a distribution's own naming.
#
# The time is SOURCE_DATE_EPOCH when the builder sets it, else the commit's, as Debian's
# reproducible builds take it: two builds of one commit give the same bytes.

set(LIGHTCYCLE_VERSION "" CACHE STRING "The version to build in place of the one read from git")

# Formats a time in seconds since 1970 (UTC); string(TIMESTAMP) reads SOURCE_DATE_EPOCH as "now".
function(lightcycle_format_time out seconds format)
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${seconds}")
  string(TIMESTAMP text "${format}" UTC)
  if(saved STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  else()
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(_lightcycle_commit_time "")
set(_lightcycle_commit_hash "")
set(_lightcycle_tags "")
# The sources' own history only: a tarball unpacked inside another checkout is no commit of ours.
find_package(Git QUIET)
if(GIT_EXECUTABLE)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} RESULT_VARIABLE _lightcycle_status
    OUTPUT_VARIABLE _lightcycle_top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(REAL_PATH "${CMAKE_CURRENT_SOURCE_DIR}" _lightcycle_source)
  if(_lightcycle_status EQUAL 0 AND EXISTS "${_lightcycle_top}")
    file(REAL_PATH "${_lightcycle_top}" _lightcycle_top)
  endif()
  if(_lightcycle_status EQUAL 0 AND _lightcycle_top STREQUAL _lightcycle_source)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 "--format=%ct %H"
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE _lightcycle_commit
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} tag --points-at HEAD
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE _lightcycle_tags
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE "\n" ";" _lightcycle_tags "${_lightcycle_tags}")
    # A new commit or tag configures again, so that the version never names an older commit.
    foreach(_lightcycle_ref HEAD packed-refs refs/tags)
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path ${_lightcycle_ref}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE _lightcycle_path
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      list(APPEND _lightcycle_watched ${_lightcycle_path})
    endforeach()
    execute_process(COMMAND ${GIT_EXECUTABLE} symbolic-ref -q HEAD
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE _lightcycle_branch
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_lightcycle_branch)
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path ${_lightcycle_branch}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE _lightcycle_path
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      list(APPEND _lightcycle_watched ${_lightcycle_path})
    endif()
    foreach(_lightcycle_path ${_lightcycle_watched})
      if(NOT IS_ABSOLUTE "${_lightcycle_path}")
        set(_lightcycle_path "${CMAKE_CURRENT_SOURCE_DIR}/${_lightcycle_path}")
      endif()
      if(EXISTS "${_lightcycle_path}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_lightcycle_path}")
      endif()
    endforeach()
  endif()
endif()
if(NOT _lightcycle_commit)
  # "$Format:...$" until git archive puts the commit's time, hash and names there.
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/cmake/source_commit.txt _lightcycle_commit LIMIT 4096)
  if(_lightcycle_commit MATCHES "^[0-9]+ [0-9a-f]+ ?([^\n]*)")
    string(REGEX MATCHALL "tag: [^,]+" _lightcycle_tags "${CMAKE_MATCH_1}")
    list(TRANSFORM _lightcycle_tags REPLACE "^tag: " "")
  endif()
endif()
if(_lightcycle_commit MATCHES "^([0-9]+) ([0-9a-f]+)")
  set(_lightcycle_commit_time ${CMAKE_MATCH_1})
  string(SUBSTRING ${CMAKE_MATCH_2} 0 7 _lightcycle_commit_hash)
endif()

if(LIGHTCYCLE_VERSION)
  set(LIGHTCYCLE_VERSION_TEXT "${LIGHTCYCLE_VERSION}")
elseif(_lightcycle_commit_hash)
  if("v${PROJECT_VERSION}" IN_LIST _lightcycle_tags)
    set(LIGHTCYCLE_VERSION_TEXT "${PROJECT_VERSION}")
  else()
    lightcycle_format_time(_lightcycle_day ${_lightcycle_commit_time} "%Y%m%d")
    set(LIGHTCYCLE_VERSION_TEXT "${PROJECT_VERSION}+git${_lightcycle_day}.${_lightcycle_commit_hash}")
  endif()
else()
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md _lightcycle_newest REGEX "^## " LIMIT_COUNT 1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md)
  if(_lightcycle_newest MATCHES "^## ${PROJECT_VERSION}( |$)")
    set(LIGHTCYCLE_VERSION_TEXT "${PROJECT_VERSION}")
  else()
    set(LIGHTCYCLE_VERSION_TEXT "${PROJECT_VERSION}+unreleased")
  endif()
endif()
# The handshake carries the version in 31 bytes, and Debian allows these characters only.
string(LENGTH "${LIGHTCYCLE_VERSION_TEXT}" _lightcycle_length)
if(NOT LIGHTCYCLE_VERSION_TEXT MATCHES "^[0-9][A-Za-z0-9.+~]*$" OR _lightcycle_length GREATER 31)
  message(FATAL_ERROR "version \"${LIGHTCYCLE_VERSION_TEXT}\": at most 31 letters, digits and "
    ". + ~, beginning with a digit")
endif()
if(LIGHTCYCLE_VERSION_TEXT STREQUAL PROJECT_VERSION)
  set(LIGHTCYCLE_IS_RELEASE ON)
else()
  set(LIGHTCYCLE_IS_RELEASE OFF)
endif()

if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(LIGHTCYCLE_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
elseif(_lightcycle_commit_time)
  set(LIGHTCYCLE_SOURCE_DATE_EPOCH ${_lightcycle_commit_time})
else()
  file(TIMESTAMP ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md LIGHTCYCLE_SOURCE_DATE_EPOCH "%s" UTC)
endif()
# As a Debian changelog and AppStream write the day.
lightcycle_format_time(LIGHTCYCLE_SOURCE_DATE ${LIGHTCYCLE_SOURCE_DATE_EPOCH}
  "%a, %d %b %Y %H:%M:%S +0000")
lightcycle_format_time(LIGHTCYCLE_SOURCE_DAY ${LIGHTCYCLE_SOURCE_DATE_EPOCH} "%Y-%m-%d")
message(STATUS "lightcycle ${LIGHTCYCLE_VERSION_TEXT}, files dated ${LIGHTCYCLE_SOURCE_DATE}")
