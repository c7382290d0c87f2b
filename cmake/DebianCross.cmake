# What the toolchain files of the Debian architectures share (cmake/debian-ARCH.cmake set
# DEBIAN_ARCH, DEBIAN_TRIPLET, CMAKE_SYSTEM_PROCESSOR and DEBIAN_QEMU, then include this).
# Debian's own GCC 12 cross compiler and a sysroot of the architecture's Debian packages, both in
# cross/ARCH/ as scripts/cross-sysroot.sh unpacks them; test programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
# cross/ beside the sources, or where ARRAYS_CROSS_DIR names (a package build in a copy of them).
if(DEFINED ENV{ARRAYS_CROSS_DIR})
  get_filename_component(DEBIAN_CROSS_ROOT $ENV{ARRAYS_CROSS_DIR}/${DEBIAN_ARCH} ABSOLUTE)
else()
  get_filename_component(DEBIAN_CROSS_ROOT ${CMAKE_CURRENT_LIST_DIR}/../cross/${DEBIAN_ARCH} ABSOLUTE)
endif()
set(DEBIAN_SYSROOT ${DEBIAN_CROSS_ROOT}/sysroot)
set(DEBIAN_TOOLCHAIN_BIN ${DEBIAN_CROSS_ROOT}/toolchain/usr/bin)
if(NOT EXISTS ${DEBIAN_CROSS_ROOT}/ready)
  message(FATAL_ERROR "The ${DEBIAN_ARCH} cross compiler and sysroot are not in ${DEBIAN_CROSS_ROOT}: "
                      "scripts/cross-sysroot.sh ${DEBIAN_ARCH} makes them")
endif()

set(CMAKE_SYSROOT ${DEBIAN_SYSROOT})
set(CMAKE_C_COMPILER ${DEBIAN_TOOLCHAIN_BIN}/${DEBIAN_TRIPLET}-gcc-12)
set(CMAKE_CXX_COMPILER ${DEBIAN_TOOLCHAIN_BIN}/${DEBIAN_TRIPLET}-g++-12)
set(CMAKE_AR ${DEBIAN_TOOLCHAIN_BIN}/${DEBIAN_TRIPLET}-gcc-ar-12)
set(CMAKE_RANLIB ${DEBIAN_TOOLCHAIN_BIN}/${DEBIAN_TRIPLET}-gcc-ranlib-12)
set(CMAKE_STRIP ${DEBIAN_TOOLCHAIN_BIN}/${DEBIAN_TRIPLET}-strip)
set(CMAKE_OBJDUMP ${DEBIAN_TOOLCHAIN_BIN}/${DEBIAN_TRIPLET}-objdump)
set(CMAKE_LIBRARY_ARCHITECTURE ${DEBIAN_TRIPLET})

set(CMAKE_FIND_ROOT_PATH ${DEBIAN_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the target's .pc files alone, and puts the sysroot before their paths. It is
# the build machine's own, also where a caller names one for the target (debhelper names
# TRIPLET-pkg-config, which only an installed cross pkg-config brings).
find_program(DEBIAN_PKG_CONFIG pkg-config NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(PKG_CONFIG_EXECUTABLE ${DEBIAN_PKG_CONFIG} CACHE FILEPATH "pkg-config, on the sysroot's .pc files" FORCE)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${DEBIAN_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR}
    ${DEBIAN_SYSROOT}/usr/lib/${DEBIAN_TRIPLET}/pkgconfig:${DEBIAN_SYSROOT}/usr/share/pkgconfig:${DEBIAN_SYSROOT}/usr/lib/pkgconfig)

# FLTK's flags come from the target's own fltk-config (a script), not from the build machine's.
set(FLTK_CONFIG ${DEBIAN_SYSROOT}/usr/bin/${DEBIAN_TRIPLET}-fltk-config CACHE FILEPATH "the target's fltk-config" FORCE)

# The target's programs run under qemu-user, which finds their dynamic linker and libraries in
# the sysroot (and any other file there before the build machine's own).
find_program(DEBIAN_QEMU_PROGRAM ${DEBIAN_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${DEBIAN_QEMU_PROGRAM};-L;${DEBIAN_SYSROOT})
