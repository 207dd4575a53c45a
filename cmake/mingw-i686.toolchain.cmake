# Cross-builds deskbake.exe, a 32-bit Windows console program, with Debian's
# MinGW-w64 (g++-mingw-w64-i686). Tests built here run under Wine when it is
# installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DESKBAKE_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
