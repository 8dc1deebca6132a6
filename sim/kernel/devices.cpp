// The kernel door's devices over the simulated board: see devices.h.
#include "devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/sysmacros.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "board_state.h"
#include "lgpio.h"

namespace epdsim::kernel {

namespace {

constexpr unsigned kGpioMajor = 254;  // as on a Raspberry Pi OS kernel
constexpr unsigned kSpiMajor = 153;
// spidev's max_speed_hz before a program sets one: the Pi device tree's spi-max-frequency.
constexpr uint32_t kSpiDefaultHz = 125'000'000;
constexpr size_t kMaxFds = 4096;  // the door's files get fds below this

std::recursive_mutex g_lock;  // a signal handler run inside may come back in
thread_local int t_depth = 0;
std::atomic<bool> g_started{false};

enum class Kind : uint8_t { chip, lines, spi, timer };

struct Device;

// A line held by a request, by (board chip index, offset).
using LineKey = std::pair<int, uint32_t>;

struct Device {
  Kind kind = Kind::chip;
  int handle = -1;  // the board's handle: the chip's (chip, lines) or the SPI device's
  // chip
  int number = 0;                // N of /dev/gpiochipN as opened
  bool info_given = false;       // the first chip-info ioctl is the open's own (lgGpiochipOpen)
  std::shared_ptr<Device> chip;  // lines: the chip they were requested on
  int requests = 0;              // chip: line requests still open on it
  bool closed = false;           // chip: its fd is closed (the board's chip stays open for
                                 // the requests, as the kernel's does)
  // lines
  struct Held {
    uint32_t offset = 0;
    bool output = false;
    bool active_low = false;
    uint64_t flags = 0;  // uAPI v2 flags of the line
    // edge detection: the edges asked for, the level last seen, the line's events so far
    bool rising = false;
    bool falling = false;
    bool realtime = false;  // time stamps on the wall clock
    int level = 0;
    uint32_t line_seqno = 0;
  };
  std::vector<Held> lines;
  std::string consumer;  // as the request named it, "?" for none
  bool v1 = false;
  bool v1_events = false;  // a uAPI v1 event request: 16-byte gpioevent_data
  bool edges = false;      // some line detects edges
  uint64_t seen_ns = 0;    // the lines' edges are events up to this virtual time
  uint32_t seqno = 0;
  int chip_index = -1;
  int event_fd = -1;  // the write end of the pipe behind the request's fd
  // spi
  int bus = 0, cs = 0;
  uint32_t mode = 0;
  uint8_t bits = 8;
  uint8_t lsb = 0;
  uint32_t speed = kSpiDefaultHz;
  bool opened = false;  // lgSpiOpen made (at the first setting of the clock or transfer)
  bool failed = false;  // the board refused the set-up (spi-ioctl)
  int fds = 0;          // fds that refer to it (dup)
  // timer (a timerfd): the next expiry on the virtual clock (UINT64_MAX: disarmed), its period
  int clock = CLOCK_MONOTONIC;
  uint64_t next_ns = UINT64_MAX;
  uint64_t interval_ns = 0;
  // The real file behind its fds: an fd of another file is one closed behind the door's back
  // (fclose, close_range) and since reused.
  dev_t dev = 0;
  ino_t ino = 0;
};

std::array<std::atomic<bool>, kMaxFds> g_owned{};
std::array<std::shared_ptr<Device>, kMaxFds> g_files;
std::map<LineKey, Device *> g_held;
std::vector<Device *> g_watching;  // requests that detect edges
std::vector<Device *> g_timers;    // timerfds on the virtual clock

std::shared_ptr<Device> file(int fd) {
  if (fd < 0 || static_cast<size_t>(fd) >= kMaxFds) return nullptr;
  return g_files[static_cast<size_t>(fd)];
}

void enter(int fd, std::shared_ptr<Device> d) {
  if (d->fds++ == 0) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
      d->dev = st.st_dev;
      d->ino = st.st_ino;
    }
  }
  g_files[static_cast<size_t>(fd)] = std::move(d);
  g_owned[static_cast<size_t>(fd)].store(true, std::memory_order_release);
}

