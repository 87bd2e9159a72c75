# The release artifacts, for OLK_DEFINITION_PACKAGE builds (the package
# preset): the target `packages` writes into <build>/packages
#   libolkdefinition20_<version>-1_<arch>.deb          the shared library
#   libolkdefinition-dev_<version>-1_<arch>.deb        what a host is built with
#   libolkdefinition20-dbgsym_<version>-1_<arch>.deb   the library's debug symbols
#   OlkDefinition-<version>-Linux.tar.gz               the installed tree, lib/ layout
#   OlkDefinition-<version>-win64.zip                  the DLL cross-built with MinGW-w64,
#                                                      where it and Wine are installed
#   OlkDefinition-<version>-source.tar.gz              the sources of the commit, with
#                                                      MANIFEST
#   SHA256SUMS
# Every artifact is reproducible: the same bytes from any folder, at any
# time, under any umask, user, file system or time zone, from a git
# checkout or from the sources its source tarball holds (no git there:
# MANIFEST gives the files, their modes and the release's time). Their
# times are SOURCE_DATE_EPOCH, or the last commit's when it is not set;
# owners are root, modes fixed, entries sorted. cmake/package/packages.cmake
# makes them.
option(OLK_DEFINITION_PACKAGE "Make the release artifacts (target packages)" OFF)
if(NOT OLK_DEFINITION_PACKAGE OR WIN32)
  return()
endif()

set(OLK_DEFINITION_PACKAGE_CONTACT "The OlkDefinition authors <maintainers@olkdefinition.invalid>"
  CACHE STRING "The packages' maintainer, as \"Name <address>\"")

find_program(OLK_PYTHON NAMES python3 REQUIRED)
find_program(OLK_DPKG NAMES dpkg)
find_program(OLK_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(OLK_WINE NAMES wine64 PATHS /usr/lib/wine)
find_program(OLK_GIT NAMES git)
if(OLK_DPKG)
  execute_process(COMMAND ${OLK_DPKG} --print-architecture OUTPUT_VARIABLE olk_deb_arch
    OUTPUT_STRIP_TRAILING_WHITESPACE)
else()
  message(STATUS "dpkg not found: the Debian packages are not made")
endif()
if(NOT OLK_MINGW_CXX OR NOT OLK_WINE OR NOT EXISTS "${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake")
  message(STATUS "MinGW-w64 or Wine not found: the Windows archive is not made")
  set(OLK_MINGW_CXX "")
endif()
# Where the artifact tests find the Windows archive: made by the packages
# target, or not at all.
set(OLK_WINDOWS_PACKAGE ${OLK_MINGW_CXX})

add_custom_target(packages
  COMMAND ${CMAKE_COMMAND}
          -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBUILD_DIR=${PROJECT_BINARY_DIR}
          -DOUT_DIR=${PROJECT_BINARY_DIR}/packages -DVERSION=${PROJECT_VERSION}
          -DVERSION_MAJOR=${PROJECT_VERSION_MAJOR} "-DCONTACT=${OLK_DEFINITION_PACKAGE_CONTACT}"
          -DGENERATOR=${CMAKE_GENERATOR} -DCXX=${CMAKE_CXX_COMPILER} "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
          -DLIBDIR=${CMAKE_INSTALL_LIBDIR} -DTRIPLET=${CMAKE_LIBRARY_ARCHITECTURE}
          -DMODULE=$<TARGET_FILE:OlkDefinition> -DSONAME=$<TARGET_SONAME_FILE_NAME:OlkDefinition>
          -DDEB_ARCH=${olk_deb_arch} -DNM=${CMAKE_NM} -DOBJCOPY=${CMAKE_OBJCOPY} -DSTRIP=${CMAKE_STRIP}
          -DREADELF=${CMAKE_READELF} -DPYTHON=${OLK_PYTHON} -DGIT=${OLK_GIT}
          -DMINGW_CXX=${OLK_MINGW_CXX} -DWINE=${OLK_WINE}
          -P ${PROJECT_SOURCE_DIR}/cmake/package/packages.cmake
  DEPENDS OlkDefinition
  COMMENT "Making the release artifacts in ${PROJECT_BINARY_DIR}/packages"
  USES_TERMINAL
  VERBATIM)
