# Run by the install rules, before anything is copied: a prefix holds the
# module of one layout. The library and LayoutRecord.hpp have one name
# whatever the layout, so installing a module of another layout over an
# installed one would leave the hosts built against the first with a
# library they refuse to start with, and two configurations of a
# multi-configuration build would leave the record of one beside the
# library of the other. That install stops here instead. Set by the rule:
#   OLK_NEW_RECORD          the record of the configuration being installed
#   OLK_RECORD_DESTINATION  the record's install folder, as configured
if(IS_ABSOLUTE "${OLK_RECORD_DESTINATION}")
  set(olk_installed "$ENV{DESTDIR}${OLK_RECORD_DESTINATION}/LayoutRecord.hpp")
else()
  set(olk_installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${OLK_RECORD_DESTINATION}/LayoutRecord.hpp")
endif()
if(EXISTS "${olk_installed}")
  set(olk_pattern "^#define OLK_DEFINITION_MODULE_LAYOUT \"([A-Za-z0-9_]+)\"")
  file(STRINGS "${olk_installed}" olk_old REGEX "${olk_pattern}")
  file(STRINGS "${OLK_NEW_RECORD}" olk_new REGEX "${olk_pattern}")
  string(REGEX REPLACE "${olk_pattern}" "\\1" olk_old "${olk_old}")
  string(REGEX REPLACE "${olk_pattern}" "\\1" olk_new "${olk_new}")
  if(olk_old AND NOT olk_old STREQUAL olk_new)
    message(FATAL_ERROR "OlkDefinition: ${CMAKE_INSTALL_PREFIX} holds the module of another layout, "
      "${olk_old}, where this one is ${olk_new}. Both have one library name and one LayoutRecord.hpp, "
      "and the hosts built against the installed module would no longer start. Install each layout "
      "(each configuration of a multi-configuration build whose layouts differ) into a prefix of its "
      "own, or remove the installed module first.")
  endif()
endif()
