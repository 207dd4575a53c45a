# Shared by the MinGW toolchain files; DESKBAKE_MINGW_TRIPLET names the target.
# The POSIX-threads flavour: the tool's workers and GoogleTest need
# std::thread and std::mutex, which the win32 flavour lacks. Linked
# statically, the thread library adds no DLL.
set(CMAKE_C_COMPILER ${DESKBAKE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DESKBAKE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${DESKBAKE_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${DESKBAKE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained: no MinGW runtime DLL has to travel with the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest runs the cross-built tests through Wine. WINE_PROGRAM may name
# another loader.
if(NOT DEFINED WINE_PROGRAM)
  find_program(WINE_PROGRAM NAMES wine)
endif()
if(WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM})
endif()
