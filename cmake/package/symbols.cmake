# Writes the Debian symbols file of the runtime package: every symbol the
# module exports, with its version (the layout's name), each available
# since this version, and the version's own definition, listed as
# dpkg-gensymbols lists it. Run as
#   cmake -DNM=<nm> -DMODULE=<library> -DSONAME=<soname> -DPACKAGE=<name>
#         -DDEV_PACKAGE=<name of the -dev package> -DVERSION=<version> -DOUT=<file> -P symbols.cmake
execute_process(COMMAND ${NM} -D --defined-only "${MODULE}" RESULT_VARIABLE rc OUTPUT_VARIABLE symbols)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [ATW] [^\n]+" lines "${symbols}")
set(text "${SONAME} ${PACKAGE} #MINVER#\n* Build-Depends-Package: ${DEV_PACKAGE}\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ A ([^@]+)(@@.*)?$")  # GNU nm lists it bare, llvm-nm as name@@name
    string(APPEND text " ${CMAKE_MATCH_1}@${CMAKE_MATCH_1} ${VERSION}\n")
  elseif(line MATCHES "^[0-9a-f]+ [TW] ([^@]+)@@(.+)$")
    string(APPEND text " ${CMAKE_MATCH_1}@${CMAKE_MATCH_2} ${VERSION}\n")
  else()
    message(FATAL_ERROR "an exported symbol without a version: ${line}")
  endif()
endforeach()
file(WRITE "${OUT}" "${text}")
