# Windows with one of Debian's MinGW-w64 cross compilers; included by the
# toolchain file of each target, which sets CMAKE_SYSTEM_PROCESSOR and
# QUORVANE_MINGW_TRIPLE first. The posix thread model gives the tests
# std::thread; the library itself uses no threads and links its runtime
# statically, so it imports no pthread DLL.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${QUORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVANE_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${QUORVANE_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under wine, through CTest.
find_program(QUORVANE_WINE NAMES wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVANE_WINE})

# Programs link the GCC and C++ runtimes statically, so that nothing beyond
# Windows' own DLLs has to sit beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
