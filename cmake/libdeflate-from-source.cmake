# The Windows build's libdeflate: Debian's own source package
# (scripts/libdeflate-source.sh fetches it), compiled here into a static
# library, so deskbake.exe writes PNG files with the very encoder and version
# the Linux build links, and needs no DLL for it. Only the compression side
# and the checksums are built.
set(DESKBAKE_LIBDEFLATE_SOURCE "" CACHE PATH "libdeflate's unpacked source (scripts/libdeflate-source.sh)")
if(NOT EXISTS "${DESKBAKE_LIBDEFLATE_SOURCE}/libdeflate.h")
  message(FATAL_ERROR "The Windows build needs libdeflate's source: set DESKBAKE_LIBDEFLATE_SOURCE to the "
                      "folder scripts/libdeflate-source.sh prints")
endif()
add_library(deskbake_libdeflate STATIC
  ${DESKBAKE_LIBDEFLATE_SOURCE}/lib/deflate_compress.c
  ${DESKBAKE_LIBDEFLATE_SOURCE}/lib/zlib_compress.c
  ${DESKBAKE_LIBDEFLATE_SOURCE}/lib/adler32.c
  ${DESKBAKE_LIBDEFLATE_SOURCE}/lib/crc32.c
  ${DESKBAKE_LIBDEFLATE_SOURCE}/lib/utils.c
  ${DESKBAKE_LIBDEFLATE_SOURCE}/lib/x86/cpu_features.c
)
target_include_directories(deskbake_libdeflate SYSTEM PUBLIC ${DESKBAKE_LIBDEFLATE_SOURCE})
# Its own build's settings: optimised whatever the build type, and its
# warnings are not ours to fix.
target_compile_options(deskbake_libdeflate PRIVATE -O2 -w -fvisibility=hidden)
