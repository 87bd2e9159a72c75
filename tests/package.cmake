# Installs the module into a folder of the build tree and builds and runs a
# consumer against it: through find_package (MODE=cmake) and through
# pkg-config (MODE=pkg-config), with the build's own libdir LIBDIR; with the
# sources configured afresh for another libdir LIBDIR, relative (a multiarch
# one) or "absolute", through both (MODE=libdir); or with the sources through
# add_subdirectory (MODE=subdirectory, and MODE=multi-config with the Ninja
# Multi-Config generator, its Debug configuration with libstdc++'s debug
# containers). Run as
#   cmake -DMODE=<mode> -DSOURCE_DIR=<root> -DBUILD_DIR=<build> -DLIBDIR=<libdir>
#         -DWORK_DIR=<dir> -DCXX=<compiler> -DCXX_FLAGS=<flags> -DGENERATOR=<generator>
#         -P package.cmake
# The consumer is compiled with the module's CXX_FLAGS, as a host must be
# when they change the standard library's layout.
include("${CMAKE_CURRENT_LIST_DIR}/consumers.cmake")

set(prefix "${WORK_DIR}/install")
set(consumer "${SOURCE_DIR}/tests/consumer")
file(REMOVE_RECURSE "${WORK_DIR}")

if(MODE STREQUAL "multi-config")
  # One build tree, two configurations whose standard-library layouts differ:
  # each gets a record of its own, and each builds and runs.
  olk_run("${CMAKE_COMMAND}" -S "${consumer}" -B "${WORK_DIR}/consumer" -G "Ninja Multi-Config"
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_CXX_FLAGS_DEBUG=-g -D_GLIBCXX_DEBUG"
    -DOLK_SOURCE_DIR=${SOURCE_DIR})
  foreach(config IN ITEMS Debug Release)
    olk_run("${CMAKE_COMMAND}" --build "${WORK_DIR}/consumer" --config ${config})
    olk_run("${WORK_DIR}/consumer/${config}/consumer")
  endforeach()
elseif(MODE STREQUAL "subdirectory")
  olk_run("${CMAKE_COMMAND}" -S "${consumer}" -B "${WORK_DIR}/consumer" -G "${GENERATOR}"
    -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DOLK_SOURCE_DIR=${SOURCE_DIR})
  olk_run("${CMAKE_COMMAND}" --build "${WORK_DIR}/consumer")
  olk_run("${WORK_DIR}/consumer/consumer")
elseif(MODE STREQUAL "libdir")
  if(LIBDIR STREQUAL "absolute")
    set(LIBDIR "${prefix}/lib")  # absolute, in the folder find_package searches
  endif()
  set(build "${WORK_DIR}/module")
  olk_run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=${prefix}
    -DCMAKE_INSTALL_LIBDIR=${LIBDIR} -DBUILD_TESTING=OFF -DOLK_DEFINITION_EXAMPLES=OFF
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
  olk_consumer_cmake("${prefix}" "${libpath}")
  olk_consumer_pkg_config("${libpath}")
elseif(MODE STREQUAL "cmake" OR MODE STREQUAL "pkg-config")
  olk_run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
  if(MODE STREQUAL "cmake")
    olk_consumer_cmake("${prefix}" "${prefix}/${LIBDIR}")
  else()
    olk_consumer_pkg_config("${prefix}/${LIBDIR}")
  endif()
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
