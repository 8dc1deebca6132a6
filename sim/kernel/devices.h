// The kernel door's devices: /dev/gpiochipN (GPIO uAPI v2 and v1) and /dev/spidevB.C, as the
// kernel presents them to a program, over the simulated board of the lgpio door.
//
// Every operation that reaches the board goes through the stand-in's own lgpio functions
// (a line request is a claim per line, a write of line values an lgGpioWrite per line, an SPI
// message an lgSpiWrite/Read/Xfer), so both doors record the same calls at the same virtual
// times and feed the same panel model, run files and wire trace. The kernel's own checks and
// refusals (EINVAL, EBUSY, EPERM, ENOTTY, EMSGSIZE) are made here first.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace epdsim::kernel {

// What a path names, when the door answers for it.
enum class PathKind : uint8_t {
  none,      // not the door's: the C library handles it
  gpiochip,  // /dev/gpiochipN
  spidev,    // /dev/spidevB.C
  text,      // a read-only text file: sysfs attributes, /proc/cpuinfo
};

// Classifies `path`; for a text file also gives its contents. A device or text file the
// simulated board does not have is still the door's (it then does not exist).
PathKind classify(const char *path, int &a, int &b, std::string &text);

// What stat() tells of a door path, in types of one size whatever the program's time_t and
// off_t: the entry points of each ABI copy it into their own struct stat.
struct NodeInfo {
  mode_t mode;
  dev_t rdev;
  long long size;
};
// stat() of a door path (lstat() without `follow`: a symlink such as a Pi 5's /dev/gpiochip4 is
// then S_IFLNK): 0, or -1 with errno set.
int stat_path(const char *path, NodeInfo &info, bool follow = true);
// access() of a door path.
int access_path(const char *path, int mode);
// realpath() of `path`: false when the door does not answer for it. Otherwise `out` is the
// resolved path, or empty with errno set. The door's nodes and files are no links, so each
// resolves to itself; a device's /sys/dev/char/MAJOR:MINOR/subsystem resolves to its class
// (/sys/bus/gpio, /sys/class/spidev), which libgpiod 2 checks before it opens a chip.
bool resolve_path(const char *path, std::string &out);
// The door's nodes in /dev as a listing of the folder shows them: names and d_type (DT_CHR, or
// DT_LNK for a symlink), chips first, in number order.
struct DevEntry {
  std::string name;
  unsigned char type;
};
std::vector<DevEntry> dev_entries();
// Whether `name`, an entry of /dev, is a name the door answers for (a real node of that name
// is hidden behind the door's).
bool door_dev_name(const char *name);
// open() of a door path: a new fd, or -1 with errno set.
int open_path(const char *path, int flags);

// Whether `fd` is one of the door's open files (a chip, a line request, an SPI device).
bool owns(int fd);
// ioctl on a door fd: the kernel's result (0 or a count), or -1 with errno set.
int device_ioctl(int fd, unsigned long request, void *arg);
// read()/write() on a door fd: spidev's half-duplex transfers, a line request's events.
long device_read(int fd, void *buf, size_t n);
long device_write(int fd, const void *buf, size_t n);
// Line events and timers: every edge-detecting request's edges, and every timer's expirations,
// up to the board's time become what their fds read; and the virtual time of the next edge or
// expiry any of them waits for (UINT64_MAX: none).
void update_events();
uint64_t next_event_ns();
// timerfds on the virtual clock (timerfd_create from a thread on the virtual clock): a new one
// (an fd, or -1 with errno set), whether `fd` is one, and timerfd_settime/gettime in ns (a
// TFD_TIMER_ABSTIME value is the timer's clock's). Its read gives the expirations since the
// last one; a blocking read waits on the virtual clock.
int new_timer(int clock, int flags);
bool is_timer(int fd);
int set_timer(int fd, int flags, uint64_t value_ns, uint64_t interval_ns, uint64_t &old_value,
              uint64_t &old_interval);
int get_timer(int fd, uint64_t &value, uint64_t &interval);
// The fd is being closed: the door forgets it and releases what it held (then the caller
// closes the real fd).
void device_close(int fd);
// `copy` now refers to the same open file as `fd` (dup, fcntl F_DUPFD).
void device_dup(int fd, int copy);

}  // namespace epdsim::kernel

namespace epdsim::kernel {

// Held while the door works on the simulated board (one thread at a time). In its scope the
// calling thread reads the real clock: the board's own file writing and pacing run in it.
class Inside {
 public:
  Inside();
  ~Inside();
  Inside(const Inside &) = delete;
  Inside &operator=(const Inside &) = delete;
};
// Whether the calling thread is inside the door.
bool inside();
// Whether the door has set the board up yet (a clock read does not set it up).
bool board_started();
// The board, set up from the environment on first use (state()), with board_started() true.
void start_board();

}  // namespace epdsim::kernel
