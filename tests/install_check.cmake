# The install rules stop before copying anything when the place they install
# to holds the module of another layout (cmake/OlkInstallCheck.cmake), also
# where the installed record is not under the prefix the install is given:
#   staged with DESTDIR, over a module of another layout staged there, with
#     an absolute CMAKE_INSTALL_INCLUDEDIR (the record is found under
#     DESTDIR, at that folder, not under the prefix);
#   the Runtime component alone, the library without the record, over a
#     full install of another layout (staged too, in a folder of its own);
#   staged as above with the include folder relative to the prefix, the
#     usual case (the record is found under DESTDIR and the prefix).
# The two layouts are the two configurations of one Ninja Multi-Config
# build: Release, and Debug with DEBUG_FLAG, the debug mode of the standard
# library. Run as
#   cmake -DSOURCE_DIR=<root> -DWORK_DIR=<dir> -DCXX=<compiler> -DCXX_FLAGS=<flags>
#         -DDEBUG_FLAG=<flag> -P install_check.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/OlkRun.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
set(build "${WORK_DIR}/module")
# Outside the prefix, and outside the source tree as an exported include
# folder must be; only ever written under a stage.
set(includedir "/opt/olk-definition/include")
olk_configure(-S "${SOURCE_DIR}" -B "${build}" -G "Ninja Multi-Config" -DCMAKE_CXX_COMPILER=${CXX}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_CXX_FLAGS_DEBUG=-g ${DEBUG_FLAG}" -DCMAKE_INSTALL_PREFIX=/usr
  -DCMAKE_INSTALL_LIBDIR=lib "-DCMAKE_INSTALL_INCLUDEDIR=${includedir}" -DBUILD_TESTING=OFF
  -DOLK_DEFINITION_EXAMPLES=OFF -DOLK_DEFINITION_BENCH=OFF)
foreach(config IN ITEMS Debug Release)
  olk_run("${CMAKE_COMMAND}" --build "${build}" --config ${config})
  file(STRINGS "${build}/layout/${config}/olk/definition/LayoutRecord.hpp" line
    REGEX "^#define OLK_DEFINITION_MODULE_LAYOUT ")
  string(REGEX REPLACE ".*\"([A-Za-z0-9_]+)\".*" "\\1" layout_${config} "${line}")
endforeach()
if(layout_Debug STREQUAL layout_Release)
  message(FATAL_ERROR "Debug with '${DEBUG_FLAG}' has Release's layout, ${layout_Release}")
endif()

# Installs config into the stage (DESTDIR); ARGN are further arguments.
function(olk_install stage config)
  olk_run("${CMAKE_COMMAND}" -E env "DESTDIR=${stage}" "${CMAKE_COMMAND}" --install "${build}" --config ${config}
    ${ARGN})
endfunction()

# Every file under dir with its SHA-256, one a line.
function(olk_tree_sums out dir)
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${dir}/*")
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    file(SHA256 "${file}" sum)
    string(APPEND sums "${sum} ${file}\n")
  endforeach()
  set(${out} "${sums}" PARENT_SCOPE)
endfunction()

# Installing Debug into the stage, which holds Release, must stop with the
# message that names both layouts and leave every file of the stage as it
# was; ARGN are further arguments.
function(olk_install_refused what stage)
  olk_tree_sums(before "${stage}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${stage}" "${CMAKE_COMMAND}" --install "${build}"
      --config Debug ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \t\n]+" " " text "${out}")  # CMake wraps the message
  if(rc EQUAL 0 OR NOT text MATCHES
     "OlkDefinition: /usr holds the module of another layout, ${layout_Release}, where this one is ${layout_Debug}\\.")
    message(FATAL_ERROR "${what} gives (${rc}):\n${out}")
  endif()
  olk_tree_sums(after "${stage}")
  if(NOT after STREQUAL before)
    message(FATAL_ERROR "${what} stops, but changes the stage:\nbefore:\n${before}after:\n${after}")
  endif()
  string(REGEX MATCH "OlkDefinition: .* where this one is [A-Za-z0-9_]+" line "${text}")
  message(STATUS "${what} stops, the stage untouched: ${line}")
endfunction()

# Staged, with the absolute include folder: Release's record goes to that
# folder under the stage; Release again installs over it.
set(stage "${WORK_DIR}/stage-destdir")
olk_install("${stage}" Release)
file(GLOB library "${stage}/usr/lib/libOlkDefinition.so.*.*")
if(NOT EXISTS "${stage}${includedir}/olk/definition/LayoutRecord.hpp" OR NOT library)
  message(FATAL_ERROR "the staged install holds no ${stage}${includedir}/olk/definition/LayoutRecord.hpp "
    "or no library in ${stage}/usr/lib")
endif()
olk_install("${stage}" Release)
olk_install_refused("Debug staged over Release with the include folder ${includedir}" "${stage}")

# The Runtime component alone, over a full install.
set(stage "${WORK_DIR}/stage-runtime")
olk_install("${stage}" Release)
olk_install_refused("Debug's Runtime component alone over Release" "${stage}" --component Runtime)

# Staged, with the include folder relative to the prefix, as usual: the
# record lies under the stage and the prefix. The build is configured anew
# for it, which changes the install rules alone.
olk_configure(-S "${SOURCE_DIR}" -B "${build}" -DCMAKE_INSTALL_INCLUDEDIR=include)
foreach(config IN ITEMS Debug Release)
  olk_run("${CMAKE_COMMAND}" --build "${build}" --config ${config})
endforeach()
set(stage "${WORK_DIR}/stage-destdir-relative")
olk_install("${stage}" Release)
if(NOT EXISTS "${stage}/usr/include/olk/definition/LayoutRecord.hpp")
  message(FATAL_ERROR "the staged install holds no ${stage}/usr/include/olk/definition/LayoutRecord.hpp")
endif()
olk_install("${stage}" Release)
olk_install_refused("Debug staged over Release with the include folder include" "${stage}")
