# Checks that the module exports exactly the seven members of
# olk::definition::Node: the dynamic symbol table of an ELF module, or the
# export table of a Windows DLL. Run as
#   cmake -DFORMAT=<elf|pe> -DTOOL=<nm or objdump> -DMODULE=<module> -P exports.cmake
set(expected
  # bool Node::boHasChildren() const
  "_ZNK3olk10definition4Node13boHasChildrenEv"
  # Node& Node::nodeAdd(std::string_view, std::string_view, std::string_view)
  "_ZN3olk10definition4Node7nodeAddESt17basic_string_viewIcSt11char_traitsIcEES5_S5_"
  # Node& Node::nodeAdd(const Item&)
  "_ZN3olk10definition4Node7nodeAddERKNS0_4ItemE"
  # Node* Node::pNodeByIdGet(std::string_view)
  "_ZN3olk10definition4Node12pNodeByIdGetESt17basic_string_viewIcSt11char_traitsIcEE"
  # const Node* Node::pNodeFindRecursive(std::string_view) const
  "_ZNK3olk10definition4Node18pNodeFindRecursiveESt17basic_string_viewIcSt11char_traitsIcEE"
  # Node* Node::pNodeOwnerFind(std::string_view)
  "_ZN3olk10definition4Node14pNodeOwnerFindESt17basic_string_viewIcSt11char_traitsIcEE"
  # void Node::vNodeRemove(std::string_view)
  "_ZN3olk10definition4Node11vNodeRemoveESt17basic_string_viewIcSt11char_traitsIcEE")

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
set(actual "")
set(in_table OFF)
foreach(line IN LISTS lines)
  if(FORMAT STREQUAL "pe")
    # The names follow "[Ordinal/Name Pointer] Table" up to the next blank line.
    if(line MATCHES "\\[Ordinal/Name Pointer\\] Table")
      set(in_table ON)
    elseif(in_table AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
      list(APPEND actual "${CMAKE_MATCH_1}")
    elseif(in_table AND line STREQUAL "")
      set(in_table OFF)
    endif()
  elseif(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")  # "<address> <type> <name>"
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
message(STATUS "${MODULE}: the ${count} members are exported and nothing else")
