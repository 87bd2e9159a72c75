# Tests a release artifact as its user takes it. Run as
#   cmake -DMODE=deb|tgz|zip|source|sums -DSOURCE_DIR=<root> -DBUILD_DIR=<build>
#         -DPACKAGE_DIR=<the artifacts> -DVERSION=<version> -DLIBDIR=<libdir> -DTRIPLET=<multiarch triplet>
#         -DWORK_DIR=<dir> -DCXX=<compiler> -DCXX_FLAGS=<flags> -DGENERATOR=<generator>
#         [-DLINTIAN=<lintian>] [-DWINE=<wine>] [-DHARDENING_CHECK=<hardening-check>]
#         [-DLAYOUT_INCLUDE_DIR=<the layout record's folder>] -P artifacts.cmake
#   deb     lintian must report no error and no warning but those listed below;
#           the three packages hold what they should, are Multi-Arch: same,
#           each with its own synopsis, and depend as they should; the
#           library has no maintainer scripts. With
#           OLK_DEFINITION_SYSTEM_INSTALL=1 in the environment, as root, they
#           are installed into this system with dpkg, the consumer is built
#           against the system's locations through find_package and
#           pkg-config and run, and the packages are purged again.
#   tgz     the archive holds the tree cmake --install makes with lib/ and
#           nothing of Debian's, every entry root's; extracted into a folder
#           whose name has a space, the consumer builds and runs against it.
#   zip     the DLLs are stripped, the module's copyright file and the
#           runtime DLLs' licences beside them; extracted, the consumer is
#           cross-built against it with MinGW-w64 and runs under Wine with
#           only the archive's bin/ on WINEPATH.
#   source  the source tarball holds the commit's files with their modes
#           (from a git checkout; else those the sources' MANIFEST names),
#           and a MANIFEST that names them, the commit and the release's
#           time.
#   sums    SHA256SUMS lists every artifact with its checksum, and
#           sha256sum -c agrees.
#   hardening  hardening-check's report on the packaged library is the one
#           docs/packaging.md gives, for the reasons it gives: the objects
#           of the start-up code lack the control-flow marking the module's
#           own object has, and the module's code is the same with and
#           without _FORTIFY_SOURCE and -fstack-clash-protection.
cmake_minimum_required(VERSION 3.21)  # IN_LIST in script mode
include("${CMAKE_CURRENT_LIST_DIR}/consumers.cmake")
set(consumer "${SOURCE_DIR}/tests/consumer")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Lintian's warnings that these packages carry, each for a reason:
# - initial-upload-closes-no-bugs: the packages are not uploaded to Debian,
#   so there is no bug asking for them to close.
set(olk_lintian_allowed initial-upload-closes-no-bugs)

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

# Every entry of a tar archive belongs to root.
function(olk_expect_root_owned archive)
  olk_run(tar -tvzf "${archive}")
  string(REGEX MATCHALL "\n[^\n]+" lines "\n${olk_out}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^\n[-dlrwx]+ root/root ")
      message(FATAL_ERROR "${archive}: an entry not root's: ${line}")
    endif()
  endforeach()
endfunction()

