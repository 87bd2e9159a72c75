# Makes the release artifacts three times and requires the same bytes of
# each, SHA256SUMS included:
# - from a clone in a folder whose name holds blanks, on the machine's
#   temporary folder, under umask 022 in UTC, with the whole package
#   workflow (the build, its tests, the artifacts and theirs);
# - from a second clone on a tmpfs, deeper, built later under umask 002 in
#   a time zone fourteen hours ahead, and, when this runs as root, by
#   another user;
# - from the first's source tarball, extracted with tar into a folder whose
#   name holds blanks, inside the first clone but no checkout of its own,
#   .ci/run's run bit taken away as an extraction that keeps no modes
#   would, with the whole package workflow again, under umask 077 in a
#   time zone 5:45 ahead: no git there, MANIFEST gives the files, their
#   modes and the release's time.
# Made again there with SOURCE_DATE_EPOCH a day earlier, every artifact must
# change and carry that time. Then, in the first clone, the ABI baseline
# refreshed as docs/packaging.md says must be the committed one. Run as
#   cmake -DSOURCE_DIR=<a git checkout> [-DWORK_DIR=<dir>] -P reproducible.cmake
# The clones are of the checkout's HEAD.
cmake_minimum_required(VERSION 3.21)
# Folders of their own for each checkout, so that two checkouts on one
# machine may run this at once.
string(MD5 checkout "${SOURCE_DIR}")
string(SUBSTRING "${checkout}" 0 8 checkout)
if(NOT WORK_DIR)
  set(WORK_DIR "/tmp/olk-reproducible-${checkout}")
endif()
set(second_root "/dev/shm/olk-reproducible-${checkout}")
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
set(first "${WORK_DIR}/first clone with blanks/OlkDefinition")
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

# Runs the shell commands steps in folder dir after how, a shell prefix
# (umask, time zone); the arguments after it are an optional command
# prefix that runs them as another user.
function(olk_make dir how steps)
  message(STATUS "in ${dir}, ${how}: ${steps}")
  execute_process(COMMAND ${ARGN} sh -c "${how} && cd '${dir}' && ${steps}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "in ${dir}: ${steps} fails (${rc}):\n${out}")
  endif()
  set(olk_out "${out}" PARENT_SCOPE)
  string(REGEX MATCHALL "[0-9]+% tests passed[^\n]*" passed "${out}")
  if(passed)
    string(REPLACE ";" "; " passed "${passed}")
    message(STATUS "  ${passed}")
  endif()
endfunction()
set(workflow "cmake --workflow --preset package")
set(packages_only "cmake --preset package -DBUILD_TESTING=OFF >/dev/null && cmake --build --preset package >/dev/null && cmake --build --preset packages")

# The Debian packages are installed into this machine by the package leg
# itself, not once more here.
unset(ENV{OLK_DEFINITION_SYSTEM_INSTALL})
unset(ENV{SOURCE_DATE_EPOCH})
olk_make("${first}" "umask 022 && export TZ=UTC" "${workflow}")
execute_process(COMMAND sleep 2)
if(other_user)
  olk_make("${second}" "umask 002 && export TZ=Pacific/Kiritimati HOME='${second_root}/home'" "${packages_only}"
    ${other_user})
  message(STATUS "the second clone was built by user 65534")
else()
  olk_make("${second}" "umask 002 && export TZ=Pacific/Kiritimati" "${packages_only}")
endif()

# The sources of the first's source tarball, as a maintainer takes them.
file(GLOB tarball "${first}/build/package/packages/OlkDefinition-*-source.tar.gz")
get_filename_component(tarball_name "${tarball}" NAME)
string(REGEX REPLACE "\\.tar\\.gz$" "" sources_name "${tarball_name}")
set(extracted "${first}/build/from the source tarball")
file(MAKE_DIRECTORY "${extracted}")
olk_run(tar -xzf "${tarball}" -C "${extracted}")
set(sources "${extracted}/${sources_name}")
if(EXISTS "${sources}/.git" OR NOT EXISTS "${sources}/MANIFEST")
  message(FATAL_ERROR "${tarball} holds a .git or no MANIFEST")
endif()
olk_run(chmod a-x "${sources}/.ci/run")
olk_make("${sources}" "umask 077 && export TZ=Asia/Kathmandu" "${workflow}")
if(NOT olk_out MATCHES "the sources: those [^\n]*/MANIFEST names")
  message(FATAL_ERROR "the sources of the source tarball were not taken from their MANIFEST:\n${olk_out}")
endif()

set(builds "${first}" "${second}" "${sources}")
set(labels "the first clone" "the second clone" "the first's source tarball")
file(READ "${first}/build/package/packages/SHA256SUMS" sums_first)
set(differ "")
foreach(index RANGE 2)
  list(GET builds ${index} dir)
  list(GET labels ${index} label)
  file(READ "${dir}/build/package/packages/SHA256SUMS" sums)
  message(STATUS "${label}, ${dir}:\n${sums}")
  if(NOT sums STREQUAL sums_first)
    string(APPEND differ " ${label}")
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "other artifacts than the first clone's from:${differ}")
endif()
string(REGEX MATCHALL "\n" lines "\n${sums_first}")
list(LENGTH lines count)
math(EXPR count "${count} - 1")
message(STATUS "the ${count} artifacts and SHA256SUMS are the same, byte for byte, from both clones "
  "and from the source tarball")

