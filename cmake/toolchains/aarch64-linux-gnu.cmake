# 64-bit Arm Linux with Debian's cross compiler (g++-aarch64-linux-gnu); the
# test programs run under qemu-aarch64 (qemu-user), with the cross sysroot
# that the compiler packages install.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUORVANE_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QUORVANE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUORVANE_CROSS_TRIPLE}-g++)

set(QUORVANE_SYSROOT /usr/${QUORVANE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${QUORVANE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QUORVANE_QEMU NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVANE_QEMU} -L ${QUORVANE_SYSROOT})