// A real fd for a door file: a memfd (its own inode, so fstat tells two apart), moved below
// kMaxFds.
int new_fd(const char *name, int flags) {
  const int fd = memfd_create(name, (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0);
  if (fd < 0 || static_cast<size_t>(fd) < kMaxFds) return fd;
  ::close(fd);
  errno = EMFILE;
  return -1;
}

// The panel's pins as the stand-in's claims take them: LG_SET_* from uAPI v2 flags.
int lg_flags(uint64_t flags) {
  int out = 0;
  if (flags & GPIO_V2_LINE_FLAG_ACTIVE_LOW) out |= LG_SET_ACTIVE_LOW;
  if (flags & GPIO_V2_LINE_FLAG_OPEN_DRAIN) out |= LG_SET_OPEN_DRAIN;
  if (flags & GPIO_V2_LINE_FLAG_OPEN_SOURCE) out |= LG_SET_OPEN_SOURCE;
  if (flags & GPIO_V2_LINE_FLAG_BIAS_PULL_UP) out |= LG_SET_PULL_UP;
  if (flags & GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN) out |= LG_SET_PULL_DOWN;
  if (flags & GPIO_V2_LINE_FLAG_BIAS_DISABLED) out |= LG_SET_PULL_NONE;
  return out;
}

constexpr uint64_t kBias = GPIO_V2_LINE_FLAG_BIAS_PULL_UP | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN |
                           GPIO_V2_LINE_FLAG_BIAS_DISABLED;
constexpr uint64_t kDrive = GPIO_V2_LINE_FLAG_OPEN_DRAIN | GPIO_V2_LINE_FLAG_OPEN_SOURCE;
constexpr uint64_t kEdge = GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;
constexpr uint64_t kKnownFlags = GPIO_V2_LINE_FLAG_ACTIVE_LOW | GPIO_V2_LINE_FLAG_INPUT |
                                 GPIO_V2_LINE_FLAG_OUTPUT | kEdge | kDrive | kBias |
                                 GPIO_V2_LINE_FLAG_EVENT_CLOCK_REALTIME;

// The kernel's check of one line's flags (gpio_v2_line_flags_validate).
bool flags_valid(uint64_t f) {
  if (f & ~kKnownFlags) return false;
  const bool in = f & GPIO_V2_LINE_FLAG_INPUT, out = f & GPIO_V2_LINE_FLAG_OUTPUT;
  if (in && out) return false;
  if ((f & kEdge) && !in) return false;
  if ((f & kDrive) && !out) return false;
  if ((f & kDrive) == kDrive) return false;
  if ((f & kBias) && !in && !out) return false;
  const uint64_t bias = f & kBias;
  return (bias & (bias - 1)) == 0;  // at most one bias flag
}

// uAPI v1 request flags as v2 flags.
uint64_t v2_flags(uint32_t v1) {
  uint64_t f = 0;
  if (v1 & GPIOHANDLE_REQUEST_INPUT) f |= GPIO_V2_LINE_FLAG_INPUT;
  if (v1 & GPIOHANDLE_REQUEST_OUTPUT) f |= GPIO_V2_LINE_FLAG_OUTPUT;
  if (v1 & GPIOHANDLE_REQUEST_ACTIVE_LOW) f |= GPIO_V2_LINE_FLAG_ACTIVE_LOW;
  if (v1 & GPIOHANDLE_REQUEST_OPEN_DRAIN) f |= GPIO_V2_LINE_FLAG_OPEN_DRAIN;
  if (v1 & GPIOHANDLE_REQUEST_OPEN_SOURCE) f |= GPIO_V2_LINE_FLAG_OPEN_SOURCE;
  if (v1 & GPIOHANDLE_REQUEST_BIAS_PULL_UP) f |= GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
  if (v1 & GPIOHANDLE_REQUEST_BIAS_PULL_DOWN) f |= GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN;
  if (v1 & GPIOHANDLE_REQUEST_BIAS_DISABLE) f |= GPIO_V2_LINE_FLAG_BIAS_DISABLED;
  return f;
}

int fail(int error_number) {
  errno = error_number;
  return -1;
}

const Chip *board_chip(int handle) { return chip_of(state(), handle); }

int chip_index_of(int handle) {
  const BoardState &s = state();
  const Chip *c = chip_of(s, handle);
  return c ? static_cast<int>(c - s.chips.data()) : -1;
}

// Whether the number N of /dev/gpiochipN is on the board (a symlink counts).
const Chip *listed_chip(int number) {
  for (const Chip &c : state().chips)
    if (c.number == number) return &c;
  return nullptr;
}

// The board's chip that /dev/gpiochipN reaches (a symlink's target).
const Chip *reached_chip(int number) {
  const Chip *c = listed_chip(number);
  if (c && c->target >= 0) return listed_chip(c->target);
  return c;
}

// What the kernel says about line `offset` of chip `chip_index`: uAPI v2 flags and consumer.
uint64_t line_flags(int chip_index, uint32_t offset, std::string &consumer) {
  const BoardState &s = state();
  bool chip_select = false;
  if (const char *holder = held_outside(s, chip_index, static_cast<int>(offset), chip_select)) {
    consumer = holder;
    return GPIO_V2_LINE_FLAG_USED | GPIO_V2_LINE_FLAG_OUTPUT |
           (chip_select ? GPIO_V2_LINE_FLAG_ACTIVE_LOW : 0);
  }
  const auto it = g_held.find({chip_index, offset});
  if (it == g_held.end()) {
    consumer.clear();
    const Line &line = s.lines[static_cast<size_t>(chip_index)][offset];
    return line.output ? GPIO_V2_LINE_FLAG_OUTPUT : GPIO_V2_LINE_FLAG_INPUT;
  }
  for (const Device::Held &h : it->second->lines)
    if (h.offset == offset) {
      consumer = it->second->consumer;
      return GPIO_V2_LINE_FLAG_USED | h.flags;
    }
  return GPIO_V2_LINE_FLAG_USED;
}

uint32_t v1_info_flags(uint64_t f) {
  uint32_t out = 0;
  if (f & GPIO_V2_LINE_FLAG_USED) out |= GPIOLINE_FLAG_KERNEL;
  if (f & GPIO_V2_LINE_FLAG_OUTPUT) out |= GPIOLINE_FLAG_IS_OUT;
  if (f & GPIO_V2_LINE_FLAG_ACTIVE_LOW) out |= GPIOLINE_FLAG_ACTIVE_LOW;
  if (f & GPIO_V2_LINE_FLAG_OPEN_DRAIN) out |= GPIOLINE_FLAG_OPEN_DRAIN;
  if (f & GPIO_V2_LINE_FLAG_OPEN_SOURCE) out |= GPIOLINE_FLAG_OPEN_SOURCE;
  if (f & GPIO_V2_LINE_FLAG_BIAS_PULL_UP) out |= GPIOLINE_FLAG_BIAS_PULL_UP;
  if (f & GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN) out |= GPIOLINE_FLAG_BIAS_PULL_DOWN;
  if (f & GPIO_V2_LINE_FLAG_BIAS_DISABLED) out |= GPIOLINE_FLAG_BIAS_DISABLE;
  return out;
}

// ---- the chip ----

int chip_info(Device &chip, gpiochip_info *info) {
  if (!info) return fail(EFAULT);
  if (chip.info_given) {
    lgChipInfo_t lg{};
    if (lgGpioGetChipInfo(chip.handle, &lg) < 0) return fail(ENODEV);
  }
  chip.info_given = true;
  const Chip *c = board_chip(chip.handle);
  *info = gpiochip_info{};
  std::snprintf(info->name, sizeof info->name, "gpiochip%d", c->number);
  std::snprintf(info->label, sizeof info->label, "%s", c->label);
  info->lines = static_cast<uint32_t>(c->lines);
  return 0;
}

// Records the line-info call on the board (its cost); the answer is the door's.
bool note_line_info(Device &chip, uint32_t offset) {
  const Chip *c = board_chip(chip.handle);
  if (offset >= static_cast<uint32_t>(c->lines)) return false;
  lgLineInfo_t lg{};
  lgGpioGetLineInfo(chip.handle, static_cast<int>(offset), &lg);
  return true;
}

int line_info_v2(Device &chip, gpio_v2_line_info *info) {
  if (!info) return fail(EFAULT);
  for (uint32_t p : info->padding)
    if (p) return fail(EINVAL);
  const uint32_t offset = info->offset;
  if (!note_line_info(chip, offset)) return fail(EINVAL);
  std::string consumer;
  const uint64_t flags = line_flags(chip_index_of(chip.handle), offset, consumer);
  *info = gpio_v2_line_info{};
  info->offset = offset;
  std::snprintf(info->name, sizeof info->name, "%s",
                line_name(state(), chip_index_of(chip.handle), static_cast<int>(offset)).c_str());
  std::snprintf(info->consumer, sizeof info->consumer, "%s", consumer.c_str());
  info->flags = flags;
  return 0;
}

int line_info_v1(Device &chip, gpioline_info *info) {
  if (!info) return fail(EFAULT);
  const uint32_t offset = info->line_offset;
  if (!note_line_info(chip, offset)) return fail(EINVAL);
  std::string consumer;
  const uint64_t flags = line_flags(chip_index_of(chip.handle), offset, consumer);
  *info = gpioline_info{};
  info->line_offset = offset;
  info->flags = v1_info_flags(flags);
  std::snprintf(info->name, sizeof info->name, "%s",
                line_name(state(), chip_index_of(chip.handle), static_cast<int>(offset)).c_str());
  std::snprintf(info->consumer, sizeof info->consumer, "%s", consumer.c_str());
  return 0;
}

// A request for lines: the kernel's checks for all of them first (every line's flags, then
// line by line its offset and whether it is free, a line named twice included), then one claim
// per line on the board. `values` holds the outputs' initial levels (logical), bit i for line i.
int request_lines(const std::shared_ptr<Device> &chip, const uint32_t *offsets, uint32_t n,
                  const std::vector<uint64_t> &flags, uint64_t values, const char *consumer,
                  bool v1, int &fd_out) {
  BoardState &s = state();
  const Chip *c = board_chip(chip->handle);
  const int index = chip_index_of(chip->handle);
  if (n < 1 || n > GPIO_V2_LINES_MAX) return fail(EINVAL);
  for (uint32_t i = 0; i < n; ++i)
    if (!flags_valid(flags[i])) return fail(EINVAL);
  for (uint32_t i = 0; i < n; ++i) {
    if (offsets[i] >= static_cast<uint32_t>(c->lines)) return fail(EINVAL);
    for (uint32_t j = 0; j < i; ++j)
      if (offsets[j] == offsets[i]) return fail(EBUSY);
    if (const auto it = g_held.find({index, offsets[i]}); it != g_held.end()) {
      // Held, unless every fd of the holder was closed where the door could not see it.
      for (size_t fd = 0; fd < kMaxFds; ++fd)
        if (g_files[fd].get() == it->second) owns(static_cast<int>(fd));
      if (g_held.count({index, offsets[i]})) return fail(EBUSY);
    }
    // A line another program holds (line-busy), and a kernel that does not know the bias flags
    // (pull-up-refused): recorded as the refused claim lgpio makes of it.
    bool chip_select = false;
    const bool held = held_outside(s, index, static_cast<int>(offsets[i]), chip_select) != nullptr;
    if (held || ((flags[i] & kBias) && s.config.pull_up_refused)) {
      const bool output = flags[i] & GPIO_V2_LINE_FLAG_OUTPUT;
      Call call = started(output ? Op::claim_output : Op::claim_input, chip->handle);
      call.arg[0] = lg_flags(flags[i]);
      call.arg[1] = static_cast<int>(offsets[i]);
      call.arg[2] = output ? static_cast<int>((values >> i) & 1u) : 0;
      call.result = held ? kGpioBusy : kUnexpectedError;
      finish(s, std::move(call), s.cost.line_write_ns);
      return fail(held ? EBUSY : EINVAL);
    }
  }
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  if (static_cast<size_t>(pipe_fds[0]) >= kMaxFds) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return fail(EMFILE);
  }
  auto req = std::make_shared<Device>();
  req->kind = Kind::lines;
  req->handle = chip->handle;
  req->chip = chip;
  req->chip_index = index;
  req->v1 = v1;
  req->consumer = consumer[0] ? consumer : "?";
  req->event_fd = pipe_fds[1];
  // Events that find the pipe full are lost, as the kernel's once its buffer is full.
  ::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
  req->seen_ns = s.now_ns;
  for (uint32_t i = 0; i < n; ++i) {
    Device::Held h;
    h.offset = offsets[i];
    h.flags = flags[i] & ~GPIO_V2_LINE_FLAG_EVENT_CLOCK_REALTIME;
    h.output = flags[i] & GPIO_V2_LINE_FLAG_OUTPUT;
    h.active_low = flags[i] & GPIO_V2_LINE_FLAG_ACTIVE_LOW;
    if (!(h.flags & (GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_OUTPUT)))
      h.flags |= GPIO_V2_LINE_FLAG_INPUT;  // "as is": an unconfigured line reads as an input
    const int gpio = static_cast<int>(offsets[i]);
    if (h.output) {
      const int level = static_cast<int>((values >> i) & 1u) ^ (h.active_low ? 1 : 0);
      lgGpioClaimOutput(chip->handle, lg_flags(flags[i]), gpio, level);
    } else {
      lgGpioClaimInput(chip->handle, lg_flags(flags[i]), gpio);
    }
    h.rising = flags[i] & GPIO_V2_LINE_FLAG_EDGE_RISING;
    h.falling = flags[i] & GPIO_V2_LINE_FLAG_EDGE_FALLING;
    h.realtime = flags[i] & GPIO_V2_LINE_FLAG_EVENT_CLOCK_REALTIME;
    h.level = level_now(s, index, gpio);
    req->edges = req->edges || h.rising || h.falling;
    req->lines.push_back(h);
    g_held[{index, offsets[i]}] = req.get();
  }
  if (req->edges) g_watching.push_back(req.get());
  ++chip->requests;
  fd_out = pipe_fds[0];
  enter(fd_out, std::move(req));
  return 0;
}

