# Cross-compiles for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu.
# Test programs run under qemu-user, with the target's libraries from
# /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(OLK_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${OLK_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${OLK_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${OLK_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${OLK_CROSS_PREFIX})
