# Makes the release artifacts of a package build (the target `packages`,
# which passes every -D below) into OUT_DIR: the Debian packages of the
# library, its development files and its debug symbols, a .tar.gz of the
# installed tree, the Windows .zip where MinGW-w64 and Wine are installed,
# the source tarball, and SHA256SUMS. Each comes out the same, byte for
# byte, from any folder, at any time, under any umask, user, file system or
# time zone:
# - every time is SOURCE_DATE_EPOCH, set from the last commit when unset
#   (recorded in the source tarball's MANIFEST for a build without git);
# - owners are root; modes are 0755 for folders and programs, 0644 else;
# - entries are sorted; sizes are counted from the files, not from disk;
# - the PE files carry no time stamp (the module links with
#   --no-insert-timestamp), and debug information names no build folder.
cmake_minimum_required(VERSION 3.21)

set(stage "${BUILD_DIR}/package-stage")
set(deb_version "${VERSION}-1")
set(runtime_package "libolkdefinition${VERSION_MAJOR}")
set(dev_package "libolkdefinition-dev")
set(dbgsym_package "${runtime_package}-dbgsym")
set(package_src "${SOURCE_DIR}/cmake/package")

include("${CMAKE_CURRENT_LIST_DIR}/../OlkRun.cmake")

# Where the sources come from: a git checkout, SOURCE_DIR the top of its
# work tree, whose HEAD gives the source tarball's files and modes and the
# release's time; or the sources of a source tarball, whose MANIFEST gives
# the same, so that they make the same artifacts without git.
set(from_git FALSE)
if(GIT)
  execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" rev-parse --show-prefix
    RESULT_VARIABLE rc OUTPUT_VARIABLE git_prefix OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0 AND git_prefix STREQUAL "")  # else a folder of some other checkout
    execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" log -1 "--format=%H %ct"
      RESULT_VARIABLE rc OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(rc EQUAL 0 AND head MATCHES "^([0-9a-f]+) ([0-9]+)$")
      set(from_git TRUE)
      set(commit "${CMAKE_MATCH_1}")
      set(sources_epoch "${CMAKE_MATCH_2}")
    endif()
  endif()
