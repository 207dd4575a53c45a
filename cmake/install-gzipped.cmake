# Installs one file compressed as Debian wants its changelogs and manual
# pages: gzip -9n, which leaves out the name and time, so the same file gives
# the same bytes. Included by an install(CODE) of cmake/packaging.cmake with
# DESKBAKE_GZIP_SOURCE (a file of this machine) and DESKBAKE_GZIP_DESTINATION
# (a path below the install prefix, ending in .gz).
find_program(DESKBAKE_GZIP gzip REQUIRED)
set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${DESKBAKE_GZIP_DESTINATION}")
message(STATUS "Installing: ${destination}")
get_filename_component(folder "${destination}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${DESKBAKE_GZIP}" -9n -c "${DESKBAKE_GZIP_SOURCE}"
  OUTPUT_FILE "${destination}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${DESKBAKE_GZIP_SOURCE}")
endif()
