# Cross build for Debian's armhf (cmake/DebianCross.cmake): scripts/cross-sysroot.sh armhf first.
set(DEBIAN_ARCH armhf)
set(DEBIAN_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(DEBIAN_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
