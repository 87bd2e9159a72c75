# Installs the module into a folder of the build tree and builds and runs a
# consumer against it: through find_package (MODE=cmake) and through
# pkg-config (MODE=pkg-config), with the build's own libdir LIBDIR; the
# build tree itself, as a package (MODE=build-tree); with the
# sources configured afresh for another libdir LIBDIR, relative (a multiarch
# one, or one whose name holds a blank and a #) or "absolute", and with
# INCLUDEDIR=absolute an absolute include folder, through both
# (MODE=libdir); or with the sources through
# add_subdirectory (MODE=subdirectory, and MODE=multi-config with the Ninja
# Multi-Config generator, its Debug configuration with DEBUG_FLAG, the debug
# mode of the standard library); or built with Ninja Multi-Config in those
# two configurations and each installed (MODE=multi-config-install); or its
# install components, alone and in a parent project (MODE=components). Run as
#   cmake -DMODE=<mode> -DSOURCE_DIR=<root> -DBUILD_DIR=<build> -DLIBDIR=<libdir>
#         [-DINCLUDEDIR=absolute] -DWORK_DIR=<dir> -DCXX=<compiler> -DCXX_FLAGS=<flags> -DGENERATOR=<generator>
#         [-DDEBUG_FLAG=<flag>] -P package.cmake
# The consumer is compiled with the module's CXX_FLAGS, as a host must be
# when they change the standard library's layout.
include("${CMAKE_CURRENT_LIST_DIR}/consumers.cmake")

set(prefix "${WORK_DIR}/install")
set(consumer "${SOURCE_DIR}/tests/consumer")
file(REMOVE_RECURSE "${WORK_DIR}")

if(MODE STREQUAL "multi-config")
  # One build tree, two configurations whose standard-library layouts differ
  # (Debug with DEBUG_FLAG, the debug mode of the standard library): each
  # gets a record of its own, and each builds and runs.
  olk_configure(-S "${consumer}" -B "${WORK_DIR}/consumer" -G "Ninja Multi-Config"
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_CXX_FLAGS_DEBUG=-g ${DEBUG_FLAG}"
    -DOLK_SOURCE_DIR=${SOURCE_DIR})
  foreach(config IN ITEMS Debug Release)
    olk_run("${CMAKE_COMMAND}" --build "${WORK_DIR}/consumer" --config ${config})
    olk_run("${WORK_DIR}/consumer/${config}/consumer")
  endforeach()
