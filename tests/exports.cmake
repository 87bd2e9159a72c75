# Checks that the module's dynamic symbol table defines exactly the seven
# members of olk::definition::Node. Run as
#   cmake -DNM=<nm> -DMODULE=<module> -P exports.cmake
set(sv "std::basic_string_view<char, std::char_traits<char> >")
set(expected
  "olk::definition::Node::boHasChildren() const"
  "olk::definition::Node::nodeAdd(${sv}, ${sv}, ${sv})"
  "olk::definition::Node::nodeAdd(olk::definition::Item const&)"
  "olk::definition::Node::pNodeByIdGet(${sv})"
  "olk::definition::Node::pNodeFindRecursive(${sv}) const"
  "olk::definition::Node::pNodeOwnerFind(${sv})"
  "olk::definition::Node::vNodeRemove(${sv})")

execute_process(COMMAND "${NM}" -D --defined-only --demangle "${MODULE}"
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REPLACE ";" "\\;" out "${out}")
string(REPLACE "\n" ";" lines "${out}")
set(actual "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>"
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    list(APPEND actual "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT actual)
list(SORT expected)
if(NOT actual STREQUAL expected)
  string(REPLACE ";" "\n  " actual_text "${actual}")
  string(REPLACE ";" "\n  " expected_text "${expected}")
  message(FATAL_ERROR "exported symbols differ\nexpected:\n  ${expected_text}\nactual:\n  ${actual_text}")
endif()
list(LENGTH actual count)
message(STATUS "${MODULE}: ${count} exported symbols, as expected")
