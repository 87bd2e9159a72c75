# Installs the module in two components: Runtime, the shared library with its
# SONAME link (the DLL on Windows), and Development, everything a host is
# built with: the headers, the layout record, the link to the library (the
# import library on Windows), the CMake package and the pkg-config file.
# The build tree is a CMake package too (OlkDefinitionConfig.cmake there).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The layout record differs from one architecture to another. With a
# multiarch libdir (lib/<triplet>, as Debian's) it goes to
# include/<triplet>, so that the headers of several architectures can be
# installed side by side; else beside Node.hpp.
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR MATCHES "(^|/)lib/${CMAKE_LIBRARY_ARCHITECTURE}$")
  set(olk_record_includedir "${CMAKE_INSTALL_INCLUDEDIR}/${CMAKE_LIBRARY_ARCHITECTURE}")
else()
  set(olk_record_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
endif()

# The folders a host includes from: the headers', and the record's where it
# has one of its own; each once.
set(olk_includedirs "${CMAKE_INSTALL_INCLUDEDIR}" "${olk_record_includedir}")
list(REMOVE_DUPLICATES olk_includedirs)

# First, in either component: stop if the prefix holds a module of another
# layout (OlkInstallCheck.cmake says why).
set(olk_record_destination "${olk_record_includedir}/olk/definition")
foreach(component IN ITEMS Runtime Development)
  install(CODE "set(OLK_NEW_RECORD \"${OLK_LAYOUT_INCLUDE_DIR}/olk/definition/LayoutRecord.hpp\")
set(OLK_RECORD_DESTINATION \"${olk_record_destination}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/OlkInstallCheck.cmake\")" COMPONENT ${component})
endforeach()

install(TARGETS OlkDefinition EXPORT OlkDefinitionTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  INCLUDES DESTINATION ${olk_includedirs})
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/" DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
install(FILES "${OLK_LAYOUT_INCLUDE_DIR}/olk/definition/LayoutRecord.hpp"
  DESTINATION ${olk_record_destination} COMPONENT Development)

set(olk_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/OlkDefinition")
install(EXPORT OlkDefinitionTargets NAMESPACE OlkDefinition:: DESTINATION "${olk_package_dir}"
  COMPONENT Development)
export(EXPORT OlkDefinitionTargets NAMESPACE OlkDefinition::
  FILE "${PROJECT_BINARY_DIR}/OlkDefinitionTargets.cmake")
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/OlkDefinitionConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/OlkDefinitionConfig.cmake" INSTALL_DESTINATION "${olk_package_dir}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/OlkDefinitionConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/OlkDefinitionConfig.cmake" "${PROJECT_BINARY_DIR}/OlkDefinitionConfigVersion.cmake"
  DESTINATION "${olk_package_dir}" COMPONENT Development)

# pkg-config: paths relative to the file's own folder, so that an installed
# tree may move, unless the libdir is absolute; then the paths are too. Each
# folder named in the file itself is escaped (OlkPkgConfig.cmake).
include(OlkPkgConfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  olk_pc_escape(olk_pc_prefix "${CMAKE_INSTALL_PREFIX}")
  olk_pc_escape(olk_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH olk_pc_up "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" olk_pc_up "${olk_pc_up}")
  set(olk_pc_prefix "\${pcfiledir}/${olk_pc_up}")
  olk_pc_escape(olk_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
  set(olk_pc_libdir "\${prefix}/${olk_pc_libdir}")
endif()
set(olk_pc_cflags)
foreach(dir IN LISTS olk_includedirs)
  olk_pc_escape(olk_pc_dir "${dir}")
  if(IS_ABSOLUTE "${dir}")
    list(APPEND olk_pc_cflags "-I${olk_pc_dir}")
  else()
    list(APPEND olk_pc_cflags "-I\${prefix}/${olk_pc_dir}")
  endif()
endforeach()
list(JOIN olk_pc_cflags " " olk_pc_cflags)
configure_file("${PROJECT_SOURCE_DIR}/cmake/OlkDefinition.pc.in" "${PROJECT_BINARY_DIR}/OlkDefinition.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/OlkDefinition.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
  COMPONENT Development)
