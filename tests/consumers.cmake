# What the package and artifact tests share: running a command (olk_run),
# and building and running the consumer project against an installed
# module. The caller sets consumer (the project's folder), WORK_DIR,
# GENERATOR, CXX and CXX_FLAGS.
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/OlkRun.cmake")

# The consumer found through the CMake package under prefix, its rpath the
# installed library's folder; both empty for a package installed into the
# system, which find_package and the loader find by themselves.
function(olk_consumer_cmake prefix libpath)
  olk_configure(-S "${consumer}" -B "${WORK_DIR}/consumer" -G "${GENERATOR}"
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_PREFIX_PATH=${prefix}"
    "-DCMAKE_BUILD_RPATH=${libpath}")
  olk_run("${CMAKE_COMMAND}" --build "${WORK_DIR}/consumer")
  olk_run("${WORK_DIR}/consumer/consumer")
  message(STATUS "find_package consumer: ${olk_out}")
  # Another major version is not compatible.
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${consumer}" -B "${WORK_DIR}/consumer-21" -G "${GENERATOR}"
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} -DOLK_VERSION=21
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    message(FATAL_ERROR "find_package(OlkDefinition 21) accepted version 20")
  endif()
endfunction()

# The consumer compiled with what pkg-config says, from the .pc file in
# libpath, whose headers are in includedir, or from pkg-config's own search
# path when both are empty.
function(olk_consumer_pkg_config libpath includedir)
  find_program(PKG_CONFIG NAMES pkg-config pkgconf)
  if(NOT PKG_CONFIG)
    message(STATUS "pkg-config not found: the pkg-config consumer is left out")
    return()
  endif()
  if(libpath)
    set(ENV{PKG_CONFIG_PATH} "${libpath}/pkgconfig")
    set(rpath "-Wl,-rpath,${libpath}")
  else()
    unset(ENV{PKG_CONFIG_PATH})
    set(rpath "")
  endif()
  olk_run("${PKG_CONFIG}" --cflags --libs OlkDefinition)
  string(STRIP "${olk_out}" flags)
  message(STATUS "pkg-config: ${flags}")
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # Read as the shell reads them, the flags name the installed folders
  # whole, whatever their names hold.
  if(libpath)
    set(wanted "-L${libpath}" "-I${includedir}")
    foreach(flag IN LISTS flags)
      if(NOT flag MATCHES "^-([IL])(/.*)$")
        continue()
      endif()
      set(kind "${CMAKE_MATCH_1}")
      set(dir "${CMAKE_MATCH_2}")
      if(IS_DIRECTORY "${dir}")
        file(REAL_PATH "${dir}" dir)
        foreach(folder IN ITEMS "${libpath}" "${includedir}")
          file(REAL_PATH "${folder}" real)
          if(dir STREQUAL real)
            list(REMOVE_ITEM wanted "-${kind}${folder}")
          endif()
        endforeach()
      endif()
    endforeach()
    if(wanted)
      message(FATAL_ERROR "pkg-config's flags, read as the shell reads them, do not name ${wanted}: ${flags}")
    endif()
  endif()
  # The header needs C++17 or later; which one is the consumer's choice.
  separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
  olk_run("${CXX}" -std=c++17 ${cxx_flags} "${consumer}/main.cpp" ${flags} ${rpath} -o "${WORK_DIR}/consumer-pc")
  olk_run("${WORK_DIR}/consumer-pc")
  message(STATUS "pkg-config consumer: ${olk_out}")
endfunction()
