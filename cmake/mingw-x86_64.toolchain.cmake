# The same sources as a 64-bit Windows program (g++-mingw-w64-x86-64). Only
# for running the Windows suite under 64-bit Wine on machines that cannot
# execute 32-bit code; players get the 32-bit build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DESKBAKE_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