int line_request_v2(const std::shared_ptr<Device> &chip, gpio_v2_line_request *req) {
  if (!req) return fail(EFAULT);
  for (uint32_t p : req->padding)
    if (p) return fail(EINVAL);
  const gpio_v2_line_config &cfg = req->config;
  for (uint32_t p : cfg.padding)
    if (p) return fail(EINVAL);
  if (cfg.num_attrs > GPIO_V2_LINE_NUM_ATTRS_MAX) return fail(EINVAL);
  const uint32_t n = req->num_lines;
  if (n < 1 || n > GPIO_V2_LINES_MAX) return fail(EINVAL);
  // Of the attributes that name a line, the first of each kind counts for it.
  std::vector<uint64_t> flags(n, cfg.flags);
  uint64_t values = 0, flags_set = 0, values_set = 0, debounced = 0;
  for (uint32_t a = 0; a < cfg.num_attrs; ++a) {
    const gpio_v2_line_config_attribute &ca = cfg.attrs[a];
    if (ca.attr.padding) return fail(EINVAL);
    for (uint32_t i = 0; i < n; ++i) {
      const uint64_t bit = uint64_t{1} << i;
      if (!(ca.mask & bit)) continue;
      switch (ca.attr.id) {
        case GPIO_V2_LINE_ATTR_ID_FLAGS:
          if (!(flags_set & bit)) flags[i] = ca.attr.flags;
          flags_set |= bit;
          break;
        case GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES:
          if (!(values_set & bit)) values |= ca.attr.values & bit;
          values_set |= bit;
          break;
        case GPIO_V2_LINE_ATTR_ID_DEBOUNCE: debounced |= bit; break;
        default: return fail(EINVAL);
      }
    }
  }
  // A debounced line must be an explicit input.
  for (uint32_t i = 0; i < n; ++i)
    if (((debounced >> i) & 1u) && !(flags[i] & GPIO_V2_LINE_FLAG_INPUT)) return fail(EINVAL);
  char consumer[sizeof req->consumer];
  std::snprintf(consumer, sizeof consumer, "%.*s", static_cast<int>(sizeof consumer - 1),
                req->consumer);
  int fd = -1;
  if (request_lines(chip, req->offsets, n, flags, values, consumer, false, fd) != 0) return -1;
  req->fd = fd;
  return 0;
}

int line_request_v1(const std::shared_ptr<Device> &chip, gpiohandle_request *req) {
  if (!req) return fail(EFAULT);
  const uint32_t n = req->lines;
  if (n < 1 || n > GPIOHANDLES_MAX) return fail(EINVAL);
  constexpr uint32_t known = GPIOHANDLE_REQUEST_INPUT | GPIOHANDLE_REQUEST_OUTPUT |
                             GPIOHANDLE_REQUEST_ACTIVE_LOW | GPIOHANDLE_REQUEST_OPEN_DRAIN |
                             GPIOHANDLE_REQUEST_OPEN_SOURCE | GPIOHANDLE_REQUEST_BIAS_PULL_UP |
                             GPIOHANDLE_REQUEST_BIAS_PULL_DOWN | GPIOHANDLE_REQUEST_BIAS_DISABLE;
  if (req->flags & ~known) return fail(EINVAL);
  std::vector<uint64_t> flags(n, v2_flags(req->flags));
  uint64_t values = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (req->default_values[i]) values |= uint64_t{1} << i;
  char consumer[sizeof req->consumer_label];
  std::snprintf(consumer, sizeof consumer, "%.*s", static_cast<int>(sizeof consumer - 1),
                req->consumer_label);
  int fd = -1;
  if (request_lines(chip, req->lineoffsets, n, flags, values, consumer, true, fd) != 0) return -1;
  req->fd = fd;
  return 0;
}

