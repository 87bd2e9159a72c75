# Runs a Windows test executable under Wine with Wine's heap checks on
# (WINEDEBUG=warn+heap) and fails on any heap warning or error, such as a
# block freed through another allocator than the one that made it. A request
# the heap cannot meet is no fault: the tests make some on purpose. Run as
#   cmake -DEMULATOR=<wine> -DEXE=<test executable> -DFILTER=<gtest filter> -P wine_heap.cmake
set(ENV{WINEDEBUG} "warn+heap")
execute_process(COMMAND ${EMULATOR} ${EXE} --gtest_brief=1 "--gtest_filter=${FILTER}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "[^\n]*:heap:[^\n]*" heap_lines "${out}\n${err}")
list(FILTER heap_lines EXCLUDE REGEX "Could not allocate")
list(LENGTH heap_lines heap_count)
if(heap_count GREATER 0)
  list(SUBLIST heap_lines 0 5 heap_first)
  string(REPLACE ";" "\n" heap_first "${heap_first}")
  message(FATAL_ERROR "Wine reports ${heap_count} heap problems, the first:\n${heap_first}")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the tests fail (${rc}) under Wine's heap checks:\n${out}${err}")
endif()
message(STATUS "no heap problem reported")
