# Tests a package as its user installs it. Run as
#   cmake -DMODE=deb|tgz|zip -DSOURCE_DIR=<root> -DBUILD_DIR=<build> -DPACKAGE_DIR=<where the package is>
#         -DVERSION=<version> -DWORK_DIR=<dir> -DCXX=<compiler> -DCXX_FLAGS=<flags>
#         -DGENERATOR=<generator> [-DLINTIAN=<lintian>] [-DWINE=<wine>] -P artifacts.cmake
#   deb  lintian must report no error and no warning but those listed below;
#        the two packages hold what they should and depend as they should.
#        With OLK_DEFINITION_SYSTEM_INSTALL=1 in the environment, as root,
#        they are installed into this system with dpkg, the consumer is built
#        against the system's locations through find_package and pkg-config
#        and run, and the packages are purged again.
#   tgz  the archive holds the tree cmake --install makes; extracted into an
#        empty folder, the consumer builds and runs against it.
#   zip  extracted into an empty folder, the consumer is cross-built against
#        it with MinGW-w64 and runs under Wine with only the archive's bin/
#        on WINEPATH.
cmake_minimum_required(VERSION 3.21)  # IN_LIST in script mode
include("${CMAKE_CURRENT_LIST_DIR}/consumers.cmake")
set(consumer "${SOURCE_DIR}/tests/consumer")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Lintian's warnings that these packages carry, each for a reason:
# - initial-upload-closes-no-bugs: the packages are not uploaded to Debian,
#   so there is no bug asking for them to close.
# - maintscript-calls-ldconfig: CPack writes a postinst and a postrm that run
#   ldconfig; the packages also activate libc's ldconfig trigger, which is
#   what Debian asks for, and running it twice does no harm.
set(olk_lintian_allowed initial-upload-closes-no-bugs maintscript-calls-ldconfig)

function(olk_expect_match what text regex)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${what}: no match for '${regex}' in:\n${text}")
  endif()
endfunction()

