# Writes the Debian symbols file of the runtime package: every symbol the
# module exports, each available since this version. Run as
#   cmake -DNM=<nm> -DMODULE=<library> -DSONAME=<soname> -DPACKAGE=<name>
#         -DDEV_PACKAGE=<name of the -dev package> -DVERSION=<version> -DOUT=<file> -P symbols.cmake
execute_process(COMMAND ${NM} -D --defined-only "${MODULE}" RESULT_VARIABLE rc OUTPUT_VARIABLE symbols)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [TW] [^\n]+" lines "${symbols}")
set(text "${SONAME} ${PACKAGE} #MINVER#\n* Build-Depends-Package: ${DEV_PACKAGE}\n")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-f]+ [TW] " "" name "${line}")
  string(APPEND text " ${name}@Base ${VERSION}\n")
endforeach()
file(WRITE "${OUT}" "${text}")
