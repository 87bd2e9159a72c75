# olk_layout_record(<target>): records the standard-library settings and the
# sizes that decide the layout of Item and Node, as <target> is compiled, in
# a generated header olk/definition/LayoutRecord.hpp, and adds its folder to
# the target's include directories (and OLK_LAYOUT_INCLUDE_DIR, the folder to
# install from; OLK_LAYOUT_EXPORT_MAPS, the export lists of every
# configuration). Layout.hpp compares every compilation, the target's own
# included, with the record.
#
# The probe is compiled with the flags of the build (CMAKE_CXX_FLAGS and
# those of the configuration), the language standard, and the compile
# definitions and options of the directory; one record per configuration
# under a multi-configuration generator. The values are read from the
# compiled object, so cross builds need nothing run. OLK_LAYOUT_<NAME> hold
# the values (of the first configuration) for the rest of the build, and
# OLK_LAYOUT_NAME all of them in one name, the layout's.
#
# Beside each record goes the module's ELF export list, made from
# src/OlkDefinition.map.in: the seven members, versioned with the layout's
# name.
set(OLK_LAYOUT_NAMES STDLIB GLIBCXX_USE_CXX11_ABI GLIBCXX_DEBUG LIBCPP_ABI_VERSION LIBCPP_ABI_UNSTABLE
  LIBCPP_ABI_ALTERNATE_STRING_LAYOUT LIBCPP_DEBUG ITERATOR_DEBUG_LEVEL
  SIZEOF_ITEM ALIGNOF_ITEM SIZEOF_NODE ALIGNOF_NODE)
set(OLK_LAYOUT_TEXTS LIBCPP_ABI_NAMESPACE)

# The layout's name, for instance OLK_DEFINITION_20_libstdcxx_cxx11_item96a8_node144a8:
# the standard library and each of its settings that the record names, then
# the sizes and alignments of Item and Node. A setting that is off by
# default (libc++'s unstable ABI, its alternate string layout, a debug mode)
# adds to the name only when it is on, so that the default names stay.
# libc++'s switches come before its inline namespace, a name of the
# library's user: whatever that name holds, it lies between "_ns" and the
# sizes, so that no two layouts get one name (a namespace ending in
# "_altstring" cannot pass for the alternate layout).
function(olk_layout_name out)
  if(OLK_LAYOUT_STDLIB EQUAL 1)
    set(name libstdcxx)
    if(OLK_LAYOUT_GLIBCXX_USE_CXX11_ABI)
      string(APPEND name _cxx11)
    else()
      string(APPEND name _cow)
    endif()
    if(OLK_LAYOUT_GLIBCXX_DEBUG)
      string(APPEND name _debug)
    endif()
  elseif(OLK_LAYOUT_STDLIB EQUAL 2)
    set(name libcxx_abi${OLK_LAYOUT_LIBCPP_ABI_VERSION})
    if(OLK_LAYOUT_LIBCPP_ABI_UNSTABLE)
      string(APPEND name _unstable)
    endif()
    if(OLK_LAYOUT_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT)
      string(APPEND name _altstring)
    endif()
    if(OLK_LAYOUT_LIBCPP_DEBUG)
      string(APPEND name _debug)
    endif()
    string(APPEND name _ns${OLK_LAYOUT_LIBCPP_ABI_NAMESPACE})
  elseif(OLK_LAYOUT_STDLIB EQUAL 3)
    set(name msstl_idl${OLK_LAYOUT_ITERATOR_DEBUG_LEVEL})
  else()
    set(name stdlib${OLK_LAYOUT_STDLIB})
  endif()
  string(APPEND name _item${OLK_LAYOUT_SIZEOF_ITEM}a${OLK_LAYOUT_ALIGNOF_ITEM})
  string(APPEND name _node${OLK_LAYOUT_SIZEOF_NODE}a${OLK_LAYOUT_ALIGNOF_NODE})
  set(${out} "OLK_DEFINITION_${PROJECT_VERSION_MAJOR}_${name}" PARENT_SCOPE)
endfunction()