int line_event_v1(const std::shared_ptr<Device> &chip, gpioevent_request *req) {
  if (!req) return fail(EFAULT);
  constexpr uint32_t known_handle =
      GPIOHANDLE_REQUEST_INPUT | GPIOHANDLE_REQUEST_ACTIVE_LOW | GPIOHANDLE_REQUEST_BIAS_PULL_UP |
      GPIOHANDLE_REQUEST_BIAS_PULL_DOWN | GPIOHANDLE_REQUEST_BIAS_DISABLE;
  constexpr uint32_t known_events = GPIOEVENT_REQUEST_RISING_EDGE | GPIOEVENT_REQUEST_FALLING_EDGE;
  // An event line is an input: output and drive flags are refused.
  if ((req->handleflags & ~known_handle) || (req->eventflags & ~known_events)) return fail(EINVAL);
  uint64_t f = v2_flags(req->handleflags) | GPIO_V2_LINE_FLAG_INPUT;
  if (req->eventflags & GPIOEVENT_REQUEST_RISING_EDGE) f |= GPIO_V2_LINE_FLAG_EDGE_RISING;
  if (req->eventflags & GPIOEVENT_REQUEST_FALLING_EDGE) f |= GPIO_V2_LINE_FLAG_EDGE_FALLING;
  const std::vector<uint64_t> flags(1, f);
  char consumer[sizeof req->consumer_label];
  std::snprintf(consumer, sizeof consumer, "%.*s", static_cast<int>(sizeof consumer - 1),
                req->consumer_label);
  int fd = -1;
  if (request_lines(chip, &req->lineoffset, 1, flags, 0, consumer, true, fd) != 0) return -1;
  file(fd)->v1_events = true;
  req->fd = fd;
  return 0;
}

// A request the door does not emulate: refused with `error`, and said once per device kind and
// request on stderr, by its name when the door knows it.
int unemulated(const std::string &device, Kind kind, unsigned request, const char *name,
               int error) {
  static std::set<std::pair<Kind, unsigned>> said;
  if (said.insert({kind, request}).second) {
    char number[16];
    std::snprintf(number, sizeof number, "0x%08x", request);
    const std::string what =
        name ? std::string(name) + " (" + number + ")" : std::string("ioctl request ") + number;
    std::fprintf(stderr, "epd213 simulator: %s: %s is not emulated; refused with %s\n",
                 device.c_str(), what.c_str(), strerrorname_np(error));
  }
  return fail(error);
}

std::string chip_path(int number) { return "/dev/gpiochip" + std::to_string(number); }

int chip_ioctl(const std::shared_ptr<Device> &chip, unsigned request, void *arg) {
  if (chip->handle < 0) return fail(ENOTTY);  // not a GPIO chip
  switch (request) {
    case GPIO_GET_CHIPINFO_IOCTL: return chip_info(*chip, static_cast<gpiochip_info *>(arg));
    case GPIO_V2_GET_LINEINFO_IOCTL:
      return line_info_v2(*chip, static_cast<gpio_v2_line_info *>(arg));
    case GPIO_V2_GET_LINE_IOCTL:
      return line_request_v2(chip, static_cast<gpio_v2_line_request *>(arg));
    case GPIO_GET_LINEINFO_IOCTL: return line_info_v1(*chip, static_cast<gpioline_info *>(arg));
    case GPIO_GET_LINEHANDLE_IOCTL:
      return line_request_v1(chip, static_cast<gpiohandle_request *>(arg));
    case GPIO_GET_LINEEVENT_IOCTL:
      return line_event_v1(chip, static_cast<gpioevent_request *>(arg));
    case GPIO_GET_LINEINFO_UNWATCH_IOCTL:
      return unemulated(chip_path(chip->number), Kind::chip, request,
                        "GPIO_GET_LINEINFO_UNWATCH_IOCTL", EOPNOTSUPP);
    case GPIO_V2_GET_LINEINFO_WATCH_IOCTL:
      return unemulated(chip_path(chip->number), Kind::chip, request,
                        "GPIO_V2_GET_LINEINFO_WATCH_IOCTL", EOPNOTSUPP);
    case GPIO_GET_LINEINFO_WATCH_IOCTL:
      return unemulated(chip_path(chip->number), Kind::chip, request,
                        "GPIO_GET_LINEINFO_WATCH_IOCTL", EOPNOTSUPP);
    default: return unemulated(chip_path(chip->number), Kind::chip, request, nullptr, ENOTTY);
  }
}

// ---- line requests ----

// Reads the lines in `mask` (bit i: line i of the request) into `bits`, logical values.
int get_values(Device &req, uint64_t mask, uint64_t &bits) {
  bits = 0;
  for (size_t i = 0; i < req.lines.size(); ++i) {
    if (!((mask >> i) & 1u)) continue;
    const Device::Held &h = req.lines[i];
    const int level = lgGpioRead(req.handle, static_cast<int>(h.offset));
    if (level < 0) return fail(EIO);
    if ((level != 0) != h.active_low) bits |= uint64_t{1} << i;
  }
  return 0;
}

int set_values(Device &req, uint64_t mask, uint64_t bits) {
  for (size_t i = 0; i < req.lines.size(); ++i)
    if (((mask >> i) & 1u) && !req.lines[i].output) return fail(EPERM);
  for (size_t i = 0; i < req.lines.size(); ++i) {
    if (!((mask >> i) & 1u)) continue;
    const Device::Held &h = req.lines[i];
    const int level = static_cast<int>((bits >> i) & 1u) ^ (h.active_low ? 1 : 0);
    if (lgGpioWrite(req.handle, static_cast<int>(h.offset), level) < 0) return fail(EIO);
  }
  return 0;
}

uint64_t all_lines(const Device &req) {
  return req.lines.size() >= 64 ? ~uint64_t{0} : (uint64_t{1} << req.lines.size()) - 1;
}

std::string request_path(const Device &req) {
  return "a line request of " + chip_path(req.chip ? req.chip->number : 0);
}

int lines_ioctl(Device &req, unsigned request, void *arg) {
  if (!arg) return fail(EFAULT);
  if (!req.v1) {
    auto *lv = static_cast<gpio_v2_line_values *>(arg);
    switch (request) {
      case GPIO_V2_LINE_GET_VALUES_IOCTL: {
        if ((lv->mask & all_lines(req)) == 0) return fail(EINVAL);
        uint64_t bits = 0;
        if (get_values(req, lv->mask & all_lines(req), bits) != 0) return -1;
        lv->bits = bits;
        return 0;
      }
      case GPIO_V2_LINE_SET_VALUES_IOCTL:
        if ((lv->mask & all_lines(req)) == 0) return fail(EINVAL);
        return set_values(req, lv->mask & all_lines(req), lv->bits);
      case GPIO_V2_LINE_SET_CONFIG_IOCTL:
        return unemulated(request_path(req), Kind::lines, request, "GPIO_V2_LINE_SET_CONFIG_IOCTL",
                          EOPNOTSUPP);
      default: return unemulated(request_path(req), Kind::lines, request, nullptr, EINVAL);
    }
  }
  auto *data = static_cast<gpiohandle_data *>(arg);
  switch (request) {
    case GPIOHANDLE_GET_LINE_VALUES_IOCTL: {
      uint64_t bits = 0;
      if (get_values(req, all_lines(req), bits) != 0) return -1;
      *data = gpiohandle_data{};
      for (size_t i = 0; i < req.lines.size(); ++i) data->values[i] = (bits >> i) & 1u;
      return 0;
    }
    case GPIOHANDLE_SET_LINE_VALUES_IOCTL: {
      uint64_t bits = 0;
      for (size_t i = 0; i < req.lines.size(); ++i)
        if (data->values[i]) bits |= uint64_t{1} << i;
      return set_values(req, all_lines(req), bits);
    }
    case GPIOHANDLE_SET_CONFIG_IOCTL:
      return unemulated(request_path(req), Kind::lines, request, "GPIOHANDLE_SET_CONFIG_IOCTL",
                        EOPNOTSUPP);
    default: return unemulated(request_path(req), Kind::lines, request, nullptr, EINVAL);
  }
}