# The files of a tree, relative to it, sorted.
function(olk_tree_files dir out)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*")
  list(SORT files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "deb")
  file(GLOB runtime "${PACKAGE_DIR}/libolkdefinition20_${VERSION}-*.deb")
  file(GLOB dev "${PACKAGE_DIR}/libolkdefinition-dev_${VERSION}-*.deb")
  if(NOT runtime OR NOT dev)
    message(FATAL_ERROR "the Debian packages are not in ${PACKAGE_DIR}")
  endif()
  execute_process(COMMAND ${LINTIAN} ${runtime} ${dev} OUTPUT_VARIABLE lintian ERROR_VARIABLE lintian_err)
  message(STATUS "lintian:\n${lintian}")
  string(REGEX MATCHALL "(^|\n)[EW]: [^\n]+" tags "${lintian}")
  foreach(tag IN LISTS tags)
    string(STRIP "${tag}" tag)
    if(tag MATCHES "^E: ")
      message(FATAL_ERROR "lintian reports an error: ${tag}")
    endif()
    string(REGEX REPLACE "^W: [^:]+: ([^ ]+).*" "\\1" name "${tag}")
    if(NOT name IN_LIST olk_lintian_allowed)
      message(FATAL_ERROR "lintian reports a warning not listed with its reason: ${tag}")
    endif()
  endforeach()

  olk_run(dpkg-deb --contents ${runtime})
  set(runtime_files "${olk_out}")
  olk_run(dpkg-deb --contents ${dev})
  set(dev_files "${olk_out}")
  foreach(pattern IN ITEMS "/libOlkDefinition\\.so\\.20 -> libOlkDefinition\\.so\\.${VERSION}"
                           "/libOlkDefinition\\.so\\.${VERSION}\n" "/usr/share/doc/libolkdefinition20/copyright"
                           "/usr/share/doc/libolkdefinition20/changelog\\.Debian\\.gz")
    olk_expect_match("libolkdefinition20" "${runtime_files}" "${pattern}")
  endforeach()
  foreach(pattern IN ITEMS "/usr/include/olk/definition/Node\\.hpp" "/usr/include/olk/definition/LayoutRecord\\.hpp"
                           "/libOlkDefinition\\.so -> libOlkDefinition\\.so\\.20" "/cmake/OlkDefinition/OlkDefinitionConfig\\.cmake"
                           "/pkgconfig/OlkDefinition\\.pc" "/usr/share/doc/libolkdefinition-dev/copyright")
    olk_expect_match("libolkdefinition-dev" "${dev_files}" "${pattern}")
  endforeach()
  if(dev_files MATCHES "libOlkDefinition\\.so\\.${VERSION}" OR runtime_files MATCHES "include/")
    message(FATAL_ERROR "a file is in the wrong package")
  endif()
  olk_run(dpkg-deb --field ${runtime} Depends)
  olk_expect_match("libolkdefinition20 Depends" "${olk_out}" "libc6 \\(>= [0-9.]+\\).*libstdc\\+\\+6 \\(>= [0-9.]+\\)")
  message(STATUS "libolkdefinition20 depends on: ${olk_out}")
  olk_run(dpkg-deb --field ${dev} Depends)
  olk_expect_match("libolkdefinition-dev Depends" "${olk_out}" "^libolkdefinition20 \\(= ${VERSION}-[0-9]+\\)")
  olk_run(dpkg-deb --info ${runtime} shlibs)
  olk_expect_match("shlibs" "${olk_out}" "^libOlkDefinition 20 libolkdefinition20 \\(>= ${VERSION}-[0-9]+\\)")
  olk_run(dpkg-deb --info ${runtime} symbols)
  olk_expect_match("symbols" "${olk_out}" " _ZN3olk10definition4Node7nodeAddERKNS0_4ItemE@OLK_DEFINITION_[0-9]+_[a-z0-9_]+ ${VERSION}\n")

  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT "$ENV{OLK_DEFINITION_SYSTEM_INSTALL}" STREQUAL "1" OR NOT uid STREQUAL "0")
    message(STATUS "not installed into this system (that needs root and OLK_DEFINITION_SYSTEM_INSTALL=1)")
    return()
  endif()
  execute_process(COMMAND dpkg-query -W "-f=\${Status}\n" libolkdefinition20 libolkdefinition-dev
    OUTPUT_VARIABLE status ERROR_QUIET)
  if(status MATCHES "installed")
    message(FATAL_ERROR "the packages are installed already: this test installs and removes them")
  endif()
  execute_process(COMMAND dpkg -i ${runtime} ${dev} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    # Built against the system's own locations: no prefix, no search path.
    execute_process(COMMAND ${CMAKE_COMMAND} -DCONSUMER=${consumer} -DWORK_DIR=${WORK_DIR} -DGENERATOR=${GENERATOR}
                            -DCXX=${CXX} "-DCXX_FLAGS=${CXX_FLAGS}" -P "${CMAKE_CURRENT_LIST_DIR}/system_consumer.cmake"
      RESULT_VARIABLE rc_consumer OUTPUT_VARIABLE out_consumer ERROR_VARIABLE err_consumer)
  endif()
  execute_process(COMMAND dpkg --purge libolkdefinition-dev libolkdefinition20 RESULT_VARIABLE rc_remove
    OUTPUT_QUIET ERROR_VARIABLE err_remove)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg -i failed:\n${out}${err}")
  endif()
  message(STATUS "installed with dpkg -i:\n${out_consumer}")
  if(NOT rc_consumer EQUAL 0)
    message(FATAL_ERROR "the consumer fails against the installed packages:\n${out_consumer}${err_consumer}")
  endif()
  if(NOT rc_remove EQUAL 0)
    message(FATAL_ERROR "dpkg --purge failed:\n${err_remove}")
  endif()
  message(STATUS "removed again with dpkg --purge")
elseif(MODE STREQUAL "tgz")
  set(archive "${PACKAGE_DIR}/OlkDefinition-${VERSION}-Linux.tar.gz")
  file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${WORK_DIR}/extracted")
  set(prefix "${WORK_DIR}/extracted/OlkDefinition-${VERSION}-Linux")
  olk_run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/installed")
  olk_tree_files("${prefix}" archive_files)
  olk_tree_files("${WORK_DIR}/installed" installed_files)
  if(NOT archive_files STREQUAL installed_files)
    message(FATAL_ERROR "the archive holds\n${archive_files}\nwhere cmake --install makes\n${installed_files}")
  endif()
  string(REPLACE ";" "\n  " listing "${archive_files}")
  message(STATUS "${archive}, as cmake --install:\n  ${listing}")
  olk_consumer_cmake("${prefix}" "${prefix}/${LIBDIR}")
  olk_consumer_pkg_config("${prefix}/${LIBDIR}")
elseif(MODE STREQUAL "zip")
  set(archive "${PACKAGE_DIR}/OlkDefinition-${VERSION}-win64.zip")
  file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${WORK_DIR}/extracted")
  set(root "${WORK_DIR}/extracted/OlkDefinition-${VERSION}-win64")
  olk_tree_files("${root}" files)
  foreach(file IN ITEMS bin/OlkDefinition.dll bin/libstdc++-6.dll bin/libgcc_s_seh-1.dll bin/libwinpthread-1.dll
                        lib/OlkDefinition.dll.a include/olk/definition/Node.hpp include/olk/definition/LayoutRecord.hpp
                        lib/cmake/OlkDefinition/OlkDefinitionConfig.cmake README.txt)
    if(NOT file IN_LIST files)
      message(FATAL_ERROR "${archive} lacks ${file}; it holds ${files}")
    endif()
  endforeach()
  string(REPLACE ";" "\n  " listing "${files}")
  message(STATUS "${archive}:\n  ${listing}")
  olk_run("${CMAKE_COMMAND}" -S "${consumer}" -B "${WORK_DIR}/consumer" -G "${GENERATOR}"
    "-DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake"
    "-DOlkDefinition_DIR=${root}/lib/cmake/OlkDefinition")
  olk_run("${CMAKE_COMMAND}" --build "${WORK_DIR}/consumer")
  set(ENV{WINEPATH} "${root}/bin")
  set(ENV{WINEDEBUG} "-all")
  olk_run("${WINE}" "${WORK_DIR}/consumer/consumer.exe")
  message(STATUS "cross-built consumer under Wine, only the archive's bin/ on WINEPATH: ${olk_out}")
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