endif()
# The source tarball's files, each as "<mode> <path>" (0755 or 0644).
set(source_files)
if(from_git)
  execute_process(COMMAND ${GIT} -c core.quotePath=false -C "${SOURCE_DIR}" ls-tree -r HEAD
    RESULT_VARIABLE rc OUTPUT_VARIABLE tree ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "git ls-tree failed in ${SOURCE_DIR}: ${err}")
  endif()
  string(REGEX MATCHALL "[^\n]+" entries "${tree}")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^100(644|755) blob [0-9a-f]+\t([^\"][^;]*)$")
      list(APPEND source_files "0${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    else()
      message(FATAL_ERROR "the source tarball holds regular files with plain names only, not: ${entry}")
    endif()
  endforeach()
elseif(EXISTS "${SOURCE_DIR}/MANIFEST")
  file(STRINGS "${SOURCE_DIR}/MANIFEST" lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^(#|$)")
    elseif(line MATCHES "^commit ([0-9a-f]+)$")
      set(commit "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^SOURCE_DATE_EPOCH ([0-9]+)$")
      set(sources_epoch "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^0(644|755) [^;]+$")
      list(APPEND source_files "${line}")
    else()
      message(FATAL_ERROR "${SOURCE_DIR}/MANIFEST: not a line of a manifest: ${line}")
    endif()
  endforeach()
  if(NOT commit OR NOT sources_epoch OR NOT source_files)
    message(FATAL_ERROR "${SOURCE_DIR}/MANIFEST names no commit, time or files")
  endif()
else()
  message(FATAL_ERROR "${SOURCE_DIR} is neither the top of a git checkout nor the sources of a "
    "source tarball (they hold MANIFEST)")
endif()

if(from_git)
  message(STATUS "the sources: the commit ${commit} of the git checkout ${SOURCE_DIR}")
else()
  message(STATUS "the sources: those ${SOURCE_DIR}/MANIFEST names, of the commit ${commit}")
endif()

# The release's time: SOURCE_DATE_EPOCH, else the commit's, which MANIFEST
# records for the source tarball.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${sources_epoch}")
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
string(TIMESTAMP release_date "%a, %d %b %Y %H:%M:%S +0000" UTC)  # from SOURCE_DATE_EPOCH
message(STATUS "the release's time: ${release_date} (SOURCE_DATE_EPOCH=${epoch})")

file(REMOVE_RECURSE "${OUT_DIR}" "${stage}")
file(MAKE_DIRECTORY "${OUT_DIR}" "${stage}")

# Every entry below dir: its time the release's, its mode fixed, whatever
# the umask and the file system made of it (programs and DLLs 0755, other
# files, shared libraries among them, 0644); symbolic links are left be.
function(olk_normalise dir)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${dir}/*")
  set(dirs "${dir}")
  set(files)
  set(programs)
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK "${entry}")
      continue()
    elseif(IS_DIRECTORY "${entry}")
      list(APPEND dirs "${entry}")
    elseif(entry MATCHES "\\.(exe|dll)$|/bin/[^/]+$")
      list(APPEND programs "${entry}")
    else()
      list(APPEND files "${entry}")
    endif()
  endforeach()
  set(rwxr_xr_x OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  file(CHMOD ${dirs} ${programs} PERMISSIONS ${rwxr_xr_x})
  if(files)
    file(CHMOD ${files} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  olk_run(find "${dir}" -exec touch -h -d "@${epoch}" {} +)
endfunction()

function(olk_archive kind dir out)
  olk_run(${PYTHON} "${package_src}/archive.py" ${kind} "${dir}" "${out}" ${ARGN})
endfunction()

# The module's Debian packages.
if(DEB_ARCH)
  foreach(component IN ITEMS Runtime Development)
    set(ENV{DESTDIR} "${stage}/${component}")
    olk_run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --component ${component})
  endforeach()
  unset(ENV{DESTDIR})
  set(runtime_root "${stage}/Runtime")
  set(dev_root "${stage}/Development")
  set(dbgsym_root "${stage}/dbgsym")
  get_filename_component(library_name "${MODULE}" NAME)
  set(library "${runtime_root}/usr/${LIBDIR}/${library_name}")
  if(NOT EXISTS "${library}")
    message(FATAL_ERROR "the Runtime component holds no ${LIBDIR}/${library_name}")
  endif()

  # The debug information goes to the dbgsym package, under the library's
  # build ID, as Debian's own tools put it; the library is stripped as they
  # strip it.
  olk_run(${READELF} -n "${library}")
  if(NOT olk_out MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${library} has no build ID")
  endif()
  set(build_id "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
  set(debug_file "${dbgsym_root}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
  get_filename_component(debug_dir "${debug_file}" DIRECTORY)
  file(MAKE_DIRECTORY "${debug_dir}")
  olk_run(${OBJCOPY} --only-keep-debug --compress-debug-sections "${library}" "${debug_file}")
  olk_run(${STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded "${library}")

  # Documents: the copyright file and the changelog, dated from the release.
  set(DEB_VERSION ${deb_version})
  set(DATE "${release_date}")
  configure_file("${package_src}/changelog.in" "${stage}/changelog.Debian" @ONLY)
  olk_run(gzip -9nf "${stage}/changelog.Debian")
  foreach(pair IN ITEMS "${runtime_root}|${runtime_package}" "${dev_root}|${dev_package}")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 root)
    list(GET pair 1 name)
    file(MAKE_DIRECTORY "${root}/usr/share/doc/${name}")
    file(COPY_FILE "${package_src}/copyright" "${root}/usr/share/doc/${name}/copyright")
    file(COPY_FILE "${stage}/changelog.Debian.gz" "${root}/usr/share/doc/${name}/changelog.Debian.gz")
  endforeach()
  file(MAKE_DIRECTORY "${dbgsym_root}/usr/share/doc")
  file(CREATE_LINK "${runtime_package}" "${dbgsym_root}/usr/share/doc/${dbgsym_package}" SYMBOLIC)

  # The symbols the library exports must be those of the committed symbols
  # file: a change to them is a change to the interface, made on purpose.
  olk_run(${NM} -D --defined-only "${library}")
  string(REGEX MATCHALL "[0-9a-f]+ [ATW] [^\n]+" lines "${olk_out}")
  set(symbols "${SONAME} ${runtime_package} #MINVER#\n* Build-Depends-Package: ${dev_package}\n")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ A ([^@]+)(@@.*)?$")  # the version itself; llvm-nm adds @@<itself>
      string(APPEND symbols " ${CMAKE_MATCH_1}@${CMAKE_MATCH_1} ${VERSION}\n")
    elseif(line MATCHES "^[0-9a-f]+ [TW] ([^@]+)@@(.+)$")
      string(APPEND symbols " ${CMAKE_MATCH_1}@${CMAKE_MATCH_2} ${VERSION}\n")
    else()
      message(FATAL_ERROR "an exported symbol without a version: ${line}")
    endif()
  endforeach()
  file(READ "${package_src}/${runtime_package}.symbols" committed)
  if(NOT symbols STREQUAL committed)
    file(WRITE "${stage}/symbols.built" "${symbols}")
    execute_process(COMMAND diff -u "${package_src}/${runtime_package}.symbols" "${stage}/symbols.built"
      OUTPUT_VARIABLE difference)
    message(FATAL_ERROR "the library exports other symbols than cmake/package/${runtime_package}.symbols "
      "lists; if the change is meant, copy ${stage}/symbols.built there:\n${difference}")
  endif()

  # The control data of a package: its md5sums, and its size as
  # dpkg-gencontrol counts it (regular files and symbolic links in KiB,
  # rounded up each; one KiB for every other entry).
  function(olk_control_files root out_size)
    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
    list(SORT entries)
    set(size 0)
    set(md5sums "")
    foreach(entry IN LISTS entries)
      if(entry MATCHES "^DEBIAN(/|$)")
        continue()
      endif()
      if(IS_SYMLINK "${root}/${entry}")
        file(READ_SYMLINK "${root}/${entry}" target)
        string(LENGTH "${target}" bytes)
        math(EXPR size "${size} + (${bytes} + 1023) / 1024")
      elseif(IS_DIRECTORY "${root}/${entry}")
        math(EXPR size "${size} + 1")
      else()
        file(SIZE "${root}/${entry}" bytes)
        math(EXPR size "${size} + (${bytes} + 1023) / 1024")
        file(MD5 "${root}/${entry}" md5)
        string(APPEND md5sums "${md5}  ${entry}\n")
      endif()
    endforeach()
    file(MAKE_DIRECTORY "${root}/DEBIAN")
    file(WRITE "${root}/DEBIAN/md5sums" "${md5sums}")
    set(${out_size} ${size} PARENT_SCOPE)
  endfunction()

  # The library's dependencies, as dpkg-shlibdeps finds them.
  file(MAKE_DIRECTORY "${stage}/shlibdeps/debian")
  file(WRITE "${stage}/shlibdeps/debian/control"
    "Source: olkdefinition\n\nPackage: ${runtime_package}\nArchitecture: any\n")
  execute_process(COMMAND dpkg-shlibdeps -O "-e${library}" WORKING_DIRECTORY "${stage}/shlibdeps"
    RESULT_VARIABLE rc OUTPUT_VARIABLE shlibdeps ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT shlibdeps MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps failed (${rc}):\n${shlibdeps}${err}")
  endif()
  set(runtime_depends "${CMAKE_MATCH_1}")

  set(long_description " OlkDefinition keeps trees of definition nodes in memory for the program that
 loads it. A node carries an identifier and two texts and owns its children,
 filed in byte order of their identifiers. Seven members of
 olk::definition::Node add or update children, remove subtrees, look a node
 up among a node and its children, search a subtree depth first and find the
 owner of an identifier.
 .")
  # Package, section, synopsis, depends, the rest of the description, extra fields.
  set(packages
    "${runtime_package}|${runtime_root}|libs|in-memory trees of definition nodes (shared library)|${runtime_depends}|This package holds the shared library.|"
    "${dev_package}|${dev_root}|libdevel|in-memory trees of definition nodes (development files)|${runtime_package} (= ${deb_version})|This package holds what a host is built with: the headers, the record of\n the standard-library settings the library was built with, the link to the\n library, the CMake package and the pkg-config file.|"
    "${dbgsym_package}|${dbgsym_root}|debug|debug symbols for ${runtime_package}|${runtime_package} (= ${deb_version})|This package holds the debug information of the shared library, under its\n build ID.|Auto-Built-Package: debug-symbols\nBuild-Ids: ${build_id}\n")
  foreach(package IN LISTS packages)
    string(REPLACE "|" ";" fields "${package}")
    list(GET fields 0 name)
    list(GET fields 1 root)
    list(GET fields 2 section)
    list(GET fields 3 synopsis)
    list(GET fields 4 depends)
    list(GET fields 5 description)
    list(GET fields 6 extra)
    olk_control_files("${root}" installed_size)
    set(control "Package: ${name}\nSource: olkdefinition\nVersion: ${deb_version}\nArchitecture: ${DEB_ARCH}\n")
    string(APPEND control "Multi-Arch: same\nMaintainer: ${CONTACT}\nInstalled-Size: ${installed_size}\n")
    string(APPEND control "Depends: ${depends}\nSection: ${section}\nPriority: optional\n${extra}")
    if(name STREQUAL dbgsym_package)
      string(APPEND control "Description: ${synopsis}\n ${description}\n")
    else()
      string(APPEND control "Description: ${synopsis}\n${long_description}\n ${description}\n")
    endif()
    file(WRITE "${root}/DEBIAN/control" "${control}")
    if(name STREQUAL runtime_package)
      # ldconfig runs through libc's trigger; no maintainer scripts.
      file(WRITE "${root}/DEBIAN/shlibs" "libOlkDefinition ${VERSION_MAJOR} ${runtime_package} (>= ${deb_version})\n")
      file(COPY_FILE "${package_src}/${runtime_package}.symbols" "${root}/DEBIAN/symbols")
      file(COPY_FILE "${package_src}/triggers" "${root}/DEBIAN/triggers")
    endif()
    olk_normalise("${root}")
    olk_run(dpkg-deb --root-owner-group -Zxz -z9 --threads-max=1 --build "${root}"
      "${OUT_DIR}/${name}_${deb_version}_${DEB_ARCH}.deb")
  endforeach()
endif()

# Builds the sources again in build with the arguments given, and installs
# that build into prefix.
function(olk_build_again build prefix)
  olk_run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}" -DBUILD_TESTING=OFF
    -DOLK_DEFINITION_EXAMPLES=OFF -DOLK_DEFINITION_BENCH=OFF -DOLK_DEFINITION_WERROR=ON ${ARGN})
  olk_run(${CMAKE_COMMAND} --build "${build}")
  olk_run(${CMAKE_COMMAND} --install "${build}" --prefix "${prefix}")
endfunction()

# The .tar.gz: the tree cmake --install makes, with lib/ for the libraries,
# a build of its own, without the Debian packages' documents.
set(tgz_name "OlkDefinition-${VERSION}-Linux")
set(tgz_root "${stage}/tgz/${tgz_name}")
olk_build_again("${BUILD_DIR}/package-tgz" "${tgz_root}" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DCMAKE_INSTALL_LIBDIR=lib)
file(MAKE_DIRECTORY "${tgz_root}/share/doc/OlkDefinition")
file(COPY_FILE "${package_src}/copyright" "${tgz_root}/share/doc/OlkDefinition/copyright")
olk_normalise("${tgz_root}")
olk_archive(tgz "${tgz_root}" "${OUT_DIR}/${tgz_name}.tar.gz")

# The Windows .zip: the DLL cross-built with MinGW-w64 and tested under
# Wine, with the runtime DLLs it imports, all stripped, their licences and
# OlkDefinition's own copyright file.
if(MINGW_CXX AND WINE)
  set(zip_name "OlkDefinition-${VERSION}-win64")
  set(zip_root "${stage}/zip/${zip_name}")
  set(windows_build "${BUILD_DIR}/package-windows")
  olk_run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${windows_build}" -G "${GENERATOR}"
    "-DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release
    -DOLK_DEFINITION_WERROR=ON -DOLK_DEFINITION_BENCH=OFF)
  olk_run(${CMAKE_COMMAND} --build "${windows_build}")
  set(ENV{WINEDEBUG} "-all")
  set(ENV{WINEPATH} "/usr/x86_64-w64-mingw32/lib;/usr/lib/gcc/x86_64-w64-mingw32/12-posix")
  execute_process(COMMAND ctest --test-dir "${windows_build}" --output-on-failure -j1 --timeout 600
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the Windows DLL's tests fail under Wine:\n${out}")
  endif()
  string(REGEX MATCH "[0-9]+% tests passed[^\n]*" passed "${out}")
  message(STATUS "the Windows DLL under Wine: ${passed}")
  olk_run(${CMAKE_COMMAND} --install "${windows_build}" --prefix "${zip_root}")
  get_filename_component(mingw_bin "${MINGW_CXX}" DIRECTORY)
  set(mingw_strip "${mingw_bin}/x86_64-w64-mingw32-strip")
  foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${MINGW_CXX} -print-file-name=${dll} OUTPUT_VARIABLE path
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "The runtime DLL ${dll} is not found beside ${MINGW_CXX}")
    endif()
    file(COPY_FILE "${path}" "${zip_root}/bin/${dll}")
  endforeach()
  # Every DLL loses its debug information (the module's comes from the
  # MinGW-w64 start-up objects) and its COFF symbol table, which Windows
  # never reads: exports and imports have tables of their own. strip stamps
  # the PE header with SOURCE_DATE_EPOCH, which is set.
  foreach(dll IN ITEMS OlkDefinition.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    file(SIZE "${zip_root}/bin/${dll}" unstripped)
    olk_run(${mingw_strip} --strip-all "${zip_root}/bin/${dll}")
    file(SIZE "${zip_root}/bin/${dll}" stripped)
    message(STATUS "${dll}: ${unstripped} bytes, ${stripped} stripped")
  endforeach()
  # The licences of the runtime DLLs: the GPL version 3 with the GCC Runtime
  # Library Exception 3.1 (libstdc++, libgcc), the expat licence
  # (winpthreads), and Debian's copyright files of both, which hold every
  # notice of their sources.
  set(licences "${zip_root}/licences")
  file(MAKE_DIRECTORY "${licences}")
  set(gcc_copyright /usr/share/doc/gcc-mingw-w64-base/copyright)
  set(mingw_copyright /usr/share/doc/mingw-w64-x86-64-dev/copyright)
  foreach(file IN ITEMS /usr/share/common-licenses/GPL-3 ${gcc_copyright} ${mingw_copyright})
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "${file}, a licence the runtime DLLs come under, is not on this machine")
    endif()
  endforeach()
  file(COPY_FILE /usr/share/common-licenses/GPL-3 "${licences}/GPL-3.txt")
  file(COPY_FILE "${gcc_copyright}" "${licences}/copyright-gcc-mingw-w64.txt")
  file(COPY_FILE "${mingw_copyright}" "${licences}/copyright-mingw-w64.txt")
  # The exception's text, from the first line of its title to its last.
  file(READ "${gcc_copyright}" text)
  string(FIND "${text}" "GCC RUNTIME LIBRARY EXCEPTION" begin)
  string(FIND "${text}" "requirements of the license of GCC." end)
  if(begin LESS 0 OR end LESS begin)
    message(FATAL_ERROR "${gcc_copyright} holds no GCC Runtime Library Exception")
  endif()
  math(EXPR length "${end} - ${begin} + 35")
  string(SUBSTRING "${text}" ${begin} ${length} exception)
  file(WRITE "${licences}/GCC-RUNTIME-LIBRARY-EXCEPTION-3.1.txt" "${exception}\n")
  # winpthreads' copyright and its licence's text.
  file(READ "${mingw_copyright}" text)
  if(NOT text MATCHES "Files: mingw-w64-libraries/winpthreads/\\*\nCopyright: ([^\n]+)\nLicense: expat"
     OR NOT text MATCHES "\nLicense: expat\n(( [^\n]*\n)+)")
    message(FATAL_ERROR "${mingw_copyright} holds no expat licence for winpthreads")
  endif()
  string(REGEX MATCH "Files: mingw-w64-libraries/winpthreads/\\*\nCopyright: ([^\n]+)" holder "${text}")
  set(holder "${CMAKE_MATCH_1}")
  string(REGEX MATCH "\nLicense: expat\n(( [^\n]*\n)+)" expat "${text}")
  set(expat "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "(^|\n) \\.?" "\\1" expat "${expat}")
  file(WRITE "${licences}/winpthreads.txt" "winpthreads (libwinpthread-1.dll)\nCopyright ${holder}\n\n${expat}")
  file(COPY_FILE "${package_src}/copyright" "${licences}/copyright-OlkDefinition.txt")
  file(COPY_FILE "${package_src}/README-windows.txt" "${zip_root}/README.txt")
  olk_normalise("${zip_root}")
  olk_archive(zip "${zip_root}" "${OUT_DIR}/${zip_name}.zip")
endif()

# The sources of the release: the commit's files with their modes, and
# MANIFEST, which names them, the commit and the release's time. From a git
# checkout the files are the commit's, as git archive gives them; from the
# sources of a source tarball they are those MANIFEST names, read from
# SOURCE_DIR (its build folders left out), their modes MANIFEST's whatever
# the extraction left: either way the same tarball, byte for byte.
set(source_name "OlkDefinition-${VERSION}-source")
set(manifest "# The sources of OlkDefinition ${VERSION}, as its source tarball holds them.
# Built without git, the target packages takes the release's time, the
# files and their modes from here.
commit ${commit}
SOURCE_DATE_EPOCH ${epoch}
")
foreach(file IN LISTS source_files)
  string(APPEND manifest "${file}\n")
endforeach()
file(WRITE "${stage}/MANIFEST" "${manifest}")
if(from_git)
  set(source_tree "${stage}/source")
  olk_run(${GIT} -C "${SOURCE_DIR}" archive --format=tar --output "${stage}/source.tar" HEAD)
  file(ARCHIVE_EXTRACT INPUT "${stage}/source.tar" DESTINATION "${source_tree}")
else()
  set(source_tree "${SOURCE_DIR}")
endif()
olk_run(${PYTHON} "${package_src}/archive.py" source "${source_tree}" "${OUT_DIR}/${source_name}.tar.gz"
  --prefix "${source_name}" --manifest "${stage}/MANIFEST")

# The checksums of all of them.
file(GLOB artifacts RELATIVE "${OUT_DIR}" "${OUT_DIR}/*")
list(SORT artifacts)
set(sums "")
foreach(artifact IN LISTS artifacts)
  file(SHA256 "${OUT_DIR}/${artifact}" sum)
  string(APPEND sums "${sum}  ${artifact}\n")
endforeach()
file(WRITE "${OUT_DIR}/SHA256SUMS" "${sums}")
message(STATUS "${OUT_DIR}/SHA256SUMS:\n${sums}")
