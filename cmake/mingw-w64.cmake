# Cross-building for 64-bit Windows with Debian's mingw-w64 compilers (the POSIX thread
# model, which std::thread and std::mutex need). The executables are self-contained: the
# C and C++ runtimes are linked in, so no DLL of the compiler has to travel with them.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VESMO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VESMO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESMO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VESMO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VESMO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Built executables run under Wine on this machine (tests, gtest_discover_tests).
find_program(VESMO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VESMO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VESMO_WINE})
endif()
