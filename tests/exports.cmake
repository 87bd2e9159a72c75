# Checks that the module exports exactly the seven members of
# olk::definition::Node, by their demangled names: the dynamic symbol table
# of an ELF module, or the export table of a Windows DLL. Run as
#   cmake -DFORMAT=<elf|pe> -DTOOL=<nm or objdump> -DFILT=<c++filt> -DMODULE=<module>
#         -DSTD=<std, or std::<inline namespace>> [-DLAYOUT=<version name>] -P exports.cmake
# STD is how the standard library's namespace is spelt in the names: std
# for libstdc++, std::__1 for libc++. On ELF every member must carry the
# version LAYOUT as its default version (name@@LAYOUT). GNU ld also lists
# the version's definition in the table, as an absolute symbol of that name
# (lld does not): that is the one other entry allowed.
set(sv "${STD}::basic_string_view<char, ${STD}::char_traits<char> >")
set(expected
  "olk::definition::Node::boHasChildren() const"
  "olk::definition::Node::nodeAdd(olk::definition::Item const&)"
  "olk::definition::Node::nodeAdd(${sv}, ${sv}, ${sv})"
  "olk::definition::Node::pNodeByIdGet(${sv})"
  "olk::definition::Node::pNodeFindRecursive(${sv}) const"
  "olk::definition::Node::pNodeOwnerFind(${sv})"
  "olk::definition::Node::vNodeRemove(${sv})")

if(FORMAT STREQUAL "pe")
  execute_process(COMMAND "${TOOL}" -p "${MODULE}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
else()
  execute_process(COMMAND "${TOOL}" -D --defined-only "${MODULE}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed on ${MODULE}")
endif()

string(REPLACE ";" "\\;" out "${out}")
string(REPLACE "\n" ";" lines "${out}")
set(mangled "")
set(versions "")
set(definitions "")
set(in_table OFF)
foreach(line IN LISTS lines)
  if(FORMAT STREQUAL "pe")
    # The names follow "[Ordinal/Name Pointer] Table" up to the next blank line.
    if(line MATCHES "\\[Ordinal/Name Pointer\\] Table")
      set(in_table ON)
    elseif(in_table AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
      list(APPEND mangled "${CMAKE_MATCH_1}")
    elseif(in_table AND line STREQUAL "")
      set(in_table OFF)
    endif()
  elseif(line MATCHES "^[0-9a-fA-F]+ A ([^@]+)(@@?.*)?$")  # a version definition (llvm-nm adds @@<itself>)
    list(APPEND definitions "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^@]+)(@@?(.*))?$")  # "<address> <type> <name>[@@<version>]"
    list(APPEND mangled "${CMAKE_MATCH_1}")
    list(APPEND versions "${CMAKE_MATCH_1} ${CMAKE_MATCH_3}")
  endif()
endforeach()

set(actual "")
if(mangled)
  execute_process(COMMAND "${FILT}" ${mangled} OUTPUT_VARIABLE demangled RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${FILT} failed")
  endif()
  string(STRIP "${demangled}" demangled)
  string(REPLACE "\n" ";" actual "${demangled}")
endif()
list(SORT actual)
list(SORT expected)
if(NOT actual STREQUAL expected)
  string(REPLACE ";" "\n  " actual_text "${actual}")
  string(REPLACE ";" "\n  " expected_text "${expected}")
  message(FATAL_ERROR "exported symbols differ\nexpected:\n  ${expected_text}\nactual:\n  ${actual_text}")
endif()
list(LENGTH actual count)
message(STATUS "${MODULE}: the ${count} members are exported and nothing else")

if(FORMAT STREQUAL "elf")
  if(definitions AND NOT definitions STREQUAL LAYOUT)
    message(FATAL_ERROR "the absolute symbols are '${definitions}', expected none or exactly '${LAYOUT}'")
  endif()
  foreach(entry IN LISTS versions)
    if(NOT entry MATCHES " ${LAYOUT}$")
      message(FATAL_ERROR "a member is not of version ${LAYOUT}: ${entry}")
    endif()
  endforeach()
  if(definitions)
    message(STATUS "each of version ${LAYOUT}, whose definition is listed as an absolute symbol")
  else()
    message(STATUS "each of version ${LAYOUT}")
  endif()
endif()