elseif(MODE STREQUAL "multi-config-install")
  # The module built in both of those configurations and installed into one
  # prefix, in either order: the second install stops, since the library
  # and the record of the first would be replaced under the hosts built
  # against them, and the first's host still builds and runs. Installed
  # into a prefix of its own, the second's host builds and runs too.
  set(build "${WORK_DIR}/module")
  olk_configure(-S "${SOURCE_DIR}" -B "${build}" -G "Ninja Multi-Config" -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_CXX_FLAGS_DEBUG=-g ${DEBUG_FLAG}" -DBUILD_TESTING=OFF
    -DOLK_DEFINITION_EXAMPLES=OFF -DOLK_DEFINITION_BENCH=OFF)
  foreach(config IN ITEMS Debug Release)
    olk_run("${CMAKE_COMMAND}" --build "${build}" --config ${config})
  endforeach()
  set(flags_Debug "${CXX_FLAGS} -g ${DEBUG_FLAG}")
  set(flags_Release "${CXX_FLAGS}")
  foreach(order IN ITEMS "Debug;Release" "Release;Debug")
    list(GET order 0 first)
    list(GET order 1 second)
    set(prefix "${WORK_DIR}/${first} then ${second}")  # a name with blanks
    olk_run("${CMAKE_COMMAND}" --install "${build}" --config ${first} --prefix "${prefix}")
    execute_process(COMMAND "${CMAKE_COMMAND}" --install "${build}" --config ${second} --prefix "${prefix}"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(REGEX REPLACE "[ \t\n]+" " " text "${out}")  # CMake wraps the message
    string(FIND "${text}" "OlkDefinition: ${prefix} holds the module of another layout" at)
    if(rc EQUAL 0 OR at LESS 0)
      message(FATAL_ERROR "installing ${second} over ${first} gives (${rc}):\n${out}")
    endif()
    string(REGEX MATCH "OlkDefinition: .* where this one is [A-Za-z0-9_]+" line "${text}")
    message(STATUS "${second} installed over ${first} stops: ${line}")
    foreach(config IN ITEMS ${first} ${second})
      if(config STREQUAL second)
        set(prefix "${WORK_DIR}/${second}-alone-${first}-first")
        olk_run("${CMAKE_COMMAND}" --install "${build}" --config ${config} --prefix "${prefix}")
      endif()
      set(consumer_build "${WORK_DIR}/consumer-${first}-then-${second}-${config}")
      olk_configure(-S "${consumer}" -B "${consumer_build}" -G "${GENERATOR}"
        -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${flags_${config}}" -DCMAKE_BUILD_TYPE=${config}
        "-DCMAKE_PREFIX_PATH=${prefix}")
      olk_run("${CMAKE_COMMAND}" --build "${consumer_build}")
      olk_run("${consumer_build}/consumer")
      message(STATUS "a ${config} host against ${prefix}: ${olk_out}")
    endforeach()
  endforeach()
elseif(MODE STREQUAL "components")
  # Runtime holds the shared library and its SONAME link, Development all
  # the rest: together what a whole install holds, and nothing twice.
  foreach(component IN ITEMS Runtime Development all)
    set(root "${WORK_DIR}/${component}")
    if(component STREQUAL "all")
      olk_run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${root}")
    else()
      olk_run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component ${component} --prefix "${root}")
    endif()
    file(GLOB_RECURSE files_${component} LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
    list(SORT files_${component})
  endforeach()
  file(GLOB names RELATIVE "${BUILD_DIR}" "${BUILD_DIR}/libOlkDefinition.so.*")
  list(SORT names)
  list(TRANSFORM names PREPEND "${LIBDIR}/")
  if(NOT names OR NOT files_Runtime STREQUAL names)
    message(FATAL_ERROR "the Runtime component holds ${files_Runtime}, not the library alone (${names})")
  endif()
  set(both ${files_Runtime} ${files_Development})
  list(SORT both)
  set(twice ${files_Runtime})
  list(REMOVE_ITEM twice ${files_Development})
  if(NOT both STREQUAL files_all OR NOT twice STREQUAL files_Runtime)
    message(FATAL_ERROR "Runtime and Development are not the whole install, each file once:\n"
      "Runtime ${files_Runtime}\nDevelopment ${files_Development}\nall ${files_all}")
  endif()
  message(STATUS "Runtime: ${files_Runtime}")
  # In a parent project the module's install rules are on, so that the
  # parent's install brings the library its host needs, unless
  # OLK_DEFINITION_INSTALL is OFF.
  foreach(install IN ITEMS ON OFF)
    set(build "${WORK_DIR}/parent-${install}")
    # (Without the install rules nothing reads the libdir.)
    olk_configure(-S "${consumer}" -B "${build}" -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX}
      "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DOLK_SOURCE_DIR=${SOURCE_DIR} -DOLK_DEFINITION_INSTALL=${install}
      -DCMAKE_INSTALL_LIBDIR=lib --no-warn-unused-cli)
    olk_run("${CMAKE_COMMAND}" --build "${build}")
    olk_run("${CMAKE_COMMAND}" --install "${build}" --prefix "${WORK_DIR}/parent-prefix-${install}")
    file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${WORK_DIR}/parent-prefix-${install}"
      "${WORK_DIR}/parent-prefix-${install}/*")
    list(FIND installed lib/libOlkDefinition.so.20 at)
    if(install AND at LESS 0)
      message(FATAL_ERROR "the parent project's install holds no library: ${installed}")
    elseif(NOT install AND installed)
      message(FATAL_ERROR "with OLK_DEFINITION_INSTALL=OFF the parent project's install holds ${installed}")
    endif()
    list(LENGTH installed count)
    message(STATUS "a parent project's install, OLK_DEFINITION_INSTALL=${install}: ${count} files")
  endforeach()
elseif(MODE STREQUAL "build-tree")
  # The build tree itself, found through CMAKE_PREFIX_PATH as a package.
  olk_consumer_cmake("${BUILD_DIR}" "")
