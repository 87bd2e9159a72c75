# A misuse of the walk or the tools must fail to compile, with one error:
#   cmake -DCXX=<compiler> -DFLAGS=<flags> -DINCLUDES=<dir|dir> -DSOURCE=<Misuse.cpp>
#         -DCASE=<n> -DEXPECT=<regular expression> -P misuse.cmake
# compiles SOURCE with -DOLK_MISUSE=<n> (syntax only) and expects it to
# fail with exactly one error, which EXPECT matches; CASE 0 must compile,
# with no diagnostic at all. Flags are space-separated; include
# directories are separated by '|'.
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
string(REPLACE "|" ";" includes "${INCLUDES}")
list(TRANSFORM includes PREPEND "-I")
execute_process(COMMAND ${CXX} ${flags} ${includes} -fsyntax-only -DOLK_MISUSE=${CASE} -fno-diagnostics-color
                        "${SOURCE}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(CASE EQUAL 0)
  if(NOT rc EQUAL 0 OR NOT text STREQUAL "")
    message(FATAL_ERROR "the right uses do not compile cleanly (exit ${rc}):\n${text}")
  endif()
  return()
endif()
if(rc EQUAL 0)
  message(FATAL_ERROR "case ${CASE} compiles, but must not:\n${text}")
endif()
string(REGEX MATCHALL "(^|\n)[^\n]*(fatal error|error): [^\n]*" errors "${text}")
list(LENGTH errors count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "case ${CASE}: ${count} errors, where one was expected:\n${text}")
endif()
if(NOT errors MATCHES "${EXPECT}")
  message(FATAL_ERROR "case ${CASE}: the error does not match '${EXPECT}':\n${text}")
endif()
