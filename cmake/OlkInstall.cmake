# Installs the module, its headers, a CMake package and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS OlkDefinition EXPORT OlkDefinitionTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/" DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES "${OLK_LAYOUT_INCLUDE_DIR}/olk/definition/LayoutRecord.hpp"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/olk/definition)

set(olk_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/OlkDefinition")
install(EXPORT OlkDefinitionTargets NAMESPACE OlkDefinition:: DESTINATION "${olk_package_dir}")
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/OlkDefinitionConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/OlkDefinitionConfig.cmake" INSTALL_DESTINATION "${olk_package_dir}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/OlkDefinitionConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/OlkDefinitionConfig.cmake" "${PROJECT_BINARY_DIR}/OlkDefinitionConfigVersion.cmake"
  DESTINATION "${olk_package_dir}")

configure_file("${PROJECT_SOURCE_DIR}/cmake/OlkDefinition.pc.in" "${PROJECT_BINARY_DIR}/OlkDefinition.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/OlkDefinition.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
