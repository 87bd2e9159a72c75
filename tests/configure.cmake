# Configures the sources afresh as the build that runs this test was
# configured (generator, compiler, flags, build type, toolchain file, the
# release artifacts), with the tests, examples and benchmarks that build
# has: CMake must print no warning at all, the project's own included. Run as
#   cmake -DSOURCE_DIR=<root> -DWORK_DIR=<dir> -DGENERATOR=<generator> -DCXX=<compiler>
#         -DCXX_FLAGS=<flags> -DLINKER_FLAGS=<flags> -DBUILD_TYPE=<type> [-DTOOLCHAIN=<file>]
#         -DOPTIONS=<-D...|-D...> -P configure.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/OlkRun.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
set(args)
if(TOOLCHAIN)
  list(APPEND args "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()
string(REPLACE "|" ";" options "${OPTIONS}")
olk_configure(-S "${SOURCE_DIR}" -B "${WORK_DIR}" -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
  "-DCMAKE_SHARED_LINKER_FLAGS=${LINKER_FLAGS}" "-DCMAKE_MODULE_LINKER_FLAGS=${LINKER_FLAGS}"
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE} ${args} ${options})
string(REGEX MATCHALL "-- [^\n]*" lines "${olk_out}")
list(LENGTH lines count)
message(STATUS "configured without a warning (${count} lines of status)")
