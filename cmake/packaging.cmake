# What `cmake --install` puts where, and the release packages CPack makes
# from it: a Debian package on Linux, a zip for players from the Windows
# build. scripts/package.sh builds both into dist/.
include(GNUInstallDirs)

# Runtime libraries of Debian 12 the Linux build links (its NEEDED entries),
# with the lowest versions that provide every symbol it uses, as
# dpkg-shlibdeps works them out. scripts/check-packages.sh compares this list
# with the built program.
set(DESKBAKE_DEBIAN_DEPENDS
  "libc6 (>= 2.34), libdeflate0 (>= 1.0), libgcc-s1 (>= 3.0), libjpeg62-turbo (>= 1.3.1), libpng16-16 (>= 1.6.2-1), libstdc++6 (>= 12)")

# Licences of what the Windows build links statically into deskbake.exe, as
# Debian ships them: the GCC runtime (libgcc, libstdc++; GPL 3 with the GCC
# Runtime Library Exception, whose text the first file holds), the MinGW-w64
# runtime and winpthreads, and the codec libraries, each from the very source
# package compiled in (cmake/windows-codec-libraries.cmake): libjpeg-turbo
# (the IJG licence, the modified BSD licence and the zlib licence), libpng,
# zlib and libdeflate.
set(DESKBAKE_WINDOWS_LICENSES
  "/usr/share/doc/gcc-mingw-w64-base/copyright=licenses/gcc-runtime.txt"
  "/usr/share/common-licenses/GPL-3=licenses/GPL-3.txt"
  "/usr/share/doc/mingw-w64-common/copyright=licenses/mingw-w64.txt"
  "${libjpeg_source}/debian/copyright=licenses/libjpeg-turbo.txt"
  "${libpng_source}/debian/copyright=licenses/libpng.txt"
  "${zlib_source}/debian/copyright=licenses/zlib.txt"
  "${libdeflate_source}/debian/copyright=licenses/libdeflate.txt"
)

# Installs each SOURCE=DESTINATION pair through cmake/SCRIPT, which reads
# DESKBAKE_<KIND>_SOURCE and DESKBAKE_<KIND>_DESTINATION.
function(deskbake_install_through script kind)
  foreach(pair IN LISTS ARGN)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 destination)
    install(CODE "set(DESKBAKE_${kind}_SOURCE \"${source}\")
      set(DESKBAKE_${kind}_DESTINATION \"${destination}\")
      include(\"${CMAKE_CURRENT_SOURCE_DIR}/cmake/${script}\")")
  endforeach()
endfunction()

if(WIN32)
  # A flat zip: deskbake.exe on top, where a player looks for it, beside the
  # player's guide and the licences, all text in CRLF for Notepad.
  install(TARGETS deskbake RUNTIME DESTINATION .)
  configure_file(packaging/windows/README.txt.in "${CMAKE_CURRENT_BINARY_DIR}/README.txt" @ONLY NEWLINE_STYLE CRLF)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/README.txt" DESTINATION .)
  deskbake_install_through(install-crlf-text.cmake TEXT
    "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE=LICENSE.txt" ${DESKBAKE_WINDOWS_LICENSES})
else()
  install(TARGETS deskbake RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The user's README, not the developers' one of this repository.
  install(FILES packaging/linux/README.user.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README.md)
  # Named as Debian names a package's licence.
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
  # The changelog and the manual page deskbake(1), compressed as Debian
  # ships them. The page's date is the release's, from the changelog's
  # first entry (" -- NAME <MAIL>  Mon, 14 Dec 2026 00:44:18 +0000").
  file(STRINGS packaging/linux/changelog release_lines REGEX "^ -- ")
  list(GET release_lines 0 release_line)
  if(NOT release_line MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "packaging/linux/changelog: no date in its first entry's last line")
  endif()
  set(day "${CMAKE_MATCH_1}")
  set(year "${CMAKE_MATCH_3}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months "${CMAKE_MATCH_2}" month)
  math(EXPR month "${month} + 1")
  if(month LESS 10)
    set(month "0${month}")
  endif()
  if(day LESS 10)
    set(day "0${day}")
  endif()
  set(DESKBAKE_RELEASE_DATE "${year}-${month}-${day}")
  configure_file(packaging/linux/deskbake.1.in "${CMAKE_CURRENT_BINARY_DIR}/deskbake.1" @ONLY)
  deskbake_install_through(install-gzipped.cmake GZIP
    "${CMAKE_CURRENT_SOURCE_DIR}/packaging/linux/changelog=${CMAKE_INSTALL_DOCDIR}/changelog.gz"
    "${CMAKE_CURRENT_BINARY_DIR}/deskbake.1=${CMAKE_INSTALL_MANDIR}/man1/deskbake.1.gz")
endif()

set(CPACK_PACKAGE_NAME deskbake)
set(CPACK_PACKAGE_VENDOR "the deskbake developers")
set(CPACK_PACKAGE_CONTACT "deskbake maintainers <maintainers@deskbake.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${DESKBAKE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "deskbake-${PROJECT_VERSION}-win32")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # A tool for games, not a game: it works on images.
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${DESKBAKE_DEBIAN_DEPENDS}")
  # The summary line comes first; this is the long part below it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Run in a game's folder, deskbake takes the average colour of the stock and of
the installed desk (table background), re-colours every interface image of
ui/raw/ toward the installed desk into ui/ and writes the matching colour
settings to ui/config.txt.")
endif()
include(CPack)
