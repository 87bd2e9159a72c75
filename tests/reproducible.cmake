# Makes the release artifacts twice, from two clones of the sources, and
# requires the same bytes of each: the first clone on the machine's
# temporary folder, built under umask 022 in UTC; the second on a tmpfs,
# deeper, built later under umask 002 in a time zone fourteen hours ahead,
# and, when this runs as root, by another user. Run as
#   cmake -DSOURCE_DIR=<a git checkout> [-DWORK_DIR=<dir>] -P reproducible.cmake
# The clones are of the checkout's HEAD.
cmake_minimum_required(VERSION 3.21)
if(NOT WORK_DIR)
  set(WORK_DIR "/tmp/olk-reproducible")
endif()
set(second_root "/dev/shm/olk-reproducible")
if(NOT IS_DIRECTORY /dev/shm)
  set(second_root "${WORK_DIR}/second")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/OlkRun.cmake")

execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(SETPRIV setpriv)
set(other_user "")
if(uid STREQUAL "0" AND SETPRIV)
  set(other_user ${SETPRIV} --reuid=65534 --regid=65534 --clear-groups)
endif()

file(REMOVE_RECURSE "${WORK_DIR}" "${second_root}")
set(first "${WORK_DIR}/first/OlkDefinition")
set(second "${second_root}/a/much/deeper/folder/olk-definition")
foreach(clone IN ITEMS "${first}" "${second}")
  get_filename_component(parent "${clone}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  olk_run(git clone -q --no-hardlinks "${SOURCE_DIR}" "${clone}")
endforeach()
if(other_user)
  file(MAKE_DIRECTORY "${second_root}/home")
  olk_run(chown -R 65534:65534 "${second_root}")
endif()

# Makes the artifacts of one clone: how is a shell prefix (umask, time
# zone), run is an optional command prefix that runs it as another user.
function(olk_make clone how)
  set(steps "cmake --preset package -DBUILD_TESTING=OFF >/dev/null && cmake --build --preset package >/dev/null && cmake --build --preset packages")
  message(STATUS "making the artifacts in ${clone}: ${how}")
  execute_process(COMMAND ${ARGN} sh -c "${how} && cd '${clone}' && ${steps}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "making the artifacts in ${clone} fails (${rc}):\n${out}")
  endif()
endfunction()

unset(ENV{SOURCE_DATE_EPOCH})
olk_make("${first}" "umask 022 && export TZ=UTC")
execute_process(COMMAND sleep 2)
if(other_user)
  olk_make("${second}" "umask 002 && export TZ=Pacific/Kiritimati HOME='${second_root}/home'" ${other_user})
  message(STATUS "the second clone was built by user 65534")
else()
  olk_make("${second}" "umask 002 && export TZ=Pacific/Kiritimati")
endif()

file(READ "${first}/build/package/packages/SHA256SUMS" sums_first)
file(READ "${second}/build/package/packages/SHA256SUMS" sums_second)
message(STATUS "first clone, ${first}:\n${sums_first}")
message(STATUS "second clone, ${second}:\n${sums_second}")
if(NOT sums_first STREQUAL sums_second)
  message(FATAL_ERROR "the two clones give other artifacts")
endif()
string(REGEX MATCHALL "\n" lines "\n${sums_first}")
list(LENGTH lines count)
math(EXPR count "${count} - 1")
message(STATUS "the ${count} artifacts are the same, byte for byte")
file(REMOVE_RECURSE "${WORK_DIR}" "${second_root}")
