# Cross-builds deskbake.exe, a 32-bit Windows console program, with Debian's
# MinGW-w64 (g++-mingw-w64-i686). Tests built here run under Wine when it is
# installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DESKBAKE_MINGW_TRIPLET i686-w64-mingw32)
# The re-colouring rule is exact in IEEE double: arithmetic on SSE2, never on
# the x87 unit, whose wider registers would round the quotient differently.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