// The board's chip handle closes (its lines are free by then). lgpio's 100 ms wait before it
// is lgpio's own usleep, which reaches the virtual clock by itself.
void close_chip(int handle) { close_handle(Op::chip_close, handle, epdsim::Kind::chip); }

// Lines released: the board frees each (lgGpioFree); the chip's board handle closes with the
// last of its requests once its own fd is closed.
void release_lines(Device &req) {
  g_watching.erase(std::remove(g_watching.begin(), g_watching.end(), &req), g_watching.end());
  for (const Device::Held &h : req.lines) {
    g_held.erase({req.chip_index, h.offset});
    lgGpioFree(req.handle, static_cast<int>(h.offset));
  }
  req.lines.clear();
  if (req.event_fd >= 0) ::close(req.event_fd);
  req.event_fd = -1;
  if (req.chip && --req.chip->requests == 0 && req.chip->closed) close_chip(req.handle);
  req.chip.reset();
}

// ---- line events ----

// The edges of `req`'s lines up to the board's time, as events in its fd, in time order.
void update_request(Device &req, uint64_t now) {
  BoardState &s = state();
  struct Edge {
    uint64_t t;
    size_t line;
    bool rising;  // of the line's value (active-low inverts the level)
  };
  std::vector<Edge> edges;
  for (size_t i = 0; i < req.lines.size(); ++i) {
    Device::Held &h = req.lines[i];
    if (!h.rising && !h.falling) continue;
    uint64_t next = 0;
    const bool header = req.chip_index == s.header_index;
    std::vector<std::pair<uint64_t, int>> changes;
    if (header)
      changes = driven_changes(s, static_cast<int>(h.offset), req.seen_ns, now, h.level, next);
    int level = h.level;
    for (const auto &[t, l] : changes) {
      edges.push_back({t, i, (l != 0) != h.active_low});
      level = l;
    }
    // A change the peer's record does not explain (none is expected): at the time it is seen.
    const int seen = level_now(s, req.chip_index, static_cast<int>(h.offset));
    if (seen != level) edges.push_back({now, i, (seen != 0) != h.active_low});
    h.level = seen;
  }
  req.seen_ns = now;
  std::stable_sort(edges.begin(), edges.end(),
                   [](const Edge &a, const Edge &b) { return a.t < b.t; });
  for (const Edge &e : edges) {
    Device::Held &h = req.lines[e.line];
    if (!(e.rising ? h.rising : h.falling)) continue;
    const uint64_t stamp = h.realtime ? kEpochNs + e.t : e.t;
    ssize_t written = 0;
    if (req.v1_events) {
      gpioevent_data ev{};
      ev.timestamp = stamp;
      ev.id = e.rising ? GPIOEVENT_EVENT_RISING_EDGE : GPIOEVENT_EVENT_FALLING_EDGE;
      written = ::write(req.event_fd, &ev, sizeof ev);
    } else {
      gpio_v2_line_event ev{};
      ev.timestamp_ns = stamp;
      ev.id = e.rising ? GPIO_V2_LINE_EVENT_RISING_EDGE : GPIO_V2_LINE_EVENT_FALLING_EDGE;
      ev.offset = h.offset;
      ev.seqno = ++req.seqno;
      ev.line_seqno = ++h.line_seqno;
      written = ::write(req.event_fd, &ev, sizeof ev);
    }
    static_cast<void>(written);  // a full buffer loses the event
  }
}

// The first edge to come on `req`'s lines after now; UINT64_MAX for none.
uint64_t next_edge(const Device &req, uint64_t now) {
  const BoardState &s = state();
  uint64_t first = UINT64_MAX;
  if (req.chip_index != s.header_index) return first;
  for (const Device::Held &h : req.lines) {
    if (!h.rising && !h.falling) continue;
    uint64_t next = UINT64_MAX;
    driven_changes(s, static_cast<int>(h.offset), now, now, h.level, next);
    first = std::min(first, next);
  }
  return first;
}

// ---- timerfds ----

// Whether an fd has something to read now (the C library's poll: the door's is not inside).
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

// The expirations of `timer` up to `now` add to its eventfd's counter.
void update_timer(Device &timer, uint64_t now) {
  if (timer.next_ns > now) return;
  uint64_t count = 1;
  if (timer.interval_ns) {
    count += (now - timer.next_ns) / timer.interval_ns;
    timer.next_ns += count * timer.interval_ns;
  } else {
    timer.next_ns = UINT64_MAX;
  }
  static_cast<void>(::write(timer.event_fd, &count, sizeof count));
}

// A timer's read: the expirations since the last read (8 bytes); a blocking read with none
// waits on the virtual clock for the next one.
long read_timer(int fd, Device &timer, void *buf, size_t n) {
  if (n < sizeof(uint64_t)) return fail(EINVAL);
  const bool blocking = !(::fcntl(fd, F_GETFL) & O_NONBLOCK);
  for (;;) {
    update_timer(timer, state().now_ns);
    if (readable(fd) || !blocking || timer.next_ns == UINT64_MAX) break;
    if (sleep_until(state(), timer.next_ns, false) && timer.next_ns > state().now_ns)
      return fail(EINTR);
  }
  return ::read(fd, buf, sizeof(uint64_t));
}

