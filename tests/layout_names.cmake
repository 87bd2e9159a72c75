# The layout's name (olk_layout_name), and with it the ELF version of the
# seven members, for every combination of the settings the record names:
# libstdc++'s string layout and debug containers; libc++'s ABI version,
# unstable ABI, alternate string layout, debug mode and inline namespace
# (the usual ones, and names that end like one of the switches or hold
# "_ns"); Microsoft's iterator debug level; an unknown library. Within a
# library the sizes stay the same, as they do between the unstable ABI and
# the alternate string layout: the settings alone must tell them apart.
# Each name must be a version name of its own, and the default ones stay as
# they are (the README and the Debian symbols file name them). Run as
#   cmake -DSOURCE_DIR=<root> -DWORK_DIR=<dir> -DPROJECT_VERSION_MAJOR=<major>
#         -P layout_names.cmake
include("${SOURCE_DIR}/cmake/OlkLayout.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Every setting as a probe of another library leaves it, and the sizes of
# Item and Node with this one's strings and maps.
function(olk_clear_settings item node)
  foreach(name IN LISTS OLK_LAYOUT_NAMES OLK_LAYOUT_TEXTS)
    set(OLK_LAYOUT_${name} 0 PARENT_SCOPE)
  endforeach()
  set(OLK_LAYOUT_LIBCPP_ABI_NAMESPACE "" PARENT_SCOPE)
  set(OLK_LAYOUT_SIZEOF_ITEM ${item} PARENT_SCOPE)
  set(OLK_LAYOUT_ALIGNOF_ITEM 8 PARENT_SCOPE)
  set(OLK_LAYOUT_SIZEOF_NODE ${node} PARENT_SCOPE)
  set(OLK_LAYOUT_ALIGNOF_NODE 8 PARENT_SCOPE)
endfunction()

set(names)
set(settings)
# Records the name of the settings in force, described by what, and the
# version that the export list made from it gives the members.
function(olk_name_add what)
  olk_layout_name(name)
  if(NOT name MATCHES "^OLK_DEFINITION_${PROJECT_VERSION_MAJOR}_[A-Za-z0-9_]+$")
    message(FATAL_ERROR "${what}: the name ${name} is no version name")
  endif()
  list(FIND names "${name}" at)
  if(at GREATER_EQUAL 0)
    list(GET settings ${at} other)
    message(FATAL_ERROR "${what} and ${other} have one name, ${name}")
  endif()
  list(LENGTH names count)
  set(OLK_LAYOUT_NAME "${name}")
  configure_file("${SOURCE_DIR}/src/OlkDefinition.map.in" "${WORK_DIR}/${count}.map" @ONLY)
  file(STRINGS "${WORK_DIR}/${count}.map" map_version REGEX "^[A-Za-z0-9_]+ {$")
  string(REGEX REPLACE " {$" "" map_version "${map_version}")
  if(NOT map_version STREQUAL name)
    message(FATAL_ERROR "${what}: the export list versions the members ${map_version}, not ${name}")
  endif()
  list(APPEND names "${name}")
  list(APPEND settings "${what}")
  set(names "${names}" PARENT_SCOPE)
  set(settings "${settings}" PARENT_SCOPE)
endfunction()

olk_clear_settings(96 144)
set(OLK_LAYOUT_STDLIB 1)
foreach(cxx11 IN ITEMS 0 1)
  foreach(debug IN ITEMS 0 1)
    set(OLK_LAYOUT_GLIBCXX_USE_CXX11_ABI ${cxx11})
    set(OLK_LAYOUT_GLIBCXX_DEBUG ${debug})
    olk_name_add("libstdc++ _GLIBCXX_USE_CXX11_ABI=${cxx11} _GLIBCXX_DEBUG=${debug}")
  endforeach()
endforeach()
set(libstdcxx_default "OLK_DEFINITION_${PROJECT_VERSION_MAJOR}_libstdcxx_cxx11_item96a8_node144a8")
list(FIND names "${libstdcxx_default}" at)
if(at LESS 0)
  message(FATAL_ERROR "libstdc++'s default settings are no longer named ${libstdcxx_default}: ${names}")
endif()

olk_clear_settings(72 96)
set(OLK_LAYOUT_STDLIB 2)
foreach(version IN ITEMS 1 2)
  foreach(namespace IN ITEMS __1 __2 __ndk1 __1_unstable __1_altstring __1_unstable_altstring __1_debug
                             __1_ns__1 ns)
    foreach(unstable IN ITEMS 0 1)
      foreach(alternate IN ITEMS 0 1)
        foreach(debug IN ITEMS 0 1)
          set(OLK_LAYOUT_LIBCPP_ABI_VERSION ${version})
          set(OLK_LAYOUT_LIBCPP_ABI_NAMESPACE ${namespace})
          set(OLK_LAYOUT_LIBCPP_ABI_UNSTABLE ${unstable})
          set(OLK_LAYOUT_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT ${alternate})
          set(OLK_LAYOUT_LIBCPP_DEBUG ${debug})
          olk_name_add("libc++ _LIBCPP_ABI_VERSION=${version} _LIBCPP_ABI_NAMESPACE=${namespace} _LIBCPP_ABI_UNSTABLE=${unstable} _LIBCPP_ABI_ALTERNATE_STRING_LAYOUT=${alternate} _LIBCPP_DEBUG=${debug}")
        endforeach()
      endforeach()
    endforeach()
  endforeach()
endforeach()
set(libcxx_default "OLK_DEFINITION_${PROJECT_VERSION_MAJOR}_libcxx_abi1_ns__1_item72a8_node96a8")
list(FIND names "${libcxx_default}" at)
if(at LESS 0)
  message(FATAL_ERROR "libc++'s default settings are no longer named ${libcxx_default}")
endif()

olk_clear_settings(96 144)
set(OLK_LAYOUT_STDLIB 3)
foreach(level IN ITEMS 0 1 2)
  set(OLK_LAYOUT_ITERATOR_DEBUG_LEVEL ${level})
  olk_name_add("Microsoft's library _ITERATOR_DEBUG_LEVEL=${level}")
endforeach()
olk_clear_settings(96 144)
set(OLK_LAYOUT_STDLIB 0)
olk_name_add("an unknown library")

list(LENGTH names count)
message(STATUS "${count} settings, ${count} names and versions, among them:\n"
  "  ${libstdcxx_default}\n  ${libcxx_default}")
