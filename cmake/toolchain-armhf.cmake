# Cross-compiles for the recorder's 32-bit ARMv7 (armhf) with Debian's
# arm-linux-gnueabihf toolchain (crossbuild-essential-armhf) and the armhf -dev
# packages installed through multiarch. A vendor SDK works too: give its sysroot with
# -DCMAKE_SYSROOT=/path/to/sysroot (and, when its compilers carry another prefix,
# -DARMHF_TRIPLET=prefix).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(ARMHF_TRIPLET "arm-linux-gnueabihf" CACHE STRING "Prefix of the cross compilers")
set(CMAKE_C_COMPILER ${ARMHF_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ARMHF_TRIPLET}-g++)

if(CMAKE_SYSROOT)
  # A vendor SDK: libraries and pkg-config files come from its sysroot only.
  set(CMAKE_FIND_ROOT_PATH ${CMAKE_SYSROOT})
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CMAKE_SYSROOT})
  set(ENV{PKG_CONFIG_LIBDIR}
      "${CMAKE_SYSROOT}/usr/lib/pkgconfig:${CMAKE_SYSROOT}/usr/lib/${ARMHF_TRIPLET}/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")
else()
  # Debian multiarch: the armhf libraries live beside the host's under /usr.
  set(CMAKE_LIBRARY_ARCHITECTURE ${ARMHF_TRIPLET})
  set(ENV{PKG_CONFIG_LIBDIR}
      "/usr/lib/${ARMHF_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The library root that qemu-user runs the build's programs with: Debian's armhf
# multiarch runtime under / (libc6:armhf, which the :armhf -dev packages bring), where
# the armhf libcurl and Mini-XML live too. Not /usr/${ARMHF_TRIPLET}: that is the
# cross compiler's own C library, a different build whose loader then maps the
# multiarch libc.so.6 beside it, and every fork of such a mix crashes.
set(ARMHF_QEMU_LD_PREFIX "/" CACHE PATH "Library root for qemu-arm -L")
if(NOT CMAKE_SYSROOT)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${ARMHF_QEMU_LD_PREFIX})
endif()
