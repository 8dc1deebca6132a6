// The kernel door's entry points for programs built with 64-bit time_t on a 32-bit system
// (-D_TIME_BITS=64, the ABI of Debian 13's 32-bit ports and Raspberry Pi OS based on it): the
// C library's headers turn their calls into __clock_gettime64, __ioctl_time64 and the like.
// Built with _TIME_BITS=64 and _FILE_OFFSET_BITS=64 on 32-bit systems only.
#include <fcntl.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "devices.h"
#include "preload.h"

#if !defined(__USE_TIME_BITS64) || __TIMESIZE != 32
#error "preload_time64.cpp is for 64-bit time_t on a system whose default time_t has 32 bits"
#endif

using namespace epdsim::kernel;
using namespace epdsim::kernel::door;

#define ENTRY(plain, time64)      time64
#define ENTRY_NAME(plain, time64) #time64
#include "entry_points.inc"
