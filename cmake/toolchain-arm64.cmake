# Cross-compiles for 64-bit ARM (ARMv8, aarch64) with Debian's aarch64-linux-gnu
# toolchain (crossbuild-essential-arm64). Only the package checksum's checks build for
# it (the crc-arm64 preset): their one library from multiarch is the static GoogleTest
# of libgtest-dev:arm64, so the programs run under qemu-aarch64 on the cross
# toolchain's own C and C++ runtime, with nothing of the arm64 multiarch runtime beside.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ARM64_TRIPLET "aarch64-linux-gnu" CACHE STRING "Prefix of the cross compilers")
set(CMAKE_C_COMPILER ${ARM64_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ARM64_TRIPLET}-g++)

set(CMAKE_LIBRARY_ARCHITECTURE ${ARM64_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ARM64_QEMU_LD_PREFIX "/usr/${ARM64_TRIPLET}" CACHE PATH "Library root for qemu-aarch64 -L")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${ARM64_QEMU_LD_PREFIX})