elseif(MODE STREQUAL "subdirectory")
  olk_configure(-S "${consumer}" -B "${WORK_DIR}/consumer" -G "${GENERATOR}"
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DOLK_SOURCE_DIR=${SOURCE_DIR})
  # Taken into a parent project, the module leaves out its tests, fuzz
  # target, examples and benchmarks.
  foreach(folder IN ITEMS tests fuzz examples bench)
    if(EXISTS "${WORK_DIR}/consumer/olk-definition/${folder}")
      message(FATAL_ERROR "in a parent project the module's ${folder} are configured too")
    endif()
  endforeach()
  olk_run("${CMAKE_COMMAND}" --build "${WORK_DIR}/consumer")
  olk_run("${WORK_DIR}/consumer/consumer")
elseif(MODE STREQUAL "libdir")
  # The prefix's name holds a blank and a #: the pkg-config file escapes
  # them where it names a folder itself (an absolute libdir, a quote too),
  # pkg-config where it gives the file's own folder (it drops a quote
  # there, so the relative case has none). A relative LIBDIR may hold them
  # too, and INCLUDEDIR "absolute" asks for an absolute include folder,
  # outside the prefix, whose name holds a blank, a # and a quote.
  set(prefix "${WORK_DIR}/install #1 here")
  set(package_root "${prefix}")
  if(LIBDIR STREQUAL "absolute")
    # Absolute and outside the prefix, so that nothing found there may be
    # worked out from the prefix: find_package looks under its lib/.
    set(prefix "${WORK_DIR}/install #1 'here'")
    set(package_root "${WORK_DIR}/else where #2")
    set(LIBDIR "${package_root}/lib")
  elseif(NOT LIBDIR MATCHES "^lib[^/]*$" AND NOT LIBDIR MATCHES "^lib/[a-z0-9_]+-[a-z0-9_]+-[a-z0-9_]+$")
    # Neither lib* nor lib/<triplet>, where find_package looks under a
    # prefix: the package's own folder is named instead.
    set(package_root "${prefix}/${LIBDIR}/cmake")
  endif()
  set(includedir "${prefix}/include")
  set(includedir_arg)
  if(INCLUDEDIR STREQUAL "absolute")
    # Outside the source and build trees, as an exported include folder
    # must be: a folder of this test's own under /tmp, made anew.
    string(SHA1 tag "${WORK_DIR}")
    string(SUBSTRING "${tag}" 0 12 tag)
    set(outside "/tmp/olk-definition-test-${tag}")
    file(REMOVE_RECURSE "${outside}")
    set(includedir "${outside}/the headers #4 'here'")
    set(includedir_arg "-DCMAKE_INSTALL_INCLUDEDIR=${includedir}")
  endif()
  set(build "${WORK_DIR}/module")
  olk_configure(-S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=${prefix}
    "-DCMAKE_INSTALL_LIBDIR=${LIBDIR}" ${includedir_arg} -DBUILD_TESTING=OFF -DOLK_DEFINITION_EXAMPLES=OFF
    -DOLK_DEFINITION_BENCH=OFF)
  if(EXISTS "${build}/tests")
    message(FATAL_ERROR "BUILD_TESTING=OFF left the tests in")
  endif()
  olk_run("${CMAKE_COMMAND}" --build "${build}")
  olk_run("${CMAKE_COMMAND}" --install "${build}")
  if(IS_ABSOLUTE "${LIBDIR}")
    set(libpath "${LIBDIR}")
  else()
    set(libpath "${prefix}/${LIBDIR}")
  endif()
  olk_consumer_cmake("${package_root}" "${libpath}")
  olk_consumer_pkg_config("${libpath}" "${includedir}")
  if(outside)
    file(REMOVE_RECURSE "${outside}")
  endif()
elseif(MODE STREQUAL "cmake" OR MODE STREQUAL "pkg-config")
  olk_run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
  if(MODE STREQUAL "cmake")
    olk_consumer_cmake("${prefix}" "${prefix}/${LIBDIR}")
  else()
    olk_consumer_pkg_config("${prefix}/${LIBDIR}" "${prefix}/include")
  endif()
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
