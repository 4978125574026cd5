# ARM64 with Debian's cross compiler (g++-aarch64-linux-gnu). The target's
# libraries are Debian's arm64 packages unpacked into KAVENT_AARCH64_SYSROOT
# (scripts/checks/17-arm64.sh fetches them); the programs and the tests run
# under qemu-user with that folder as the root of their libraries.
#
#   cmake -S . -B build/aarch64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DKAVENT_AARCH64_SYSROOT=FOLDER
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The compiler's checks build projects of their own, which see only the
# variables named here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KAVENT_AARCH64_SYSROOT)
if(NOT KAVENT_AARCH64_SYSROOT)
  message(FATAL_ERROR "KAVENT_AARCH64_SYSROOT: the folder of the unpacked arm64 packages")
endif()

# Headers and libraries from the unpacked packages (the C and C++ libraries
# from the compiler's own), programs from the build machine.
set(CMAKE_FIND_ROOT_PATH ${KAVENT_AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${KAVENT_AARCH64_SYSROOT})
