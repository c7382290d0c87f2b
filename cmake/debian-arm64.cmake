# Cross build for Debian's arm64 (cmake/DebianCross.cmake): scripts/cross-sysroot.sh arm64 first.
set(DEBIAN_ARCH arm64)
set(DEBIAN_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DEBIAN_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
