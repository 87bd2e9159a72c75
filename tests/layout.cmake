# Hosts and modules built with standard-library settings of their own: the
# header must refuse every mismatch at compile time with one message that
# names the setting, and accept every host whose layout is the module's.
# Run as
#   cmake -DMODE=host -DCXX=<compiler> -DFLAGS=<flags> -DINCLUDES=<dir|dir>
#         -DSOURCE=<host.cpp> -DWORK_DIR=<dir>
#         [-DEXPECT=<file> | -DMODULE=<module file>] -P layout.cmake
#     compiles the host; with EXPECT the compilation must fail with the
#     errors that file lists, else the host is linked with MODULE and run.
#   cmake -DMODE=module -DSOURCE_DIR=<root> -DCXX=<compiler> -DGENERATOR=<generator>
#         -DMODULE_FLAGS=<flags> [-DTARGET_OPTIONS=<options>] [-DPARENT_DEFINITIONS=<definitions>]
#         -DFLAGS=<host flags> -DSOURCE=<host.cpp> -DWORK_DIR=<dir> [-DEXPECT=<file>] -P layout.cmake
#     configures and builds a module of its own, in a parent project, with
#     MODULE_FLAGS for the whole build, PARENT_DEFINITIONS added by the parent
#     with add_compile_definitions() and TARGET_OPTIONS for the module target
#     alone; with TARGET_OPTIONS the module's build must fail with the errors
#     EXPECT lists, without them a host built with FLAGS against that module
#     must (or, without EXPECT, build and run).
#   cmake -DMODE=exports -DSOURCE_DIR=<root> -DCXX=<compiler> -DGENERATOR=<generator>
#         -DMODULE_FLAGS=<flags> -DSTD=<std::namespace> -DLAYOUT=<its layout's name>
#         -DNM=<nm> -DFILT=<c++filt> -DWORK_DIR=<dir> -P layout.cmake
#     builds a module of its own with MODULE_FLAGS (another inline namespace
#     of std, say) and checks its exports as the test exports does.
#   cmake -DMODE=swap -DSOURCE_DIR=<root> -DCXX=<compiler> -DGENERATOR=<generator>
#         -DMODULE_FLAGS=<flags> -DFLAGS=<host flags> -DINCLUDES=<dir|dir> -DMODULE=<module file>
#         -DLAYOUT=<its layout's name> -DSOURCE=<host.cpp> -DWORK_DIR=<dir> -P layout.cmake
#     links a host with MODULE and runs it, then runs it again with a module
#     of its own, built with MODULE_FLAGS, in MODULE's place: the dynamic
#     loader must refuse to start it, naming the version LAYOUT.
# EXPECT names a file of one error message a line, each in full: the
# compiler must print exactly those errors, in that order, each alone, and
# no warning or note. A first line "first:" asks only that the first error
# be the one on the next line; a line "condition:" lets clang print the
# failed condition before a static_assert's message, and g++ a note on a
# failed comparison (for a condition that only the compiler can evaluate,
# such as the size of a type). Flags are space-separated; include
# directories are separated by '|'.

# The diagnostics in a compiler's output, in order: each error's message
# alone where it has one of the forms gcc and clang give a message alone
# (gcc's "error: static assertion failed: <message>" and
# "error: #error "<message>"", clang's "error: static_assert failed
# "<message>"" and "error: "<message>""), else the whole error; each warning
# and note as "warning: <text>" and "note: <text>". With condition, clang's
# "static_assert failed due to requirement '...' "<message>"" gives the
# message and g++'s "the comparison reduces to" note nothing. Semicolons,
# which CMake's lists split at, are held as "<semicolon>".
function(olk_diagnostics out text condition)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(messages)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "(^|: )(fatal error|error|warning|note): (.*)$")
      continue()
    endif()
    set(kind "${CMAKE_MATCH_2}")
    set(message "${CMAKE_MATCH_3}")
    if(kind STREQUAL "note" OR kind STREQUAL "warning")
      if(condition AND message MATCHES "^the comparison reduces to ")
        continue()
      endif()
      set(message "${kind}: ${message}")
    elseif(message MATCHES "^static assertion failed: (.*)$")
      set(message "${CMAKE_MATCH_1}")
    elseif(message MATCHES "^(#error |static_assert failed )?\"([^\"]*)\"$")
      set(message "${CMAKE_MATCH_2}")
    elseif(condition AND message MATCHES "^static_assert failed due to requirement '.*' \"([^\"]*)\"$")
      set(message "${CMAKE_MATCH_1}")
    endif()
    list(APPEND messages "${message}")
  endforeach()
  set(${out} "${messages}" PARENT_SCOPE)
endfunction()

function(olk_messages_text out messages)
  string(REPLACE ";" "\n  " text "${messages}")
  string(REPLACE "<semicolon>" ";" text "${text}")
  set(${out} "  ${text}" PARENT_SCOPE)
endfunction()

function(olk_fail_expected what rc out)
  file(READ "${EXPECT}" expected)
  string(REPLACE ";" "<semicolon>" expected "${expected}")
  string(STRIP "${expected}" expected)
  string(REPLACE "\n" ";" expected "${expected}")
  set(first_only OFF)
  set(condition OFF)
  list(GET expected 0 head)
  while(head STREQUAL "first:" OR head STREQUAL "condition:")
    if(head STREQUAL "first:")
      set(first_only ON)
    else()
      set(condition ON)
    endif()
    list(REMOVE_AT expected 0)
    list(GET expected 0 head)
  endwhile()
  olk_messages_text(expected_text "${expected}")
  if(rc EQUAL 0)
    message(FATAL_ERROR "${what} succeeded; expected the errors:\n${expected_text}")
  endif()
  olk_diagnostics(actual "${out}" ${condition})
  if(first_only AND actual)
    list(GET actual 0 actual)
  endif()
  olk_messages_text(actual_text "${actual}")
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what} failed with other diagnostics than expected\nexpected:\n${expected_text}\n"
      "actual:\n${actual_text}\nthe output:\n${out}")
  endif()
  if(first_only)
    message(STATUS "refused as expected, the first error:\n${actual_text}")
  else()
    message(STATUS "refused as expected:\n${actual_text}")
  endif()
