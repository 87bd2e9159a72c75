# Loads and unloads the module under valgrind, and the same for an empty C++
# library with the same dependencies; both must leave the same memory in use
# at exit and no error. Run as
#   cmake -DVALGRIND=<valgrind> -DLOADER=<host> -DMODULE=<module> -DEMPTY=<lib> -P load_unload.cmake
function(olk_in_use_at_exit module out_var)
  execute_process(
    COMMAND "${VALGRIND}" --leak-check=full --error-exitcode=99 "${LOADER}" "${module}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "loading ${module} under valgrind failed (${rc}):\n${out}${err}")
  endif()
  if(NOT err MATCHES "in use at exit: ([0-9,]+ bytes in [0-9,]+ blocks)")
    message(FATAL_ERROR "no heap summary from valgrind:\n${err}")
  endif()
  set(${out_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

olk_in_use_at_exit("${MODULE}" module_left)
olk_in_use_at_exit("${EMPTY}" empty_left)
message(STATUS "module: ${module_left} in use at exit; empty library: ${empty_left}")
if(NOT module_left STREQUAL empty_left)
  message(FATAL_ERROR "loading and unloading the module leaves more than an empty library does")
endif()
