# 32-bit x86 Windows with Debian's MinGW-w64 cross compiler (g++-mingw-w64-i686).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QUORVANE_MINGW_TRIPLE i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake")
