# Cross-building the Windows program with Debian's mingw-w64 (POSIX threads, so std::thread and
# std::mutex work as on Linux). The test programs run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTROW_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTROW_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTROW_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTROW_MINGW_TRIPLET}-windres)

# Libraries and headers come from the Windows sysroot only; packages may also be configured from
# the build folder (the third-party sources are built there).
set(CMAKE_FIND_ROOT_PATH /usr/${KESTROW_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# ctest runs the .exe files through Wine (the wine command starts the 64-bit loader), by way of a
# script that keeps Wine's own processes off ctest's pipe.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/run_in_wine.sh)

# One self-contained executable: the compiler's and the threading runtime's libraries are linked
# in, so nothing but the system's own DLLs has to travel with it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