// The bytes of events waiting in a request's fd.
int waiting_bytes(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

// read() of a line request: whole events only; a blocking read with none waiting waits on the
// virtual clock for the next edge (for real when none is to come, as for ever on a Pi). A v1
// line handle has no events to read.
long read_events(int fd, Device &req, void *buf, size_t n) {
  if (req.v1 && !req.v1_events) return fail(EINVAL);
  const size_t size = req.v1_events ? sizeof(gpioevent_data) : sizeof(gpio_v2_line_event);
  if (n < size) return fail(EINVAL);
  const bool blocking = !(::fcntl(fd, F_GETFL) & O_NONBLOCK);
  for (;;) {
    update_request(req, state().now_ns);
    if (waiting_bytes(fd) > 0 || !blocking) break;
    const uint64_t next = next_edge(req, state().now_ns);
    if (next == UINT64_MAX) break;  // the real read blocks
    if (sleep_until(state(), next, false) && waiting_bytes(fd) == 0) return fail(EINTR);
  }
  return ::read(fd, buf, n / size * size);
}

// ---- SPI ----

// The board's SPI open for this device, made once its clock is set or its first transfer
// comes (lgSpiOpen needs the clock): false when the board refuses the set-up (spi-ioctl).
bool spi_ready(Device &d) {
  if (d.opened) return true;
  if (d.failed) return false;
  const int handle =
      lgSpiOpen(d.bus, d.cs, static_cast<int>(d.speed), static_cast<int>(d.mode & 3u));
  if (handle < 0) {
    d.failed = true;
    return false;
  }
  d.handle = handle;
  d.opened = true;
  return true;
}

// One chip-select period: `n` bytes out of `tx` (zeros when null), what came back into `rx`.
long spi_transfer(Device &d, const uint8_t *tx, uint8_t *rx, size_t n, uint32_t speed_hz) {
  if (n > static_cast<size_t>(kSpiBufsiz)) return fail(EMSGSIZE);
  if (!spi_ready(d)) return fail(EIO);
  if (n == 0) return 0;
  if (Handle *h = find_handle(state(), d.handle, epdsim::Kind::spi))
    h->baud = static_cast<int>(speed_hz ? speed_hz : d.speed);
  std::vector<uint8_t> zeros;
  if (!tx && !rx) {
    zeros.assign(n, 0);
    tx = zeros.data();
  }
  const int count = static_cast<int>(n);
  const char *out = reinterpret_cast<const char *>(tx);
  char *in = reinterpret_cast<char *>(rx);
  const int result = !rx   ? lgSpiWrite(d.handle, out, count)
                     : !tx ? lgSpiRead(d.handle, in, count)
                           : lgSpiXfer(d.handle, out, in, count);
  if (result < 0) return fail(EIO);
  return result;
}

int spi_message(Device &d, const spi_ioc_transfer *xfers, size_t n) {
  if (n == 0) return 0;  // nothing to read from the program
  if (!xfers) return fail(EFAULT);
  size_t total = 0;
  for (size_t i = 0; i < n; ++i) {
    if (xfers[i].tx_nbits > 1 || xfers[i].rx_nbits > 1) return fail(EINVAL);
    if (xfers[i].bits_per_word && xfers[i].bits_per_word != 8) return fail(EINVAL);
    total += xfers[i].len;
  }
  if (total > static_cast<size_t>(kSpiBufsiz)) return fail(EMSGSIZE);
  // Transfers of one message without cs_change keep chip select low: one period for the panel.
  size_t i = 0;
  long moved = 0;
  while (i < n) {
    size_t j = i;
    std::vector<uint8_t> tx, rx;
    bool any_tx = false, any_rx = false;
    while (j < n) {
      const spi_ioc_transfer &x = xfers[j];
      // spidev's ABI carries the buffers as 64-bit numbers.
      const auto *src = reinterpret_cast<const uint8_t *>(  // NOLINT(performance-no-int-to-ptr)
          static_cast<uintptr_t>(x.tx_buf));
      if (src) {
        any_tx = true;
        tx.insert(tx.end(), src, src + x.len);
      } else {
        tx.insert(tx.end(), x.len, 0);
      }
      any_rx = any_rx || x.rx_buf;
      ++j;
      if (x.cs_change) break;
    }
    rx.assign(tx.size(), 0);
    const long r = spi_transfer(d, any_tx ? tx.data() : nullptr, any_rx ? rx.data() : nullptr,
                                tx.size(), xfers[i].speed_hz);
    if (r < 0) return -1;
    size_t at = 0;
    for (size_t k = i; k < j; ++k) {
      if (xfers[k].rx_buf)
        std::memcpy(reinterpret_cast<void *>(  // NOLINT(performance-no-int-to-ptr): as above
                        static_cast<uintptr_t>(xfers[k].rx_buf)),
                    rx.data() + at, xfers[k].len);
      at += xfers[k].len;
    }
    moved += r;
    i = j;
  }
  return static_cast<int>(moved);
}

int spi_setting(Device &d) {
  // The board refuses the set-up (spi-ioctl): the open fails there, as lgSpiOpen's does.
  if (state().config.spi_ioctl_fails) return spi_ready(d) ? 0 : fail(EINVAL);
  return 0;
}

int spi_ioctl(Device &d, unsigned request, void *arg) {
  if (_IOC_TYPE(request) == SPI_IOC_MAGIC && _IOC_NR(request) == 0 &&
      _IOC_DIR(request) == _IOC_WRITE) {
    const size_t size = _IOC_SIZE(request);
    if (size % sizeof(spi_ioc_transfer) != 0) return fail(EINVAL);
    return spi_message(d, static_cast<const spi_ioc_transfer *>(arg),
                       size / sizeof(spi_ioc_transfer));
  }
  if (!arg) return fail(EFAULT);
  switch (request) {
    case SPI_IOC_RD_MODE: *static_cast<uint8_t *>(arg) = static_cast<uint8_t>(d.mode); return 0;
    case SPI_IOC_RD_MODE32: *static_cast<uint32_t *>(arg) = d.mode; return 0;
    case SPI_IOC_RD_LSB_FIRST: *static_cast<uint8_t *>(arg) = d.lsb; return 0;
    case SPI_IOC_RD_BITS_PER_WORD: *static_cast<uint8_t *>(arg) = d.bits; return 0;
    case SPI_IOC_RD_MAX_SPEED_HZ: *static_cast<uint32_t *>(arg) = d.speed; return 0;
    case SPI_IOC_WR_MODE:
    case SPI_IOC_WR_MODE32: {
      const uint32_t mode =
          request == SPI_IOC_WR_MODE ? *static_cast<uint8_t *>(arg) : *static_cast<uint32_t *>(arg);
      if (mode & ~uint32_t{0xFF}) return fail(EINVAL);
      if (mode & SPI_LSB_FIRST) return fail(EINVAL);  // as SPI_IOC_WR_LSB_FIRST 1
      if (spi_setting(d) != 0) return -1;
      d.mode = mode;
      return 0;
    }
    case SPI_IOC_WR_LSB_FIRST: {
      const uint8_t lsb = *static_cast<uint8_t *>(arg);
      if (lsb) return fail(EINVAL);  // the Pi's controllers send MSB first only
      if (spi_setting(d) != 0) return -1;
      d.lsb = lsb;
      return 0;
    }
    case SPI_IOC_WR_BITS_PER_WORD: {
      const uint8_t bits = *static_cast<uint8_t *>(arg);
      if (bits != 0 && bits != 8) return fail(EINVAL);
      if (spi_setting(d) != 0) return -1;
      d.bits = 8;
      return 0;
    }
    case SPI_IOC_WR_MAX_SPEED_HZ: {
      const uint32_t hz = *static_cast<uint32_t *>(arg);
      if (hz == 0) return fail(EINVAL);
      if (spi_setting(d) != 0) return -1;
      if (d.opened && hz != d.speed) {
        // A new clock on an open device: the board's device is opened again at it.
        lgSpiClose(d.handle);
        d.opened = false;
      }
      d.speed = hz;
      return spi_ready(d) ? 0 : fail(EINVAL);
    }
    default:
      return unemulated("/dev/spidev" + std::to_string(d.bus) + "." + std::to_string(d.cs),
                        Kind::spi, request, nullptr, ENOTTY);
  }
}

// ---- paths ----

bool number_at(const char *text, int &n) {
  if (!*text) return false;
  char *end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*end || v < 0 || v > 1'000'000 || (text[0] == '0' && text[1])) return false;
  n = static_cast<int>(v);
  return true;
}

bool starts(const char *path, const char *prefix, const char *&rest) {
  const size_t n = std::strlen(prefix);
  if (std::strncmp(path, prefix, n) != 0) return false;
  rest = path + n;
  return true;
}

