# Hosts and modules built with standard-library settings of their own: the
# header must refuse every mismatch at compile time, naming the setting, and
# accept every host whose layout is the module's. Run as
#   cmake -DMODE=host -DCXX=<compiler> -DFLAGS=<flags> -DINCLUDES=<dir|dir>
#         -DSOURCE=<host.cpp> -DWORK_DIR=<dir>
#         [-DEXPECT_ERROR=<regex> | -DMODULE=<module file>] -P layout.cmake
#     compiles the host; with EXPECT_ERROR the compilation must fail with a
#     diagnostic matching it, else the host is linked with MODULE and run.
#   cmake -DMODE=module -DSOURCE_DIR=<root> -DCXX=<compiler> -DGENERATOR=<generator>
#         -DMODULE_FLAGS=<flags> [-DTARGET_OPTIONS=<options>] -DFLAGS=<host flags>
#         -DSOURCE=<host.cpp> -DWORK_DIR=<dir> -DEXPECT_ERROR=<regex>
#         [-DEXPECT_ALSO=<regex>] -P layout.cmake
#     configures and builds a module of its own with MODULE_FLAGS for the
#     whole build and TARGET_OPTIONS for the module target alone; with
#     TARGET_OPTIONS the module's build must fail matching EXPECT_ERROR,
#     without them a host built with FLAGS against that module must.
#     EXPECT_ALSO must match somewhere in the same output.
# Flags are space-separated; include directories are separated by '|'.
function(olk_fail_expected what rc out)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${what} succeeded; expected a failure matching '${EXPECT_ERROR}'")
  endif()
  string(REGEX MATCH "[^\n]*${EXPECT_ERROR}[^\n]*" line "${out}")
  if(line STREQUAL "")
    message(FATAL_ERROR "${what} failed without a message matching '${EXPECT_ERROR}':\n${out}")
  endif()
  string(STRIP "${line}" line)
  message(STATUS "refused as expected: ${line}")
  if(DEFINED EXPECT_ALSO AND NOT out MATCHES "${EXPECT_ALSO}")
    message(FATAL_ERROR "${what} failed without a message matching '${EXPECT_ALSO}':\n${out}")
  endif()
endfunction()

# Compiles SOURCE with FLAGS against the include directories in dirs; with
# EXPECT_ERROR, expects that to fail, else links with MODULE and runs.
function(olk_host dirs)
  separate_arguments(flags UNIX_COMMAND "${FLAGS}")
  string(REPLACE "|" ";" dirs "${dirs}")
  set(includes)
  foreach(dir IN LISTS dirs)
    list(APPEND includes "-I${dir}")
  endforeach()
  if(DEFINED EXPECT_ERROR)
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

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
if(MODE STREQUAL "host")
  olk_host("${INCLUDES}")
elseif(MODE STREQUAL "module")
  set(build "${WORK_DIR}/module")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/layout" -B "${build}" -G "${GENERATOR}"
      -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${MODULE_FLAGS}" -DOLK_SOURCE_DIR=${SOURCE_DIR}
      "-DOLK_TARGET_OPTIONS=${TARGET_OPTIONS}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring the module with '${MODULE_FLAGS}' fails:\n${out}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --target OlkDefinition
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(TARGET_OPTIONS)
    olk_fail_expected("building the module with '${TARGET_OPTIONS}' on its target alone" "${rc}" "${out}")
  else()
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "building the module with '${MODULE_FLAGS}' fails:\n${out}")
    endif()
    olk_host("${SOURCE_DIR}/include|${build}/olk-definition/layout")
  endif()
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
