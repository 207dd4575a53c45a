# The Windows build's codec libraries: Debian's own source packages of zlib,
# libpng, libjpeg-turbo and libdeflate, the release's versions, unpacked into
# one folder by scripts/windows-sources.sh. Each is compiled with this build's
# toolchain and linked statically into deskbake.exe, so the program decodes
# and encodes with the very libraries and versions the Linux build links, and
# needs no DLL for them.
#
# zlib, libpng and libjpeg-turbo are built with their own CMake when a tree
# is configured, once per version and toolchain, and installed beside the
# sources (built-i686-w64-mingw32/), where every Windows build tree finds
# them. libdeflate has no CMake build in this version: its sources are
# compiled here.
set(DESKBAKE_WINDOWS_SOURCES "" CACHE PATH "The folder scripts/windows-sources.sh unpacks Debian's source packages into")

# The unpacked source in DESKBAKE_WINDOWS_SOURCES whose folder name matches
# `pattern` and that holds `marker`.
function(deskbake_windows_source variable pattern marker)
  file(GLOB candidates LIST_DIRECTORIES true "${DESKBAKE_WINDOWS_SOURCES}/${pattern}")
  set(found "")
  foreach(candidate IN LISTS candidates)
    if(EXISTS "${candidate}/${marker}")
      set(found "${candidate}")
    endif()
  endforeach()
  if(found STREQUAL "")
    message(FATAL_ERROR "The Windows build needs Debian's source of ${pattern} in DESKBAKE_WINDOWS_SOURCES "
                        "(\"${DESKBAKE_WINDOWS_SOURCES}\"): scripts/windows-sources.sh FOLDER fetches them all")
  endif()
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()

deskbake_windows_source(zlib_source "zlib-*" zlib.h)
deskbake_windows_source(libpng_source "libpng1.6-*" png.h)
deskbake_windows_source(libjpeg_source "libjpeg-turbo-*" jpeglib.h)
deskbake_windows_source(libdeflate_source "libdeflate-*" libdeflate.h)

set(codec_prefix "${DESKBAKE_WINDOWS_SOURCES}/built-${DESKBAKE_MINGW_TRIPLET}")
get_filename_component(codec_toolchain "${CMAKE_TOOLCHAIN_FILE}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
cmake_host_system_information(RESULT codec_jobs QUERY NUMBER_OF_LOGICAL_CORES)
# Their own settings: optimised whatever our build type, with the same
# toolchain and SSE2 arithmetic, and no Wine started by their checks.
set(codec_common_options
  -DCMAKE_TOOLCHAIN_FILE=${codec_toolchain}
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=${codec_prefix}
  -DWINE_PROGRAM=WINE_PROGRAM-NOTFOUND)

# Configures, builds and installs one library from `source` with its own
# CMake and the given options, unless this version was installed already.
# `target`, when not empty, builds that target alone and installs nothing:
# the caller takes the files it needs.
function(deskbake_build_codec_library name source target)
  get_filename_component(version "${source}" NAME)
  set(stamp "${codec_prefix}/${name}.built")
  if(EXISTS "${stamp}")
    file(READ "${stamp}" built)
    if(built STREQUAL version)
      return()
    endif()
  endif()
  set(build "${codec_prefix}/build/${name}")
  set(log "${codec_prefix}/${name}.log")
  message(STATUS "Building ${version} for Windows (logs: ${log}.*)")
  file(REMOVE_RECURSE "${build}")
  file(MAKE_DIRECTORY "${codec_prefix}")
  set(steps "configure;build")
  set(build_options --parallel ${codec_jobs})
  if(target)
    list(APPEND build_options --target ${target})
  else()
    list(APPEND steps install)
  endif()
  foreach(step IN LISTS steps)
    if(step STREQUAL "configure")
      set(command ${CMAKE_COMMAND} -S ${source} -B ${build} -G ${CMAKE_GENERATOR} ${codec_common_options} ${ARGN})
    elseif(step STREQUAL "build")
      set(command ${CMAKE_COMMAND} --build ${build} ${build_options})
    else()
      set(command ${CMAKE_COMMAND} --install ${build})
    endif()
    execute_process(COMMAND ${command} OUTPUT_FILE "${log}.${step}" ERROR_FILE "${log}.${step}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      file(READ "${log}.${step}" output)
      message(FATAL_ERROR "Building ${version} for Windows failed at its ${step} step:\n${output}")
    endif()
  endforeach()
  file(WRITE "${stamp}" "${version}")
endfunction()

# zlib's CMake also builds a DLL with a resource file that Debian's source
# leaves out: only its static library is built, and taken with its headers.
deskbake_build_codec_library(zlib "${zlib_source}" zlibstatic)
file(COPY "${zlib_source}/zlib.h" "${codec_prefix}/build/zlib/zconf.h" DESTINATION "${codec_prefix}/include")
configure_file("${codec_prefix}/build/zlib/libzlibstatic.a" "${codec_prefix}/lib/libz.a" COPYONLY)

deskbake_build_codec_library(libpng "${libpng_source}" ""
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
  -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
  -DZLIB_INCLUDE_DIR=${codec_prefix}/include -DZLIB_LIBRARY=${codec_prefix}/lib/libz.a)

# With its SIMD code for i386, assembled by nasm, as Debian builds it.
deskbake_build_codec_library(libjpeg "${libjpeg_source}" ""
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON
  -DCMAKE_ASM_NASM_COMPILER=nasm)

add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES
  IMPORTED_LOCATION "${codec_prefix}/lib/libz.a"
  INTERFACE_INCLUDE_DIRECTORIES "${codec_prefix}/include")
add_library(PNG::PNG STATIC IMPORTED)
set_target_properties(PNG::PNG PROPERTIES
  IMPORTED_LOCATION "${codec_prefix}/lib/libpng16.a"
  INTERFACE_INCLUDE_DIRECTORIES "${codec_prefix}/include"
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
add_library(JPEG::JPEG STATIC IMPORTED)
set_target_properties(JPEG::JPEG PROPERTIES
  IMPORTED_LOCATION "${codec_prefix}/lib/libjpeg.a"
  INTERFACE_INCLUDE_DIRECTORIES "${codec_prefix}/include")

add_library(deskbake_libdeflate STATIC
  ${libdeflate_source}/lib/deflate_compress.c
  ${libdeflate_source}/lib/deflate_decompress.c
  ${libdeflate_source}/lib/zlib_compress.c
  ${libdeflate_source}/lib/zlib_decompress.c
  ${libdeflate_source}/lib/adler32.c
  ${libdeflate_source}/lib/crc32.c
  ${libdeflate_source}/lib/utils.c
  ${libdeflate_source}/lib/x86/cpu_features.c
)
target_include_directories(deskbake_libdeflate SYSTEM PUBLIC ${libdeflate_source})
# Its own build's settings: optimised whatever the build type, and its
# warnings are not ours to fix.
target_compile_options(deskbake_libdeflate PRIVATE -O2 -w -fvisibility=hidden)
