# The pkg-config file's escape (olk_pc_escape, cmake/OlkPkgConfig.cmake),
# over every character it escapes, a blank, a tab, #, both quotes and the
# backslash, and a few it leaves alone: each path of such a character is
# escaped with one backslash before it, written into the Cflags and Libs of
# a .pc file, and the flags pkg-config prints, read back by the shell as
# the README's eval reads them, name the path whole. A path with $, which
# pkg-config cannot take, is written as it is with the one warning; no
# other path warns. Run as
#   cmake -DSOURCE_DIR=<root> -DPKG_CONFIG=<pkg-config> -DWORK_DIR=<dir> -P pc_escape.cmake
# It runs itself, with -DCODE=<character code> -DOUT=<file>, to escape one
# path in a process of its own and see what that prints.
list(APPEND CMAKE_MODULE_PATH "${SOURCE_DIR}/cmake")
include(OlkPkgConfig)

# The path that holds the character of code: a folder name with it inside.
function(olk_test_path out code)
  string(ASCII ${code} char)
  set(${out} "/olk/in${char}side" PARENT_SCOPE)
endfunction()

if(DEFINED CODE)
  olk_test_path(path ${CODE})
  olk_pc_escape(escaped "${path}")
  file(WRITE "${OUT}" "${escaped}")
  return()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(escaped_codes 32 9 35 39 34 92)  # blank, tab, # ' " backslash
set(plain_codes 45 46 95 64 37 43 58 44 61 126)  # - . _ @ % + : , = ~
string(ASCII 92 backslash)
foreach(code IN LISTS escaped_codes plain_codes ITEMS 36)
  olk_test_path(path ${code})
  set(out "${WORK_DIR}/escaped-${code}.txt")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${SOURCE_DIR} -DCODE=${code} "-DOUT=${out}"
      -P "${CMAKE_CURRENT_LIST_FILE}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "escaping ${path} fails (${rc}):\n${printed}")
  endif()
  file(READ "${out}" escaped)
  if(code EQUAL 36)
    if(NOT escaped STREQUAL path OR NOT printed MATCHES
       "CMake Warning at [^\n]*OlkPkgConfig.cmake[^\n]*\n +OlkDefinition.pc cannot name /olk/in[$]side: +pkg-config +has +no +escape +for +[$]\n")
      message(FATAL_ERROR "${path} comes out as '${escaped}' and prints:\n${printed}")
    endif()
    message(STATUS "${path}: written as it is, with the warning")
    continue()
  endif()
  if(printed)
    message(FATAL_ERROR "escaping ${path} prints:\n${printed}")
  endif()
  list(FIND escaped_codes ${code} at)
  if(at GREATER_EQUAL 0)
    string(ASCII ${code} char)
    set(wanted "/olk/in${backslash}${char}side")
  else()
    set(wanted "${path}")
  endif()
  if(NOT escaped STREQUAL wanted)
    message(FATAL_ERROR "${path} (character ${code}) is escaped as '${escaped}', not '${wanted}'")
  endif()

  # pkg-config reads the escaped path back, and the shell what it prints.
  set(pc_dir "${WORK_DIR}/pc-${code}")
  file(MAKE_DIRECTORY "${pc_dir}")
  file(WRITE "${pc_dir}/olk-escape.pc" "Name: olk-escape\nDescription: the escape\nVersion: 1\n"
    "Libs: -L${escaped} -lOlkDefinition\nCflags: -I${escaped}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PKG_CONFIG_PATH=${pc_dir}" "PKG_CONFIG=${PKG_CONFIG}"
      sh -c "eval \"set -- $(\"$PKG_CONFIG\" --cflags --libs olk-escape)\" && printf '<%s>\\n' \"$@\""
    RESULT_VARIABLE rc OUTPUT_VARIABLE words ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config on a .pc naming '${escaped}' fails (${rc}):\n${words}${err}")
  endif()
  set(wanted_words "<-I${path}>\n<-L${path}>\n<-lOlkDefinition>\n")
  if(NOT words STREQUAL wanted_words)
    message(FATAL_ERROR "with a .pc naming '${escaped}', pkg-config's flags read by the shell are\n"
      "${words}not\n${wanted_words}")
  endif()
  message(STATUS "character ${code}: written '${escaped}', read back whole")
endforeach()