endfunction()

# Compiles SOURCE with FLAGS against the include directories in dirs; with
# EXPECT, expects that to fail, else links with MODULE and runs.
function(olk_host dirs)
  separate_arguments(flags UNIX_COMMAND "${FLAGS}")
  string(REPLACE "|" ";" dirs "${dirs}")
  set(includes)
  foreach(dir IN LISTS dirs)
    list(APPEND includes "-I${dir}")
  endforeach()
  if(EXPECT)
    execute_process(COMMAND ${CXX} ${flags} ${includes} -fsyntax-only "${SOURCE}"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    olk_fail_expected("compiling the host with ${FLAGS}" "${rc}" "${out}")
    return()
  endif()
  get_filename_component(module_dir "${MODULE}" DIRECTORY)
  set(host "${WORK_DIR}/host")
  execute_process(COMMAND ${CXX} ${flags} ${includes} "${SOURCE}" "${MODULE}" "-Wl,-rpath,${module_dir}" -o "${host}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "a host built with ${FLAGS} is refused:\n${out}")
  endif()
  execute_process(COMMAND "${host}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the host built with ${FLAGS} fails (${rc}):\n${out}")
  endif()
  message(STATUS "accepted and run: ${out}")
endfunction()

# Configures and builds the module with MODULE_FLAGS in a parent project
# under build; sets rc and out.
macro(olk_module_build build)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/layout" -B "${build}" -G "${GENERATOR}"
      -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${MODULE_FLAGS}" -DOLK_SOURCE_DIR=${SOURCE_DIR}
      "-DOLK_TARGET_OPTIONS=${TARGET_OPTIONS}" "-DOLK_PARENT_DEFINITIONS=${PARENT_DEFINITIONS}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring the module with '${MODULE_FLAGS}' fails:\n${out}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --target OlkDefinition
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
endmacro()

# Runs the host with the module's folder first on the loader's search path.
function(olk_run_with host module_dir out_rc out_text)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${module_dir}" "${host}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_rc} "${rc}" PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
if(MODE STREQUAL "host")
  olk_host("${INCLUDES}")
elseif(MODE STREQUAL "exports")
  set(build "${WORK_DIR}/module")
  olk_module_build("${build}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building the module with '${MODULE_FLAGS}' fails:\n${out}")
  endif()
  file(GLOB module "${build}/olk-definition/libOlkDefinition.so.*.*")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DFORMAT=elf -DTOOL=${NM} -DFILT=${FILT} "-DSTD=${STD}"
      -DLAYOUT=${LAYOUT} -DMODULE=${module} -P "${SOURCE_DIR}/tests/exports.cmake"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the module built with '${MODULE_FLAGS}' exports other symbols:\n${out}")
  endif()
  message(STATUS "built with '${MODULE_FLAGS}':\n${out}")
elseif(MODE STREQUAL "swap")
  set(build "${WORK_DIR}/module")
  olk_module_build("${build}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building the module with '${MODULE_FLAGS}' fails:\n${out}")
  endif()
  file(GLOB other "${build}/olk-definition/libOlkDefinition.so.*.*")
  get_filename_component(module_dir "${MODULE}" DIRECTORY)
  get_filename_component(module_soname "${MODULE}" NAME)
  string(REGEX REPLACE "^(libOlkDefinition\\.so\\.[0-9]+).*" "\\1" module_soname "${module_soname}")
  # The other module alone, under the SONAME the host asks for.
  set(other_dir "${WORK_DIR}/other")
  file(MAKE_DIRECTORY "${other_dir}")
  file(COPY_FILE "${other}" "${other_dir}/${module_soname}")
  separate_arguments(flags UNIX_COMMAND "${FLAGS}")
  string(REPLACE "|" ";" dirs "${INCLUDES}")
  list(TRANSFORM dirs PREPEND "-I")
  set(host "${WORK_DIR}/host")
  execute_process(COMMAND ${CXX} ${flags} ${dirs} "${SOURCE}" "${MODULE}" -o "${host}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the host does not build:\n${out}")
  endif()
  olk_run_with("${host}" "${module_dir}" rc text)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the host fails with the module it was linked with (${rc}):\n${text}")
  endif()
  message(STATUS "with its own module: ${text}")
  olk_run_with("${host}" "${other_dir}" rc text)
  if(rc EQUAL 0 OR NOT text MATCHES "version `${LAYOUT}' not found")
    message(FATAL_ERROR "with a module of another layout in its place the host gives (${rc}):\n${text}")
  endif()
  string(STRIP "${text}" text)
  message(STATUS "with a module built with '${MODULE_FLAGS}' in its place, refused by the loader:\n  ${text}")
elseif(MODE STREQUAL "module")
  set(build "${WORK_DIR}/module")
  olk_module_build("${build}")
  if(TARGET_OPTIONS)
    olk_fail_expected("building the module with '${TARGET_OPTIONS}' on its target alone" "${rc}" "${out}")
  else()
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "building the module with '${MODULE_FLAGS}' fails:\n${out}")
    endif()
    file(GLOB MODULE "${build}/olk-definition/libOlkDefinition.so.*.*")
    olk_host("${SOURCE_DIR}/include|${build}/olk-definition/layout")
  endif()
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
