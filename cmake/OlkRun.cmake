# olk_run(<command> [<arg>...]): runs a command in script mode and stops
# with its output when it fails; what it printed is left in olk_out. Shared
# by the release artifacts' script and the scripts of the package tests.
function(olk_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}${err}")
  endif()
  set(olk_out "${out}" PARENT_SCOPE)
endfunction()

# olk_configure(<cmake arguments>...): configures a project with CMake as
# olk_run does, and stops as well when CMake warns: the project's own
# configure prints no warning, for any folder it is given.
function(olk_configure)
  execute_process(COMMAND "${CMAKE_COMMAND}" -Wdev -Werror=dev -Wdeprecated ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE ";" " " cmd "${ARGN}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): cmake ${cmd}\n${out}${err}")
  endif()
  if("${out}${err}" MATCHES "CMake (Deprecation )?Warning")
    message(FATAL_ERROR "warns: cmake ${cmd}\n${out}${err}")
  endif()
  set(olk_out "${out}" PARENT_SCOPE)
endfunction()
