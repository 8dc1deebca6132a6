# Cross build for 64-bit Raspberry Pi OS (arm64) with Debian's aarch64-linux-gnu compilers.
#   scripts/make-sysroot.sh arm64 /tmp/sysroot-arm64
#   cmake -S . -B build/arm64 -G Ninja --toolchain cmake/toolchains/arm64.cmake \
#     -DEPD213_SYSROOT=/tmp/sysroot-arm64
# Tests run under qemu-user (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(EPD213_CROSS_TRIPLET aarch64-linux-gnu)
set(EPD213_QEMU qemu-aarch64-static)
set(EPD213_CROSS_LOADER ld-linux-aarch64.so.1)
set(EPD213_CROSS_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
