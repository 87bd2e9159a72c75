# Packages made with CPack, for OLK_DEFINITION_PACKAGE builds (the package
# and package-windows presets):
#   Linux    libolkdefinition20 (Runtime: the library with its SONAME link)
#            and libolkdefinition-dev (Development), Debian packages whose
#            runtime dependencies dpkg-shlibdeps computes and which carry a
#            shlibs file; a .tar.gz of the whole installed tree.
#   Windows  a .zip of the installed tree with the MinGW-w64 runtime DLLs the
#            module imports and a README for Windows users.
option(OLK_DEFINITION_PACKAGE "Install the packages' documents and configure CPack" OFF)
if(NOT OLK_DEFINITION_PACKAGE)
  return()
endif()

set(OLK_DEFINITION_PACKAGE_CONTACT "The OlkDefinition authors <maintainers@olkdefinition.invalid>"
  CACHE STRING "The packages' maintainer, as \"Name <address>\"")
set(olk_deb_release 1)
set(olk_deb_version "${PROJECT_VERSION}-${olk_deb_release}")
set(olk_package_src "${PROJECT_SOURCE_DIR}/cmake/package")

set(CPACK_PACKAGE_NAME OlkDefinition)
set(CPACK_PACKAGE_VENDOR "The OlkDefinition authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "in-memory trees of definition nodes")
set(CPACK_PACKAGE_CONTACT "${OLK_DEFINITION_PACKAGE_CONTACT}")
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  # The runtime DLLs the module imports, from the compiler's own folders.
  foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE olk_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${olk_dll}" OR NOT EXISTS "${olk_dll}")
      message(FATAL_ERROR "The runtime DLL ${dll} is not found beside ${CMAKE_CXX_COMPILER}")
    endif()
    install(FILES "${olk_dll}" DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  endforeach()
  install(FILES "${olk_package_src}/README-windows.txt" DESTINATION . RENAME README.txt COMPONENT Runtime)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Runtime Development)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${olk_deb_release})
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libolkdefinition${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  # ldconfig runs through libc's trigger. (CPack also writes a postinst and a
  # postrm that call it for every library under /usr/lib.) The symbols file
  # lists what the library exports, read from the built library.
  set(olk_symbols "${PROJECT_BINARY_DIR}/package/symbols")
  add_custom_command(OUTPUT "${olk_symbols}"
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:OlkDefinition>
            -DSONAME=$<TARGET_SONAME_FILE_NAME:OlkDefinition>
            -DPACKAGE=libolkdefinition${PROJECT_VERSION_MAJOR} -DDEV_PACKAGE=libolkdefinition-dev
            -DVERSION=${PROJECT_VERSION}
            -DOUT=${olk_symbols} -P "${olk_package_src}/symbols.cmake"
    DEPENDS OlkDefinition "${olk_package_src}/symbols.cmake"
    COMMENT "Writing the Debian symbols file")
  add_custom_target(olk_debian_symbols ALL DEPENDS "${olk_symbols}")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${olk_package_src}/triggers" "${olk_symbols}")
  # The synopsis of both is CPACK_PACKAGE_DESCRIPTION_SUMMARY.
  set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "OlkDefinition keeps trees of definition nodes in memory for the program
that loads it. A node carries an identifier and two texts and owns its
children, filed in byte order of their identifiers. Seven members of
olk::definition::Node add or update children, remove subtrees, look a node
up among a node and its children, search a subtree depth first and find the
owner of an identifier.
.
This package holds the shared library.")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libolkdefinition-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libolkdefinition${PROJECT_VERSION_MAJOR} (= ${olk_deb_version})")
  set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "OlkDefinition keeps trees of definition nodes in memory for the program
that loads it. A node carries an identifier and two texts and owns its
children, filed in byte order of their identifiers.
.
This package holds what a host is built with: the headers, the record of
the standard-library settings the library was built with, the link to the
library, the CMake package and the pkg-config file.")

  # Each Debian package carries the copyright file and the changelog in its
  # own documentation folder; the changelog compressed as Debian wants it.
  configure_file("${olk_package_src}/changelog.in" "${PROJECT_BINARY_DIR}/package/changelog.Debian" @ONLY)
  find_program(OLK_GZIP gzip REQUIRED)
  execute_process(COMMAND ${OLK_GZIP} -9nf "${PROJECT_BINARY_DIR}/package/changelog.Debian")
  foreach(component IN ITEMS Runtime Development)
    string(TOUPPER ${component} olk_upper)
    set(olk_doc "${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${olk_upper}_PACKAGE_NAME}")
    install(FILES "${olk_package_src}/copyright" "${PROJECT_BINARY_DIR}/package/changelog.Debian.gz"
      DESTINATION "${olk_doc}" COMPONENT ${component})
  endforeach()
endif()

# The Windows archive comes from a build of its own, cross-built with
# MinGW-w64 and tested under Wine (the package-windows workflow), which the
# package build runs where both are installed.
if(NOT WIN32)
  find_program(OLK_MINGW_CXX x86_64-w64-mingw32-g++-posix)
  find_program(OLK_WINE NAMES wine64 PATHS /usr/lib/wine)
  if(OLK_MINGW_CXX AND OLK_WINE AND EXISTS "${PROJECT_SOURCE_DIR}/CMakePresets.json")
    set(OLK_WINDOWS_PACKAGE_DIR "${PROJECT_SOURCE_DIR}/build/package-windows")
    add_custom_target(package_windows ALL
      COMMAND ${CMAKE_COMMAND} --workflow --preset package-windows
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      COMMENT "Making the Windows archive: the package-windows workflow"
      USES_TERMINAL)
  else()
    message(STATUS "MinGW-w64 or Wine not found: the Windows archive is not made")
  endif()
endif()

include(CPack)