# The commit and its time when SOURCE_DIR is the top of a git checkout;
# empty for the sources of a source tarball, or in a folder of another
# checkout.
function(olk_git_head out_commit out_epoch)
  set(${out_commit} "" PARENT_SCOPE)
  execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --show-prefix RESULT_VARIABLE rc
    OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0 AND prefix STREQUAL "")
    execute_process(COMMAND git -C "${SOURCE_DIR}" log -1 "--format=%H %ct" RESULT_VARIABLE rc
      OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(rc EQUAL 0 AND head MATCHES "^([0-9a-f]+) ([0-9]+)$")
      set(${out_commit} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      set(${out_epoch} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# The release's time: SOURCE_DATE_EPOCH, else the last commit's, else the
# one the sources' MANIFEST records.
function(olk_release_epoch out)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch STREQUAL "")
    olk_git_head(commit epoch)
  endif()
  if(epoch STREQUAL "" AND EXISTS "${SOURCE_DIR}/MANIFEST")
    file(STRINGS "${SOURCE_DIR}/MANIFEST" line REGEX "^SOURCE_DATE_EPOCH [0-9]+$")
    string(REGEX REPLACE "^SOURCE_DATE_EPOCH " "" epoch "${line}")
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no release time: SOURCE_DATE_EPOCH is unset, and ${SOURCE_DIR} is neither "
      "a git checkout nor holds MANIFEST")
  endif()
  set(${out} "${epoch}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "deb")
  set(deb_version_glob "${VERSION}-*")
  foreach(name IN ITEMS runtime dev dbgsym)
    set(package_name_runtime libolkdefinition20)
    set(package_name_dev libolkdefinition-dev)
    set(package_name_dbgsym libolkdefinition20-dbgsym)
    file(GLOB ${name} "${PACKAGE_DIR}/${package_name_${name}}_${deb_version_glob}.deb")
    if(NOT ${name})
      message(FATAL_ERROR "${package_name_${name}} is not in ${PACKAGE_DIR}")
    endif()
  endforeach()
  execute_process(COMMAND ${LINTIAN} ${runtime} ${dev} ${dbgsym} OUTPUT_VARIABLE lintian ERROR_VARIABLE lintian_err)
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

  foreach(name IN ITEMS runtime dev dbgsym)
    olk_run(dpkg-deb --contents ${${name}})
    set(${name}_files "${olk_out}")
    message(STATUS "${package_name_${name}}:\n${olk_out}")
  endforeach()
  foreach(pattern IN ITEMS "/usr/${LIBDIR}/libOlkDefinition\\.so\\.20 -> libOlkDefinition\\.so\\.${VERSION}"
                           "/usr/${LIBDIR}/libOlkDefinition\\.so\\.${VERSION}\n" "/usr/share/doc/libolkdefinition20/copyright"
                           "/usr/share/doc/libolkdefinition20/changelog\\.Debian\\.gz")
    olk_expect_match("libolkdefinition20" "${runtime_files}" "${pattern}")
  endforeach()
  foreach(pattern IN ITEMS "/usr/include/olk/definition/Node\\.hpp"
                           "/usr/include/${TRIPLET}/olk/definition/LayoutRecord\\.hpp"
                           "/usr/${LIBDIR}/libOlkDefinition\\.so -> libOlkDefinition\\.so\\.20"
                           "/usr/${LIBDIR}/cmake/OlkDefinition/OlkDefinitionConfig\\.cmake"
                           "/usr/${LIBDIR}/pkgconfig/OlkDefinition\\.pc" "/usr/share/doc/libolkdefinition-dev/copyright")
    olk_expect_match("libolkdefinition-dev" "${dev_files}" "${pattern}")
  endforeach()
  foreach(pattern IN ITEMS "/usr/lib/debug/\\.build-id/[0-9a-f][0-9a-f]/[0-9a-f]+\\.debug\n"
                           "/usr/share/doc/libolkdefinition20-dbgsym -> libolkdefinition20")
    olk_expect_match("libolkdefinition20-dbgsym" "${dbgsym_files}" "${pattern}")
  endforeach()
  if(dev_files MATCHES "libOlkDefinition\\.so\\.${VERSION}" OR runtime_files MATCHES "include/"
     OR dev_files MATCHES "/usr/include/olk/definition/LayoutRecord\\.hpp")
    message(FATAL_ERROR "a file is in the wrong package")
  endif()

  set(synopses "")
  foreach(name IN ITEMS runtime dev dbgsym)
    olk_run(dpkg-deb --field ${${name}} Multi-Arch)
    olk_expect_match("${package_name_${name}} Multi-Arch" "${olk_out}" "^same\n")
    olk_run(dpkg-deb --field ${${name}} Description)
    string(REGEX MATCH "^[^\n]+" synopsis "${olk_out}")
    if(synopsis IN_LIST synopses)
      message(FATAL_ERROR "${package_name_${name}} has the synopsis of another package: ${synopsis}")
    endif()
    list(APPEND synopses "${synopsis}")
  endforeach()
  message(STATUS "synopses: ${synopses}")
  olk_run(dpkg-deb --field ${runtime} Depends)
  olk_expect_match("libolkdefinition20 Depends" "${olk_out}"
    "libc6 \\(>= [0-9.]+\\), libgcc-s1 \\(>= [0-9.]+\\), libstdc\\+\\+6 \\(>= [0-9.]+\\)")
  message(STATUS "libolkdefinition20 depends on: ${olk_out}")
  foreach(name IN ITEMS dev dbgsym)
    olk_run(dpkg-deb --field ${${name}} Depends)
    olk_expect_match("${package_name_${name}} Depends" "${olk_out}" "^libolkdefinition20 \\(= ${VERSION}-[0-9]+\\)")
  endforeach()
  olk_run(dpkg-deb --info ${runtime})
  if(olk_out MATCHES "postinst|postrm|preinst|prerm")
    message(FATAL_ERROR "libolkdefinition20 has maintainer scripts:\n${olk_out}")
  endif()
  olk_run(dpkg-deb --info ${runtime} triggers)
  olk_expect_match("triggers" "${olk_out}" "^activate-noawait ldconfig")
  olk_run(dpkg-deb --info ${runtime} shlibs)
  olk_expect_match("shlibs" "${olk_out}" "^libOlkDefinition 20 libolkdefinition20 \\(>= ${VERSION}-[0-9]+\\)")
  olk_run(dpkg-deb --info ${runtime} symbols)
  file(READ "${SOURCE_DIR}/cmake/package/libolkdefinition20.symbols" committed)
  if(NOT olk_out STREQUAL committed)
    message(FATAL_ERROR "the package's symbols file is not the committed one:\n${olk_out}")
  endif()
  # The changelog is dated from the release.
  file(ARCHIVE_EXTRACT INPUT ${runtime} DESTINATION "${WORK_DIR}/runtime-deb")
  file(GLOB data "${WORK_DIR}/runtime-deb/data.tar.*")
  file(ARCHIVE_EXTRACT INPUT ${data} DESTINATION "${WORK_DIR}/runtime-data")
  execute_process(COMMAND gzip -dc "${WORK_DIR}/runtime-data/usr/share/doc/libolkdefinition20/changelog.Debian.gz"
    OUTPUT_VARIABLE changelog)
  olk_release_epoch(epoch)
  set(given "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${given}")
  string(FIND "${changelog}" ">  ${date}\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "changelog.Debian is not dated ${date}, the release's time:\n${changelog}")
  endif()
  message(STATUS "changelog.Debian dated ${date}, the release's time")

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
  execute_process(COMMAND dpkg -i ${runtime} ${dev} ${dbgsym} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    # Built against the system's own locations: no prefix, no search path.
    execute_process(COMMAND ${CMAKE_COMMAND} -DCONSUMER=${consumer} -DWORK_DIR=${WORK_DIR} -DGENERATOR=${GENERATOR}
                            -DCXX=${CXX} "-DCXX_FLAGS=${CXX_FLAGS}" -P "${CMAKE_CURRENT_LIST_DIR}/system_consumer.cmake"
      RESULT_VARIABLE rc_consumer OUTPUT_VARIABLE out_consumer ERROR_VARIABLE err_consumer)
  endif()
  execute_process(COMMAND dpkg --purge libolkdefinition20-dbgsym libolkdefinition-dev libolkdefinition20
    RESULT_VARIABLE rc_remove OUTPUT_QUIET ERROR_VARIABLE err_remove)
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
  olk_expect_root_owned("${archive}")
  set(extracted "${WORK_DIR}/extracted here")
  file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${extracted}")
  set(prefix "${extracted}/OlkDefinition-${VERSION}-Linux")
  olk_run("${CMAKE_COMMAND}" --install "${BUILD_DIR}/package-tgz" --prefix "${WORK_DIR}/installed")
  file(MAKE_DIRECTORY "${WORK_DIR}/installed/share/doc/OlkDefinition")
  file(TOUCH "${WORK_DIR}/installed/share/doc/OlkDefinition/copyright")
  olk_tree_files("${prefix}" archive_files)
  olk_tree_files("${WORK_DIR}/installed" installed_files)
  if(NOT archive_files STREQUAL installed_files)
    message(FATAL_ERROR "the archive holds\n${archive_files}\nwhere cmake --install makes\n${installed_files}")
  endif()
  if(archive_files MATCHES "${TRIPLET}|Debian|debian")
    message(FATAL_ERROR "the archive holds a Debian file or folder: ${archive_files}")
  endif()
  foreach(file IN ITEMS lib/cmake/OlkDefinition/OlkDefinitionConfig.cmake lib/pkgconfig/OlkDefinition.pc
                        include/olk/definition/LayoutRecord.hpp share/doc/OlkDefinition/copyright)
    if(NOT file IN_LIST archive_files)
      message(FATAL_ERROR "${archive} lacks ${file}")
    endif()
  endforeach()
  string(REPLACE ";" "\n  " listing "${archive_files}")
  message(STATUS "${archive}, as cmake --install:\n  ${listing}")
  olk_consumer_cmake("${prefix}" "${prefix}/lib")
  olk_consumer_pkg_config("${prefix}/lib" "${prefix}/include")
elseif(MODE STREQUAL "zip")
  set(archive "${PACKAGE_DIR}/OlkDefinition-${VERSION}-win64.zip")
  file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${WORK_DIR}/extracted")
  set(root "${WORK_DIR}/extracted/OlkDefinition-${VERSION}-win64")
  olk_tree_files("${root}" files)
  foreach(file IN ITEMS bin/OlkDefinition.dll bin/libstdc++-6.dll bin/libgcc_s_seh-1.dll bin/libwinpthread-1.dll
                        lib/OlkDefinition.dll.a include/olk/definition/Node.hpp include/olk/definition/LayoutRecord.hpp
                        lib/cmake/OlkDefinition/OlkDefinitionConfig.cmake README.txt licences/GPL-3.txt
                        licences/GCC-RUNTIME-LIBRARY-EXCEPTION-3.1.txt licences/winpthreads.txt
                        licences/copyright-gcc-mingw-w64.txt licences/copyright-mingw-w64.txt
                        licences/copyright-OlkDefinition.txt)
    if(NOT file IN_LIST files)
      message(FATAL_ERROR "${archive} lacks ${file}; it holds ${files}")
    endif()
  endforeach()
  file(READ "${root}/licences/GCC-RUNTIME-LIBRARY-EXCEPTION-3.1.txt" exception)
  olk_expect_match("the exception" "${exception}" "^GCC RUNTIME LIBRARY EXCEPTION\n\nVersion 3\\.1.*requirements of the license of GCC\\.\n$")
  file(READ "${root}/licences/winpthreads.txt" expat)
  olk_expect_match("winpthreads' licence" "${expat}" "Permission is hereby granted, free of charge.*IN THE\nSOFTWARE\\.")
  file(READ "${root}/licences/GPL-3.txt" gpl)
  olk_expect_match("the GPL" "${gpl}" "GNU GENERAL PUBLIC LICENSE\n +Version 3")
  file(READ "${root}/licences/copyright-OlkDefinition.txt" copyright)
  file(READ "${SOURCE_DIR}/cmake/package/copyright" committed)
  if(NOT copyright STREQUAL committed)
    message(FATAL_ERROR "licences/copyright-OlkDefinition.txt is not cmake/package/copyright:\n${copyright}")
  endif()
  # Every DLL stripped: no debug section, and an empty symbol table.
  foreach(dll IN ITEMS OlkDefinition.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    olk_run(x86_64-w64-mingw32-objdump -h "${root}/bin/${dll}")
    string(REGEX MATCHALL "\\.debug_[a-z_]+" sections "${olk_out}")
    if(sections)
      message(FATAL_ERROR "${dll} keeps its debug information: ${sections}")
    endif()
    olk_run(x86_64-w64-mingw32-objdump -t "${root}/bin/${dll}")
    if(NOT olk_out MATCHES "SYMBOL TABLE:\nno symbols\n")
      string(SUBSTRING "${olk_out}" 0 600 head)
      message(FATAL_ERROR "${dll} keeps a symbol table:\n${head}")
    endif()
    file(SIZE "${root}/bin/${dll}" size)
    message(STATUS "${dll}: ${size} bytes, no debug section, no symbol")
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
elseif(MODE STREQUAL "source")
  set(name "OlkDefinition-${VERSION}-source")
  set(archive "${PACKAGE_DIR}/${name}.tar.gz")
  olk_expect_root_owned("${archive}")
  # What it must hold: the commit's files, with git's modes, or those the
  # sources' own MANIFEST names; and MANIFEST.
  olk_git_head(commit commit_epoch)
  set(expected)
  if(commit)
    olk_run(git -c core.quotePath=false -C "${SOURCE_DIR}" ls-tree -r HEAD)
    string(REGEX MATCHALL "[^\n]+" entries "${olk_out}")
    foreach(entry IN LISTS entries)
      if(NOT entry MATCHES "^100(644|755) blob [0-9a-f]+\t(.+)$")
        message(FATAL_ERROR "the commit holds what a source tarball cannot: ${entry}")
      endif()
      list(APPEND expected "0${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    endforeach()
    set(from "the commit ${commit}")
  else()
    file(STRINGS "${SOURCE_DIR}/MANIFEST" expected REGEX "^0(644|755) ")
    set(from "${SOURCE_DIR}/MANIFEST")
  endif()
  set(expected_entries "0644 MANIFEST")
  foreach(file IN LISTS expected)
    list(APPEND expected_entries "${file}")
  endforeach()
  list(SORT expected_entries)
  # What it holds: files with their modes; every folder 0755.
  olk_run(tar -tvzf "${archive}")
  string(REGEX MATCHALL "[^\n]+" lines "${olk_out}")
  set(entries)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([-d])([-rwx]+) root/root +[0-9]+ [0-9-]+ [0-9:]+ ${name}/(.*)$")
      message(FATAL_ERROR "${archive}: not an entry below ${name}/: ${line}")
    endif()
    set(type "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_3}")
    if(CMAKE_MATCH_2 STREQUAL "rwxr-xr-x")
      set(mode 0755)
    elseif(CMAKE_MATCH_2 STREQUAL "rw-r--r--")
      set(mode 0644)
    else()
      message(FATAL_ERROR "${archive}: a mode neither 0755 nor 0644: ${line}")
    endif()
    if(type STREQUAL "d")
      if(NOT mode STREQUAL "0755")
        message(FATAL_ERROR "${archive}: a folder not 0755: ${line}")
      endif()
    else()
      list(APPEND entries "${mode} ${path}")
    endif()
  endforeach()
  list(SORT entries)
  if(NOT entries STREQUAL expected_entries)
    set(extra ${entries})
    list(REMOVE_ITEM extra ${expected_entries})
    set(missing ${expected_entries})
    list(REMOVE_ITEM missing ${entries})
    message(FATAL_ERROR "the source tarball's files and modes are not those of ${from}: it holds besides "
      "(or with another mode) ${extra}; it lacks ${missing}")
  endif()
  # Its MANIFEST names the same files, the commit and the release's time.
  olk_run(tar -xzOf "${archive}" "${name}/MANIFEST")
  set(manifest "${olk_out}")
  string(REGEX MATCHALL "[^\n]+" manifest_lines "${manifest}")
  set(listed)
  foreach(line IN LISTS manifest_lines)
    if(line MATCHES "^0(644|755) ")
      list(APPEND listed "${line}")
    endif()
  endforeach()
  if(NOT listed STREQUAL expected)
    message(FATAL_ERROR "the source tarball's MANIFEST lists other files or modes than ${from}:\n${manifest}")
  endif()
  olk_release_epoch(epoch)
  olk_expect_match("MANIFEST" "${manifest}" "\nSOURCE_DATE_EPOCH ${epoch}\n")
  if(commit)
    olk_expect_match("MANIFEST" "${manifest}" "\ncommit ${commit}\n")
  elseif("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    file(READ "${SOURCE_DIR}/MANIFEST" given)
    if(NOT manifest STREQUAL given)
      message(FATAL_ERROR "made from the sources of a source tarball, the source tarball holds another MANIFEST:\n${manifest}")
    endif()
  endif()
  list(LENGTH expected count)
  message(STATUS "${archive}: the ${count} files of ${from} with their modes, and MANIFEST, "
    "SOURCE_DATE_EPOCH ${epoch}")
elseif(MODE STREQUAL "sums")
  file(STRINGS "${PACKAGE_DIR}/SHA256SUMS" lines)
  file(GLOB artifacts RELATIVE "${PACKAGE_DIR}" "${PACKAGE_DIR}/*")
  list(REMOVE_ITEM artifacts SHA256SUMS)
  list(LENGTH lines count)
  list(LENGTH artifacts expected)
  if(NOT count EQUAL expected)
    message(FATAL_ERROR "SHA256SUMS lists ${count} artifacts, the folder holds ${expected}")
  endif()
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
      message(FATAL_ERROR "not a line of SHA256SUMS: ${line}")
    endif()
    set(name "${CMAKE_MATCH_2}")
    set(sum "${CMAKE_MATCH_1}")
    file(SHA256 "${PACKAGE_DIR}/${name}" actual)
    if(NOT sum STREQUAL actual)
      message(FATAL_ERROR "${name}: SHA256SUMS says ${sum}, the file is ${actual}")
    endif()
    message(STATUS "${sum}  ${name}")
  endforeach()
  find_program(SHA256SUM sha256sum)
  if(SHA256SUM)
    execute_process(COMMAND ${SHA256SUM} -c SHA256SUMS WORKING_DIRECTORY "${PACKAGE_DIR}"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "sha256sum -c SHA256SUMS fails:\n${out}")
    endif()
    message(STATUS "sha256sum -c SHA256SUMS:\n${out}")
  endif()
elseif(MODE STREQUAL "hardening")
  file(GLOB runtime "${PACKAGE_DIR}/libolkdefinition20_${VERSION}-*.deb")
  file(ARCHIVE_EXTRACT INPUT ${runtime} DESTINATION "${WORK_DIR}/deb")
  file(GLOB data "${WORK_DIR}/deb/data.tar.*")
  file(ARCHIVE_EXTRACT INPUT ${data} DESTINATION "${WORK_DIR}/data")
  set(library "${WORK_DIR}/data/usr/${LIBDIR}/libOlkDefinition.so.${VERSION}")
  # It exits with 1 for the two it counts as failures.
  execute_process(COMMAND ${HARDENING_CHECK} "${library}" RESULT_VARIABLE rc OUTPUT_VARIABLE report
    ERROR_VARIABLE err)
  string(REPLACE "${library}:\n" "" report "${report}")
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "hardening-check exits with ${rc}, not 1:\n${report}${err}")
  endif()
  set(expected " Position Independent Executable: no, regular shared library (ignored)
 Stack protected: yes
 Fortify Source functions: no, only unprotected functions found!
 Read-only relocations: yes
 Immediate binding: yes
 Stack clash protection: unknown, no -fstack-clash-protection instructions found
 Control flow integrity: no, not found!
")
  if(NOT report STREQUAL expected)
    message(FATAL_ERROR "hardening-check reports otherwise than docs/packaging.md says:\n${report}${err}")
  endif()
  message(STATUS "hardening-check on the packaged library:\n${report}")
  # Fortify: the C library's functions it checks that the module calls,
  # none in a checked form; the compiler knows no destination's size, so
  # _FORTIFY_SOURCE changes nothing in the module's code, nor does
  # -fstack-clash-protection: no frame is large enough to probe.
  execute_process(COMMAND ${HARDENING_CHECK} --verbose "${library}" OUTPUT_VARIABLE verbose)
  string(REGEX MATCHALL "\t(un)?protected: [a-z_0-9]+" functions "${verbose}")
  list(SORT functions)
  if(NOT functions STREQUAL "\tunprotected: memcpy;\tunprotected: memmove")
    message(FATAL_ERROR "hardening-check finds other fortifiable calls than memcpy and memmove:\n${verbose}")
  endif()
  separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
  set(compile ${CXX} ${cxx_flags} -std=c++17 -O2 -DNDEBUG -fPIC -fvisibility=hidden -fvisibility-inlines-hidden
    -fstack-protector-strong -fcf-protection -fno-semantic-interposition -DOLK_DEFINITION_BUILD
    "-I${SOURCE_DIR}/include" "-I${LAYOUT_INCLUDE_DIR}" -c "${SOURCE_DIR}/src/Node.cpp")
  olk_run(${compile} -o "${WORK_DIR}/plain.o")
  foreach(variant IN ITEMS -D_FORTIFY_SOURCE=2 -fstack-clash-protection)
    olk_run(${compile} ${variant} -o "${WORK_DIR}/variant.o")
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/plain.o" "${WORK_DIR}/variant.o"
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${variant} changes the module's code: docs/packaging.md says it does not")
    endif()
    message(STATUS "${variant}: the same object code, byte for byte")
  endforeach()
  # Control flow integrity: the module's code carries the x86 feature
  # marking, and the linker drops it because the C library's crti.o and
  # crtn.o, linked into every shared library, lack it.
  olk_run(readelf -n "${WORK_DIR}/plain.o")
  olk_expect_match("the module's object" "${olk_out}" "x86 feature: IBT, SHSTK")
  olk_run(readelf -n "${library}")
  if(olk_out MATCHES "x86 feature")
    message(FATAL_ERROR "the library carries the control-flow marking: hardening-check would say yes")
  endif()
  foreach(object IN ITEMS crti.o crtn.o crtbeginS.o)
    olk_run(${CXX} -print-file-name=${object})
    string(STRIP "${olk_out}" path)
    olk_run(readelf -n "${path}")
    if(object MATCHES "^crt[in]" AND olk_out MATCHES "x86 feature: IBT, SHSTK")
      message(FATAL_ERROR "${path} carries the control-flow marking: the linker would keep it")
    elseif(object STREQUAL "crtbeginS.o" AND NOT olk_out MATCHES "x86 feature: IBT, SHSTK")
      message(FATAL_ERROR "${path} lacks the control-flow marking too")
    endif()
    if(olk_out MATCHES "x86 feature: IBT, SHSTK")
      message(STATUS "${path}: x86 feature: IBT, SHSTK")
    else()
      message(STATUS "${path}: no x86 feature marking")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
