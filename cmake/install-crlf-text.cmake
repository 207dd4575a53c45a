# Installs one text file with CRLF line ends, which every Notepad shows as
# lines. Included by an install(CODE) of cmake/packaging.cmake with
# DESKBAKE_TEXT_SOURCE (a file of this machine) and DESKBAKE_TEXT_DESTINATION
# (a path below the install prefix).
if(NOT EXISTS "${DESKBAKE_TEXT_SOURCE}")
  message(FATAL_ERROR "${DESKBAKE_TEXT_SOURCE} is missing; scripts/package.sh installs the Debian package that holds it")
endif()
set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${DESKBAKE_TEXT_DESTINATION}")
message(STATUS "Installing: ${destination}")
file(READ "${DESKBAKE_TEXT_SOURCE}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${destination}" "${text}")
