# Cross build for 32-bit Raspberry Pi OS (armhf) with Debian's arm-linux-gnueabihf compilers.
# The code is compiled for Raspberry Pi OS's own default target, ARMv6 with VFP in ARM mode (Pi
# Zero and Pi 1 cores), so a build here fails where a native build on those Pis would.
#   scripts/make-sysroot.sh armhf /tmp/sysroot-armhf
#   cmake -S . -B build/armhf -G Ninja --toolchain cmake/toolchains/armhf-rpi.cmake \
#     -DEPD213_SYSROOT=/tmp/sysroot-armhf
# Tests run under qemu-user (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(EPD213_CROSS_TRIPLET arm-linux-gnueabihf)
set(EPD213_QEMU qemu-arm-static)
set(EPD213_CROSS_LOADER ld-linux-armhf.so.3)
set(EPD213_CROSS_FLAGS "-march=armv6+fp -mfpu=vfp -mfloat-abi=hard -marm")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
