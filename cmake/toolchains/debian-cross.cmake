# The common part of the Debian cross toolchains: EPD213_CROSS_TRIPLET, EPD213_QEMU and
# EPD213_CROSS_FLAGS are set by the including file. The sysroot (scripts/make-sysroot.sh) is
# given as -DEPD213_SYSROOT=DIR or in the environment variable of the same name.
if(NOT EPD213_SYSROOT)
  set(EPD213_SYSROOT "$ENV{EPD213_SYSROOT}")
endif()
if(NOT EPD213_SYSROOT OR NOT EXISTS "${EPD213_SYSROOT}/usr/include")
  message(FATAL_ERROR "cross build: set EPD213_SYSROOT to a sysroot made by scripts/make-sysroot.sh")
endif()
# The try_compile projects of the checks get the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES EPD213_SYSROOT)
set(ENV{EPD213_SYSROOT} "${EPD213_SYSROOT}")

set(CMAKE_C_COMPILER ${EPD213_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${EPD213_CROSS_TRIPLET}-g++)
set(CMAKE_SYSROOT "${EPD213_SYSROOT}")
set(CMAKE_C_FLAGS_INIT "${EPD213_CROSS_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${EPD213_CROSS_FLAGS}")
set(CMAKE_CROSSCOMPILING_EMULATOR ${EPD213_QEMU} -L "${EPD213_SYSROOT}")

# Programs that the tests start from other programs run here through binfmt_misc's qemu, which
# does not know the sysroot: by default they are linked to find their loader and libraries in it
# (DT_RPATH reaches the libraries' own dependencies too). OFF gives programs for the Pi itself.
set(EPD213_CROSS_RUN_HERE ON CACHE BOOL "link cross-built programs to run on this machine under qemu-user")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES EPD213_CROSS_RUN_HERE)
if(EPD213_CROSS_RUN_HERE)
  # CMake writes the RPATH of a library found in the sysroot without the sysroot's prefix (the
  # path on the Pi), so /usr/local/lib (a cross-built lgpio) is named here too.
  set(_epd213_rpath
      "-Wl,--disable-new-dtags -Wl,-rpath,${EPD213_SYSROOT}/usr/lib/${EPD213_CROSS_TRIPLET}:${EPD213_SYSROOT}/usr/local/lib")
  set(CMAKE_EXE_LINKER_FLAGS_INIT
      "-Wl,--dynamic-linker=${EPD213_SYSROOT}/usr/lib/${EPD213_CROSS_LOADER} ${_epd213_rpath}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_epd213_rpath}")
endif()

# Libraries and headers from the sysroot only; programs (generators, fonts' tools) from the host.
set(CMAKE_FIND_ROOT_PATH "${EPD213_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${EPD213_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${EPD213_SYSROOT}/usr/lib/${EPD213_CROSS_TRIPLET}/pkgconfig:${EPD213_SYSROOT}/usr/share/pkgconfig")