// Whether the board has /dev/spidevB.C: SPI0 with its two chip selects.
bool spi_present(int bus, int cs) {
  return !state().config.spi_fails && bus == 0 && (cs == 0 || cs == 1);
}

bool chip_present(int number) { return !state().config.chip_fails && listed_chip(number); }

// The path a /dev/gpiochipN symlink points to, and whether a path names such a symlink.
std::string target_path(int number) {
  return "/dev/gpiochip" + std::to_string(listed_chip(number)->target);
}

bool kind_is_link(const char *path) {
  const char *rest = nullptr;
  int n = 0;
  return starts(path, "/dev/gpiochip", rest) && number_at(rest, n) && chip_present(n) &&
         listed_chip(n)->target >= 0;
}

}  // namespace

Inside::Inside() {
  g_lock.lock();
  ++t_depth;
}

Inside::~Inside() {
  --t_depth;
  g_lock.unlock();
}

bool inside() { return t_depth > 0; }
bool board_started() { return g_started.load(std::memory_order_acquire); }

void start_board() {
  if (board_started()) return;
  ++t_depth;
  state();
  --t_depth;
  g_started.store(true, std::memory_order_release);
}

PathKind classify(const char *path, int &a, int &b, std::string &text) {
  if (!path) return PathKind::none;
  const char *rest = nullptr;
  if (starts(path, "/dev/gpiochip", rest))
    return number_at(rest, a) ? PathKind::gpiochip : PathKind::none;
  if (starts(path, "/dev/spidev", rest)) {
    const char *dot = std::strchr(rest, '.');
    if (!dot) return PathKind::none;
    const std::string bus(rest, dot);
    if (!number_at(bus.c_str(), a) || !number_at(dot + 1, b)) return PathKind::none;
    return PathKind::spidev;
  }
  if (std::strcmp(path, "/sys/module/spidev/parameters/bufsiz") == 0) {
    text = std::to_string(kSpiBufsiz) + "\n";
    return PathKind::text;
  }
  if (std::strcmp(path, "/proc/cpuinfo") == 0) {
    start_board();
    text = cpuinfo_text(state().config);
    return PathKind::text;
  }
  if (starts(path, "/sys/bus/gpio/devices/gpiochip", rest)) {
    const char *slash = std::strchr(rest, '/');
    if (!slash || std::strcmp(slash, "/dev") != 0) return PathKind::none;
    const std::string number(rest, slash);
    if (!number_at(number.c_str(), a)) return PathKind::none;
    start_board();
    text.clear();
    if (chip_present(a)) {
      const Chip *c = reached_chip(a);
      text = std::to_string(kGpioMajor) + ":" + std::to_string(c->number) + "\n";
    }
    return PathKind::text;
  }
  return PathKind::none;
}

int stat_path(const char *path, NodeInfo &info, bool follow) {
  int a = 0, b = 0;
  std::string text;
  const PathKind kind = classify(path, a, b, text);
  start_board();
  Inside in;
  info = {};
  switch (kind) {
    case PathKind::gpiochip: {
      if (!chip_present(a)) return fail(ENOENT);
      if (!follow && listed_chip(a)->target >= 0) {
        info.mode = S_IFLNK | 0777;
        info.size = static_cast<long long>(target_path(a).size() - 5);  // "gpiochipT"
        return 0;
      }
      info.mode = S_IFCHR | 0660;
      info.rdev = makedev(kGpioMajor, static_cast<unsigned>(reached_chip(a)->number));
      return 0;
    }
    case PathKind::spidev:
      if (!spi_present(a, b)) return fail(ENOENT);
      info.mode = S_IFCHR | 0660;
      info.rdev = makedev(kSpiMajor, static_cast<unsigned>(a * 2 + b));
      return 0;
    case PathKind::text:
      if (text.empty()) return fail(ENOENT);
      info.mode = S_IFREG | 0444;
      info.size = 4096;  // as sysfs and procfs report
      return 0;
    case PathKind::none: break;
  }
  return fail(ENOENT);
}

int access_path(const char *path, int mode) {
  NodeInfo node{};
  if (stat_path(path, node) != 0) return -1;
  Inside in;
  const Config &c = state().config;
  const bool denied =
      S_ISCHR(node.mode) && (major(node.rdev) == kGpioMajor ? c.chip_denied : c.spi_denied);
  if (denied && (mode & (R_OK | W_OK))) return fail(EACCES);
  if (S_ISREG(node.mode) && (mode & (W_OK | X_OK))) return fail(EACCES);
  return 0;
}

bool resolve_path(const char *path, std::string &out) {
  out.clear();
  const char *rest = nullptr;
  if (path && starts(path, "/sys/dev/char/", rest)) {
    unsigned major_number = 0, minor_number = 0;
    int used = 0;
    if (std::sscanf(rest, "%u:%u%n", &major_number, &minor_number, &used) != 2 ||
        std::strcmp(rest + used, "/subsystem") != 0)
      return false;
    start_board();
    Inside in;
    const int n = static_cast<int>(minor_number);
    if (major_number == kGpioMajor && chip_present(n) && reached_chip(n)->number == n)
      out = "/sys/bus/gpio";
    else if (major_number == kSpiMajor && spi_present(n / 2, n % 2))
      out = "/sys/class/spidev";
    else
      errno = ENOENT;
    return true;
  }
  int a = 0, b = 0;
  std::string text;
  if (classify(path, a, b, text) == PathKind::none) return false;
  NodeInfo node{};
  if (stat_path(path, node) == 0) {
    Inside in;
    out = kind_is_link(path) ? target_path(a) : std::string(path);
  }
  return true;
}

std::vector<DevEntry> dev_entries() {
  start_board();
  Inside in;
  std::vector<DevEntry> out;
  if (!state().config.chip_fails)
    for (const Chip &c : state().chips)
      out.push_back({"gpiochip" + std::to_string(c.number),
                     static_cast<unsigned char>(c.target >= 0 ? DT_LNK : DT_CHR)});
  for (int cs = 0; cs < 2; ++cs)
    if (spi_present(0, cs)) out.push_back({"spidev0." + std::to_string(cs), DT_CHR});
  return out;
}

bool door_dev_name(const char *name) {
  std::string path = "/dev/";
  path += name;
  int a = 0, b = 0;
  std::string text;
  const PathKind kind = classify(path.c_str(), a, b, text);
  return kind == PathKind::gpiochip || kind == PathKind::spidev;
}

int open_path(const char *path, int flags) {
  int a = 0, b = 0;
  std::string text;
  const PathKind kind = classify(path, a, b, text);
  start_board();
  Inside in;
  switch (kind) {
    case PathKind::text: {
      if (text.empty()) return fail(ENOENT);
      if ((flags & O_ACCMODE) != O_RDONLY) return fail(EACCES);
      const int fd = memfd_create("epd213-sim-text", (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0);
      if (fd < 0) return -1;
      if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
          ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return fail(EIO);
      }
      return fd;
    }
    case PathKind::gpiochip: {
      errno = 0;
      const int handle = lgGpiochipOpen(a);  // records the open; refuses as the board says
      // A node that opens but is no GPIO chip (not-a-gpiochip): its chip-info ioctl fails.
      const bool not_a_chip = handle < 0 && state().config.chip_info_fails && chip_present(a) &&
                              !state().config.chip_denied;
      if (handle < 0 && !not_a_chip) return fail(errno ? errno : ENOENT);
      const int fd = new_fd("epd213-sim-gpiochip", flags);
      if (fd < 0) {
        if (handle >= 0) close_chip(handle);
        return -1;
      }
      auto d = std::make_shared<Device>();
      d->kind = Kind::chip;
      d->handle = handle;
      d->number = a;
      enter(fd, std::move(d));
      return fd;
    }
    case PathKind::spidev: {
      const Config &c = state().config;
      if (!spi_present(a, b) || c.spi_denied) {
        errno = 0;
        lgSpiOpen(a, b, 1, 0);  // records the refused open, errno as the board sets it
        return fail(errno ? errno : ENOENT);
      }
      const int fd = new_fd("epd213-sim-spidev", flags);
      if (fd < 0) return -1;
      auto d = std::make_shared<Device>();
      d->kind = Kind::spi;
      d->bus = a;
      d->cs = b;
      enter(fd, std::move(d));
      return fd;
    }
    case PathKind::none: break;
  }
  return fail(ENOENT);
}

