# Installs the module in two components: Runtime, the shared library with its
# SONAME link (the DLL on Windows), and Development, everything a host is
# built with: the headers, the layout record, the link to the library (the
# import library on Windows), the CMake package and the pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# First, in either component: stop if the prefix holds a module of another
# layout (OlkInstallCheck.cmake says why).
set(olk_record_destination "${CMAKE_INSTALL_INCLUDEDIR}/olk/definition")
foreach(component IN ITEMS Runtime Development)
  install(CODE "set(OLK_NEW_RECORD \"${OLK_LAYOUT_INCLUDE_DIR}/olk/definition/LayoutRecord.hpp\")
set(OLK_RECORD_DESTINATION \"${olk_record_destination}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/OlkInstallCheck.cmake\")" COMPONENT ${component})
endforeach()

install(TARGETS OlkDefinition EXPORT OlkDefinitionTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/" DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
install(FILES "${OLK_LAYOUT_INCLUDE_DIR}/olk/definition/LayoutRecord.hpp"
  DESTINATION ${olk_record_destination} COMPONENT Development)

set(olk_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/OlkDefinition")
install(EXPORT OlkDefinitionTargets NAMESPACE OlkDefinition:: DESTINATION "${olk_package_dir}"
  COMPONENT Development)
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/OlkDefinitionConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/OlkDefinitionConfig.cmake" INSTALL_DESTINATION "${olk_package_dir}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/OlkDefinitionConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/OlkDefinitionConfig.cmake" "${PROJECT_BINARY_DIR}/OlkDefinitionConfigVersion.cmake"
  DESTINATION "${olk_package_dir}" COMPONENT Development)

# pkg-config: paths relative to the file's own folder, so that an installed
# tree may move, unless the libdir is absolute; then the paths are too.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(olk_pc_prefix "${CMAKE_INSTALL_PREFIX}")
  set(olk_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH olk_pc_up "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" olk_pc_up "${olk_pc_up}")
  set(olk_pc_prefix "\${pcfiledir}/${olk_pc_up}")
  set(olk_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(olk_pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(olk_pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file("${PROJECT_SOURCE_DIR}/cmake/OlkDefinition.pc.in" "${PROJECT_BINARY_DIR}/OlkDefinition.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/OlkDefinition.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
  COMPONENT Development)