function(olk_layout_probe config out_dir)
  set(probe_dir "${PROJECT_BINARY_DIR}/layout-probe/${config}")
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  if(config)
    set(CMAKE_TRY_COMPILE_CONFIGURATION ${config})
  endif()
  set(flags)
  get_directory_property(definitions COMPILE_DEFINITIONS)
  get_directory_property(options COMPILE_OPTIONS)
  foreach(definition IN LISTS definitions)
    if(NOT definition MATCHES "\\$<")
      list(APPEND flags "-D${definition}")
    endif()
  endforeach()
  foreach(option IN LISTS options)
    if(NOT option MATCHES "\\$<")
      list(APPEND flags "${option}")
    endif()
  endforeach()
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    list(APPEND flags -fno-lto)  # the values are read from real object code
  endif()
  set(standard ${CMAKE_CXX_STANDARD})
  if(NOT standard)
    set(standard 17)
  endif()
  try_compile(probe_ok "${probe_dir}"
    SOURCES "${PROJECT_SOURCE_DIR}/cmake/LayoutProbe.cpp"
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${PROJECT_SOURCE_DIR}/include"
    COMPILE_DEFINITIONS ${flags}
    CXX_STANDARD ${standard} CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
    OUTPUT_VARIABLE probe_log
    COPY_FILE "${probe_dir}/probe.bin")
  if(NOT probe_ok)
    message(FATAL_ERROR "OlkDefinition: the layout probe does not compile:\n${probe_log}")
  endif()
  file(STRINGS "${probe_dir}/probe.bin" lines REGEX "OLK_LAYOUT(_TEXT)?:[A-Z0-9_]+=")
  foreach(name IN LISTS OLK_LAYOUT_NAMES)
    set(value "")
    foreach(line IN LISTS lines)
      if(line MATCHES "OLK_LAYOUT:${name}=([0-9]+)")
        math(EXPR value "${CMAKE_MATCH_1}")  # drops the leading zeros
      endif()
    endforeach()
    if(value STREQUAL "")
      message(FATAL_ERROR "OlkDefinition: the layout probe's object holds no value for ${name}")
    endif()
    set(OLK_LAYOUT_${name} ${value})
    set(OLK_LAYOUT_${name} ${value} PARENT_SCOPE)
  endforeach()
  foreach(name IN LISTS OLK_LAYOUT_TEXTS)
    set(value "")
    foreach(line IN LISTS lines)
      if(line MATCHES "OLK_LAYOUT_TEXT:${name}=([A-Za-z0-9_]*)")
        set(value "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    set(OLK_LAYOUT_${name} "${value}")
    set(OLK_LAYOUT_${name} "${value}" PARENT_SCOPE)
  endforeach()
  olk_layout_name(OLK_LAYOUT_NAME)
  set(OLK_LAYOUT_NAME ${OLK_LAYOUT_NAME} PARENT_SCOPE)
  if(OLK_LAYOUT_STDLIB EQUAL 0 OR OLK_LAYOUT_STDLIB GREATER 3)
    set(olk_layout_stdlib_name "an unknown standard library")
  else()
    math(EXPR index "${OLK_LAYOUT_STDLIB} - 1")
    set(names "libstdc++" "libc++" "Microsoft's standard library")
    list(GET names ${index} olk_layout_stdlib_name)
  endif()
  configure_file("${PROJECT_SOURCE_DIR}/cmake/LayoutRecord.hpp.in"
    "${out_dir}/olk/definition/LayoutRecord.hpp" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/src/OlkDefinition.map.in" "${out_dir}/OlkDefinition.map" @ONLY)
endfunction()

function(olk_layout_record target)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    # Probed last, the first configuration leaves its values in OLK_LAYOUT_<NAME>.
    set(configs ${CMAKE_CONFIGURATION_TYPES})
    list(REVERSE configs)
    set(maps)
    foreach(config IN LISTS configs)
      olk_layout_probe("${config}" "${PROJECT_BINARY_DIR}/layout/${config}")
      list(APPEND maps "${PROJECT_BINARY_DIR}/layout/${config}/OlkDefinition.map")
    endforeach()
    set(dir "${PROJECT_BINARY_DIR}/layout/$<CONFIG>")
  else()
    set(dir "${PROJECT_BINARY_DIR}/layout")
    olk_layout_probe("${CMAKE_BUILD_TYPE}" "${dir}")
    set(maps "${dir}/OlkDefinition.map")
  endif()
  set(OLK_LAYOUT_EXPORT_MAPS "${maps}" PARENT_SCOPE)
  foreach(name IN LISTS OLK_LAYOUT_NAMES OLK_LAYOUT_TEXTS ITEMS NAME)
    set(OLK_LAYOUT_${name} "${OLK_LAYOUT_${name}}" PARENT_SCOPE)
  endforeach()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${dir}>)
  set(OLK_LAYOUT_INCLUDE_DIR "${dir}" PARENT_SCOPE)
endfunction()