bool owns(int fd) {
  if (fd < 0 || static_cast<size_t>(fd) >= kMaxFds ||
      !g_owned[static_cast<size_t>(fd)].load(std::memory_order_acquire))
    return false;
  Inside in;
  const std::shared_ptr<Device> d = file(fd);
  struct stat st {};
  if (d && ::fstat(fd, &st) == 0 && st.st_dev == d->dev && st.st_ino == d->ino) return true;
  device_close(fd);  // closed behind the door's back: what it held is free
  return false;
}

int device_ioctl(int fd, unsigned long request, void *arg) {
  Inside in;
  const std::shared_ptr<Device> d = file(fd);
  if (!d) return fail(EBADF);
  // The kernel compares the low 32 bits (a constant with bit 31 set may arrive sign-extended).
  const auto req = static_cast<unsigned>(request & 0xFFFFFFFFu);
  switch (d->kind) {
    case Kind::chip: return chip_ioctl(d, req, arg);
    case Kind::lines: return lines_ioctl(*d, req, arg);
    case Kind::spi: return spi_ioctl(*d, req, arg);
    case Kind::timer: break;  // the eventfd behind it answers as a timerfd would not: refused
  }
  return fail(ENOTTY);
}

long device_read(int fd, void *buf, size_t n) {
  Inside in;
  const std::shared_ptr<Device> d = file(fd);
  if (!d) return fail(EBADF);
  if (d->kind == Kind::spi) return spi_transfer(*d, nullptr, static_cast<uint8_t *>(buf), n, 0);
  if (d->kind == Kind::lines) return read_events(fd, *d, buf, n);
  if (d->kind == Kind::timer) return read_timer(fd, *d, buf, n);
  return fail(EINVAL);
}

int new_timer(int clock, int flags) {
  if (flags & ~(TFD_CLOEXEC | TFD_NONBLOCK)) return fail(EINVAL);
  start_board();
  Inside in;
  // An eventfd behind it: its counter is what a timerfd's read gives, and poll sees it.
  const int fd = ::eventfd(
      0, ((flags & TFD_CLOEXEC) ? EFD_CLOEXEC : 0) | ((flags & TFD_NONBLOCK) ? EFD_NONBLOCK : 0));
  if (fd < 0) return -1;
  if (static_cast<size_t>(fd) >= kMaxFds) {
    ::close(fd);
    return fail(EMFILE);
  }
  auto d = std::make_shared<Device>();
  d->kind = Kind::timer;
  d->clock = clock;
  d->event_fd = fd;
  g_timers.push_back(d.get());
  enter(fd, std::move(d));
  return fd;
}

bool is_timer(int fd) {
  if (!owns(fd)) return false;
  Inside in;
  const std::shared_ptr<Device> d = file(fd);
  return d && d->kind == Kind::timer;
}

int set_timer(int fd, int flags, uint64_t value_ns, uint64_t interval_ns, uint64_t &old_value,
              uint64_t &old_interval) {
  Inside in;
  const std::shared_ptr<Device> d = file(fd);
  if (!d || d->kind != Kind::timer) return fail(EINVAL);
  if (flags & ~(TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET)) return fail(EINVAL);
  const uint64_t now = state().now_ns;
  update_timer(*d, now);
  old_value = d->next_ns == UINT64_MAX ? 0 : d->next_ns - now;
  old_interval = d->interval_ns;
  uint64_t count = 0;
  if (readable(fd)) static_cast<void>(::read(fd, &count, sizeof count));  // a new setting: none yet
  d->interval_ns = interval_ns;
  if (value_ns == 0) {
    d->next_ns = UINT64_MAX;
  } else if (flags & TFD_TIMER_ABSTIME) {
    const bool wall = d->clock == CLOCK_REALTIME;
    const uint64_t at = wall ? (value_ns > kEpochNs ? value_ns - kEpochNs : 0) : value_ns;
    d->next_ns = std::max(at, now);
  } else {
    d->next_ns = now + value_ns;
  }
  update_timer(*d, now);
  return 0;
}

int get_timer(int fd, uint64_t &value, uint64_t &interval) {
  Inside in;
  const std::shared_ptr<Device> d = file(fd);
  if (!d || d->kind != Kind::timer) return fail(EINVAL);
  const uint64_t now = state().now_ns;
  update_timer(*d, now);
  value = d->next_ns == UINT64_MAX ? 0 : d->next_ns - now;
  interval = d->interval_ns;
  return 0;
}

void update_events() {
  Inside in;
  if (!board_started()) return;
  const uint64_t now = state().now_ns;
  for (Device *req : g_watching) update_request(*req, now);
  for (Device *timer : g_timers) update_timer(*timer, now);
}

uint64_t next_event_ns() {
  Inside in;
  if (!board_started()) return UINT64_MAX;
  const uint64_t now = state().now_ns;
  uint64_t first = UINT64_MAX;
  for (const Device *req : g_watching) first = std::min(first, next_edge(*req, now));
  for (const Device *timer : g_timers) first = std::min(first, timer->next_ns);
  return first;
}

long device_write(int fd, const void *buf, size_t n) {
  Inside in;
  const std::shared_ptr<Device> d = file(fd);
  if (!d) return fail(EBADF);
  if (d->kind == Kind::spi)
    return spi_transfer(*d, static_cast<const uint8_t *>(buf), nullptr, n, 0);
  return fail(EINVAL);
}

void device_close(int fd) {
  Inside in;
  std::shared_ptr<Device> d = file(fd);
  if (!d) return;
  g_owned[static_cast<size_t>(fd)].store(false, std::memory_order_release);
  g_files[static_cast<size_t>(fd)].reset();
  if (--d->fds > 0) return;  // another fd (a dup) still refers to it
  switch (d->kind) {
    case Kind::chip:
      d->closed = true;
      if (d->requests == 0 && d->handle >= 0) close_chip(d->handle);
      break;
    case Kind::lines: release_lines(*d); break;
    case Kind::spi:
      if (d->opened) lgSpiClose(d->handle);
      break;
    case Kind::timer:
      g_timers.erase(std::remove(g_timers.begin(), g_timers.end(), d.get()), g_timers.end());
      break;
  }
}

void device_dup(int fd, int copy) {
  Inside in;
  std::shared_ptr<Device> d = file(fd);
  if (!d || copy < 0 || static_cast<size_t>(copy) >= kMaxFds) return;
  enter(copy, std::move(d));
}

}  // namespace epdsim::kernel