# SOURCE_DATE_EPOCH, where it is set, is the release's time, over the one
# MANIFEST records: made again a day earlier (a time to come would leave
# files newer than the builds that read them), every artifact changes, and
# the artifact tests find that time in them.
file(STRINGS "${sources}/MANIFEST" recorded REGEX "^SOURCE_DATE_EPOCH [0-9]+$")
string(REGEX REPLACE "^SOURCE_DATE_EPOCH " "" recorded "${recorded}")
math(EXPR earlier "${recorded} - 86400")
olk_make("${sources}" "export SOURCE_DATE_EPOCH=${earlier}"
  "cmake --build --preset packages && ctest --preset package-artifacts")
if(NOT olk_out MATCHES "the release's time: [^\n]*\\(SOURCE_DATE_EPOCH=${earlier}\\)")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH=${earlier} is not the release's time:\n${olk_out}")
endif()
file(STRINGS "${sources}/build/package/packages/SHA256SUMS" sums_earlier)
string(REGEX MATCHALL "[^\n]+" sums_before "${sums_first}")
foreach(line IN LISTS sums_earlier)
  if(line IN_LIST sums_before)
    message(FATAL_ERROR "SOURCE_DATE_EPOCH a day earlier leaves an artifact as it was: ${line}")
  endif()
endforeach()
string(REPLACE ";" "\n" sums_earlier "${sums_earlier}")
message(STATUS "with SOURCE_DATE_EPOCH=${earlier}, a day before MANIFEST's time, every artifact changes:\n"
  "${sums_earlier}")

# The ABI baseline, refreshed in another folder, is the committed one.
find_program(ABIDW abidw)
if(ABIDW)
  olk_make("${first}" "umask 022" "cmake --preset gcc >/dev/null && cmake --build --preset gcc --target abi_baseline")
  olk_run(git -C "${first}" status --porcelain -- tests/abi)
  if(NOT olk_out STREQUAL "")
    execute_process(COMMAND git -C "${first}" diff --stat -- tests/abi OUTPUT_VARIABLE diff)
    message(FATAL_ERROR "the refreshed ABI baseline differs from the committed one:\n${diff}")
  endif()
  message(STATUS "the ABI baseline refreshed in ${first} is the committed one")
else()
  message(STATUS "abidw not found: the ABI baseline is not refreshed")
endif()
file(REMOVE_RECURSE "${WORK_DIR}" "${second_root}")
