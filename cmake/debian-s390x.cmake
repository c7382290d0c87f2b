# Cross build for Debian's s390x (cmake/DebianCross.cmake): scripts/cross-sysroot.sh s390x first.
set(DEBIAN_ARCH s390x)
set(DEBIAN_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(DEBIAN_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
