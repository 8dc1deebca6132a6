// The kernel door, loaded with LD_PRELOAD (epd213-sim run): the C library's entry points a
// program reaches the kernel's GPIO and SPI devices through, and its clocks and sleeps.
//
// - Files: the open family, close, dup, fcntl's F_DUPFD, ioctl, read, write, the stat family,
//   access, realpath and fopen answer for /dev/gpiochipN, /dev/spidevB.C, the sysfs attributes
//   libgpiod and spidev look at, and /proc/cpuinfo (devices.h); every other path and fd goes to the
//   C library unchanged.
// - Time: in the program's own threads clock_gettime (the realtime and monotonic clocks),
//   gettimeofday and time read the simulated board's virtual clock, and clock_nanosleep,
//   nanosleep, usleep and sleep advance it instead of sleeping. Threads that lgpio starts (its
//   PWM and alert threads, told apart by pthread_create's caller) keep the real clock, as does
//   the door itself while it works.
// - popen of the board layer's probe pipeline is answered as in the lgpio door.
// Only these names are exported (kernel.map): the library never replaces lgpio's.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "board_state.h"
#include "devices.h"
#include "preload.h"

using namespace epdsim;
using namespace epdsim::kernel;

namespace epdsim::kernel::door {
namespace {

thread_local bool t_real_clock = false;  // a thread lgpio started
thread_local uint64_t t_last_now = UINT64_MAX;
thread_local unsigned t_same_reads = 0;

// A program that spins on the clock waiting for time to pass would wait for ever on a clock
// that only device calls move: from this many reads in a row with nothing else between, each
// read moves it on by kSpinStepNs.
constexpr unsigned kSpinReads = 1000;
constexpr uint64_t kSpinStepNs = 1000;

}  // namespace

bool virtual_time() { return !t_real_clock && !inside(); }

bool virtual_clock(clockid_t clock) {
  switch (clock) {
    case CLOCK_REALTIME:
    case CLOCK_REALTIME_COARSE:
    case CLOCK_MONOTONIC:
    case CLOCK_MONOTONIC_COARSE:
    case CLOCK_MONOTONIC_RAW:
    case CLOCK_BOOTTIME:
    case CLOCK_TAI: return true;
    default: return false;
  }
}

bool wall_clock(clockid_t clock) {
  return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE || clock == CLOCK_TAI;
}

// Virtual time in ns: the monotonic clocks count from 0 at the run's start, the wall clocks
// from kEpochNs. Before the board is set up (a program that has not touched a device or slept
// yet) it is the run's start.
uint64_t virtual_now(bool wall) {
  uint64_t now = 0;
  if (board_started()) {
    Inside in;
    now = state().now_ns;
    if (now == t_last_now) {
      if (++t_same_reads >= kSpinReads) {
        advance_ns(kSpinStepNs);
        now = state().now_ns;
      }
    } else {
      t_same_reads = 0;
    }
    t_last_now = now;
  }
  return wall ? kEpochNs + now : now;
}

uint64_t epoch_ns() { return kEpochNs; }

uint64_t sleep_left_ns() { return interrupted_sleep_left_ns(); }
void forget_sleep_left() { forget_interrupted_sleep(); }

// Sleeps `ns` on the virtual clock, recorded as a sleep: 0, or what is left when a signal's
// handler ended it early. The rest of an interrupted sleep asked for again (lguSleep does)
// is its continuation, not recorded again.
uint64_t virtual_sleep(uint64_t ns) {
  start_board();
  Inside in;
  return sleep_ns(ns);
}

bool door_fd(int fd) { return owns(fd); }

namespace {

// Whether only the door or the virtual clock can make `fd` ready: the door's own files, and
// signalfds (the board raises its scheduled signals at their virtual times). A negative fd is
// one poll skips.
bool clock_driven(int fd) {
  if (fd < 0 || door_fd(fd)) return true;
  char path[32], link[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(path, link, sizeof link - 1);
  if (n <= 0) return false;
  link[n] = '\0';
  return std::strcmp(link, "anon_inode:[signalfd]") == 0;
}

// The time of the first scheduled signal the board has yet to raise; UINT64_MAX for none.
uint64_t next_signal_ns(const BoardState &s) {
  uint64_t next = UINT64_MAX;
  for (size_t i = 0; i < s.config.signals.size(); ++i)
    if (!s.raised[i]) next = std::min(next, s.config.signals[i].at_ns);
  return next;
}

// The door's wait (see wait_poll): `check` looks at the fds without blocking and gives the
// call's result (0: none ready). -2 when nothing to come on the virtual clock can end the wait.
template <typename Check>
int virtual_wait(int64_t timeout_ns, const sigset_t *mask, Check check, uint64_t &left_ns) {
  start_board();
  uint64_t deadline = UINT64_MAX;
  if (timeout_ns >= 0) {
    Inside in;
    deadline = state().now_ns + static_cast<uint64_t>(timeout_ns);
  }
  left_ns = 0;
  for (;;) {
    update_events();
    const int r = check();
    uint64_t now = 0, next = 0;
    {
      Inside in;
      now = state().now_ns;
      next = std::min({deadline, next_signal_ns(state()), next_event_ns()});
    }
    if (r != 0) {
      if (deadline != UINT64_MAX && deadline > now) left_ns = deadline - now;
      return r;
    }
    if (now >= deadline) return 0;
    if (next == UINT64_MAX) return -2;
    sigset_t old;
    if (mask) pthread_sigmask(SIG_SETMASK, mask, &old);
    bool interrupted = false;
    {
      Inside in;
      interrupted = sleep_until(state(), std::max(next, now), false);
    }
    if (mask) pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (interrupted) {
      // A blocked signal only became pending (for a signalfd): look again. A handler that ran
      // ends the wait, as it ends the kernel's.
      update_events();
      const int again = check();
      if (again != 0) return again;
      errno = EINTR;
      return -1;
    }
  }
}

}  // namespace

int wait_poll(pollfd *fds, nfds_t n, int64_t timeout_ns, const sigset_t *mask, bool &handled) {
  handled = virtual_time() && (n == 0 || fds);
  for (nfds_t i = 0; handled && i < n; ++i) handled = clock_driven(fds[i].fd);
  if (!handled) return -1;
  REAL(ppoll, int (*)(pollfd *, nfds_t, const timespec *, const sigset_t *));
  const timespec zero{};
  uint64_t left = 0;
  const int r = virtual_wait(
      timeout_ns, mask, [&] { return real_ppoll(fds, n, &zero, mask); }, left);
  return r == -2 ? real_ppoll(fds, n, nullptr, mask) : r;
}

int wait_select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds, int64_t timeout_ns,
                const sigset_t *mask, uint64_t &left_ns, bool &handled) {
  handled = virtual_time() && nfds >= 0 && nfds <= FD_SETSIZE;
  for (int fd = 0; handled && fd < nfds; ++fd)
    if ((readfds && FD_ISSET(fd, readfds)) || (writefds && FD_ISSET(fd, writefds)) ||
        (exceptfds && FD_ISSET(fd, exceptfds)))
      handled = clock_driven(fd);
  if (!handled) return -1;
  REAL(pselect, int (*)(int, fd_set *, fd_set *, fd_set *, const timespec *, const sigset_t *));
  fd_set sets[3];
  fd_set *given[3] = {readfds, writefds, exceptfds};
  for (int i = 0; i < 3; ++i)
    if (given[i]) sets[i] = *given[i];
  // Each look starts from the sets asked for; the last one's answer stays in them.
  auto look = [&](const timespec *timeout) {
    for (int i = 0; i < 3; ++i)
      if (given[i]) *given[i] = sets[i];
    return real_pselect(nfds, readfds, writefds, exceptfds, timeout, mask);
  };
  const timespec zero{};
  const int r = virtual_wait(
      timeout_ns, mask, [&] { return look(&zero); }, left_ns);
  return r == -2 ? look(nullptr) : r;
}

// epoll sets, by epoll fd: the fds added to each, so that a wait on a set of the door's fds and
// signalfds is the door's too.
namespace {
std::mutex g_epoll_lock;
std::map<int, std::vector<int>> g_epoll_sets;
std::atomic<bool> g_any_epoll{false};

void forget_epoll_set(int epfd) {
  if (!g_any_epoll.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(g_epoll_lock);
  g_epoll_sets.erase(epfd);
}

// Whether a wait on `epfd` is the door's; false for a set it never saw made.
bool epoll_clock_driven(int epfd) {
  std::vector<int> fds;
  {
    std::lock_guard<std::mutex> lock(g_epoll_lock);
    const auto it = g_epoll_sets.find(epfd);
    if (it == g_epoll_sets.end()) return false;
    fds = it->second;
  }
  for (int fd : fds)
    if (!clock_driven(fd)) return false;
  return true;
}

int epoll_wait_any(int epfd, epoll_event *events, int max, int timeout_ms, const sigset_t *mask) {
  REAL(epoll_pwait, int (*)(int, epoll_event *, int, int, const sigset_t *));
  if (virtual_time() && epoll_clock_driven(epfd)) {
    uint64_t left = 0;
    const int r = virtual_wait(
        timeout_ms < 0 ? -1 : int64_t{timeout_ms} * 1'000'000, mask,
        [&] { return real_epoll_pwait(epfd, events, max, 0, mask); }, left);
    return r == -2 ? real_epoll_pwait(epfd, events, max, -1, mask) : r;
  }
  return real_epoll_pwait(epfd, events, max, timeout_ms, mask);
}
}  // namespace

namespace {

int open_door(const char *path, int flags, bool &handled) {
  int a = 0, b = 0;
  std::string text;
  handled = false;
  if (!path || inside()) return -1;
  // Quick test first: most paths are nobody's business here.
  if (std::strncmp(path, "/dev/", 5) != 0 && std::strncmp(path, "/sys/", 5) != 0 &&
      std::strncmp(path, "/proc/", 6) != 0)
    return -1;
  if (classify(path, a, b, text) == PathKind::none) return -1;
  handled = true;
  return open_path(path, flags);
}

// Whether `path` is under a folder the door answers in: a quick test first, since most paths
// are nobody's business here.
bool door_path_prefix(const char *path) {
  return path && (std::strncmp(path, "/dev/", 5) == 0 || std::strncmp(path, "/sys/", 5) == 0 ||
                  std::strncmp(path, "/proc/", 6) == 0);
}

mode_t mode_arg(int flags, va_list &ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

struct Start {
  void *(*routine)(void *);
  void *arg;
};

void *real_clock_thread(void *p) {
  const Start start = *static_cast<Start *>(p);
  delete static_cast<Start *>(p);
  t_real_clock = true;
  return start.routine(start.arg);
}

bool from_lgpio(const void *caller) {
  Dl_info info{};
  return dladdr(caller, &info) && info.dli_fname && std::strstr(info.dli_fname, "liblgpio");
}

int open_any(int dirfd, const char *path, int flags, mode_t mode) {
  bool handled = false;
  if (dirfd == AT_FDCWD || (path && path[0] == '/')) {
    const int fd = open_door(path, flags, handled);
    if (handled) return fd;
  }
  using OpenAt = int (*)(int, const char *, int, ...);
  static const auto real_openat = next<OpenAt>("openat");
  return real_openat(dirfd, path, flags, mode);
}

// `copy` took `fd`'s file; what it referred to before is closed (dup2 and dup3 close it only
// when they succeed).
void duplicated(int fd, int copy) {
  if (fd == copy) return;
  if (door_fd(copy)) device_close(copy);
  if (door_fd(fd)) device_dup(fd, copy);
}

// A listing of /dev in progress: the real folder's entries first (less the names the door
// answers for), then the door's nodes.
struct Listing {
  std::vector<DevEntry> nodes;
  size_t next = 0;
  dirent entry{};
  dirent64 entry64{};
};

std::mutex g_listings_lock;
std::map<DIR *, Listing> g_listings;

bool is_dev_folder(const char *path) {
  return path && (std::strcmp(path, "/dev") == 0 || std::strcmp(path, "/dev/") == 0);
}

// The next entry of a listed folder into `out`: false at its end.
template <typename Dirent, typename Readdir>
Dirent *next_entry(DIR *dir, Readdir real_readdir, Dirent Listing::*slot) {
  {
    std::lock_guard<std::mutex> lock(g_listings_lock);
    if (!g_listings.count(dir)) return real_readdir(dir);
  }
  for (;;) {
    const int saved = errno;
    Dirent *e = real_readdir(dir);
    if (!e) {
      errno = saved;
      break;
    }
    if (!door_dev_name(e->d_name)) return e;
  }
  std::lock_guard<std::mutex> lock(g_listings_lock);
  Listing &l = g_listings[dir];
  if (l.next >= l.nodes.size()) return nullptr;
  const DevEntry &node = l.nodes[l.next++];
  Dirent &out = l.*slot;
  out = Dirent{};
  out.d_ino = 0x40000000u + l.next;  // any inode number the real folder's entries lack
  out.d_type = node.type;
  out.d_reclen = sizeof out;
  std::snprintf(out.d_name, sizeof out.d_name, "%s", node.name.c_str());
  return &out;
}

// scandir of /dev through the listing above: what the C library's gives for a real folder.
template <typename Dirent, typename Readdir>
int scan_dev(const char *path, Dirent ***names, int (*filter)(const Dirent *),
             int (*compare)(const Dirent **, const Dirent **), Readdir readdir_of) {
  DIR *dir = opendir(path);
  if (!dir) return -1;
  std::vector<Dirent *> kept;
  auto drop = [&] {
    for (Dirent *e : kept) std::free(e);
  };
  while (Dirent *e = readdir_of(dir)) {
    if (filter && !filter(e)) continue;
    auto *copy = static_cast<Dirent *>(std::malloc(sizeof(Dirent)));
    if (!copy) {
      drop();
      closedir(dir);
      errno = ENOMEM;
      return -1;
    }
    std::memcpy(copy, e, sizeof(Dirent));
    kept.push_back(copy);
  }
  closedir(dir);
  if (compare)
    std::stable_sort(kept.begin(), kept.end(),
                     [compare](const Dirent *a, const Dirent *b) { return compare(&a, &b) < 0; });
  auto **out = static_cast<Dirent **>(std::malloc((kept.size() + 1) * sizeof(Dirent *)));
  if (!out) {
    drop();
    errno = ENOMEM;
    return -1;
  }
  std::copy(kept.begin(), kept.end(), out);
  *names = out;
  return static_cast<int>(kept.size());
}

}  // namespace

bool door_path(const char *path) {
  if (!door_path_prefix(path) || inside()) return false;
  int a = 0, b = 0;
  std::string text;
  return classify(path, a, b, text) != PathKind::none;
}

}  // namespace epdsim::kernel::door

using namespace epdsim::kernel::door;

#define ENTRY(plain, time64)      plain
#define ENTRY_NAME(plain, time64) #plain
#include "entry_points.inc"

extern "C" {

// ---- files ----

int open(const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  return open_any(AT_FDCWD, path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  return open_any(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  return open_any(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  return open_any(dirfd, path, flags, mode);
}

int __open_2(const char *path, int flags) { return open_any(AT_FDCWD, path, flags, 0); }
int __open64_2(const char *path, int flags) { return open_any(AT_FDCWD, path, flags, 0); }
int __openat_2(int dirfd, const char *path, int flags) { return open_any(dirfd, path, flags, 0); }
int __openat64_2(int dirfd, const char *path, int flags) { return open_any(dirfd, path, flags, 0); }

FILE *fopen(const char *path, const char *mode) {
  bool handled = false;
  const bool writing =
      mode && (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+'));
  const int fd = open_door(path, (writing ? O_RDWR : O_RDONLY) | O_CLOEXEC, handled);
  if (handled) return fd < 0 ? nullptr : fdopen(fd, mode);
  REAL(fopen, FILE * (*)(const char *, const char *));
  return real_fopen(path, mode);
}

FILE *fopen64(const char *path, const char *mode) {
  bool handled = false;
  const bool writing =
      mode && (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+'));
  const int fd = open_door(path, (writing ? O_RDWR : O_RDONLY) | O_CLOEXEC, handled);
  if (handled) return fd < 0 ? nullptr : fdopen(fd, mode);
  REAL(fopen64, FILE * (*)(const char *, const char *));
  return real_fopen64(path, mode);
}

int close(int fd) {
  if (door_fd(fd)) device_close(fd);
  forget_epoll_set(fd);
  REAL(close, int (*)(int));
  return real_close(fd);
}

int dup(int fd) {
  REAL(dup, int (*)(int));
  const int copy = real_dup(fd);
  if (copy >= 0 && door_fd(fd)) device_dup(fd, copy);
  return copy;
}

int dup2(int fd, int copy) {
  REAL(dup2, int (*)(int, int));
  const int result = real_dup2(fd, copy);
  if (result >= 0) duplicated(fd, result);
  return result;
}

int dup3(int fd, int copy, int flags) {
  REAL(dup3, int (*)(int, int, int));
  const int result = real_dup3(fd, copy, flags);
  if (result >= 0) duplicated(fd, result);
  return result;
}

ssize_t read(int fd, void *buf, size_t n) {
  if (door_fd(fd) && !inside()) return device_read(fd, buf, n);
  REAL(read, ssize_t(*)(int, void *, size_t));
  return real_read(fd, buf, n);
}

ssize_t __read_chk(int fd, void *buf, size_t n, size_t buflen) {
  if (n > buflen) {
    std::fputs("*** buffer overflow detected ***: terminated\n", stderr);
    std::abort();
  }
  return read(fd, buf, n);
}

ssize_t write(int fd, const void *buf, size_t n) {
  if (door_fd(fd) && !inside()) return device_write(fd, buf, n);
  REAL(write, ssize_t(*)(int, const void *, size_t));
  return real_write(fd, buf, n);
}

// The legacy large-file names of a 32-bit system (the plain names of a 64-bit one are the
// same functions there).
int fcntl64(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  const long arg = va_arg(ap, long);
  va_end(ap);
  return fcntl(fd, cmd, arg);
}

int stat64(const char *path, struct stat64 *st) {
  bool handled = false;
  const int r = door_stat(path, st, handled);
  if (handled) return r;
  REAL(stat64, int (*)(const char *, struct stat64 *));
  return real_stat64(path, st);
}

int lstat64(const char *path, struct stat64 *st) {
  bool handled = false;
  const int r = door_stat(path, st, handled, false);
  if (handled) return r;
  REAL(lstat64, int (*)(const char *, struct stat64 *));
  return real_lstat64(path, st);
}

int fstatat64(int dirfd, const char *path, struct stat64 *st, int flags) {
  bool handled = false;
  if (dirfd == AT_FDCWD || (path && path[0] == '/')) {
    const int r = door_stat(path, st, handled, !(flags & AT_SYMLINK_NOFOLLOW));
    if (handled) return r;
  }
  REAL(fstatat64, int (*)(int, const char *, struct stat64 *, int));
  return real_fstatat64(dirfd, path, st, flags);
}

char *realpath(const char *path, char *resolved) {
  std::string out;
  if (door_path_prefix(path) && !inside() && resolve_path(path, out)) {
    if (out.empty()) return nullptr;
    if (!resolved) return strdup(out.c_str());
    std::snprintf(resolved, PATH_MAX, "%s", out.c_str());
    return resolved;
  }
  REAL(realpath, char *(*)(const char *, char *));
  return real_realpath(path, resolved);
}

char *__realpath_chk(const char *path, char *resolved, size_t resolved_len) {
  if (resolved_len < PATH_MAX) {
    std::fputs("*** buffer overflow detected ***: terminated\n", stderr);
    std::abort();
  }
  return realpath(path, resolved);
}

int access(const char *path, int mode) {
  if (door_path(path)) return access_path(path, mode);
  REAL(access, int (*)(const char *, int));
  return real_access(path, mode);
}

int faccessat(int dirfd, const char *path, int mode, int flags) {
  if ((dirfd == AT_FDCWD || (path && path[0] == '/')) && door_path(path))
    return access_path(path, mode);
  REAL(faccessat, int (*)(int, const char *, int, int));
  return real_faccessat(dirfd, path, mode, flags);
}

FILE *popen(const char *command, const char *modes) {
  if (is_probe_command(command)) {
    start_board();
    Inside in;
    return open_probe(command);
  }
  REAL(popen, FILE * (*)(const char *, const char *));
  return real_popen(command, modes);
}

int pclose(FILE *stream) {
  {
    Inside in;
    if (board_started() && close_probe(stream)) return 0;
  }
  REAL(pclose, int (*)(FILE *));
  return real_pclose(stream);
}

// ---- waits ----

int timerfd_create(int clock, int flags) {
  if (virtual_time() &&
      (clock == CLOCK_MONOTONIC || clock == CLOCK_REALTIME || clock == CLOCK_BOOTTIME))
    return new_timer(clock, flags);
  REAL(timerfd_create, int (*)(int, int));
  return real_timerfd_create(clock, flags);
}

int poll(pollfd *fds, nfds_t n, int timeout_ms) {
  bool handled = false;
  const int r =
      wait_poll(fds, n, timeout_ms < 0 ? -1 : int64_t{timeout_ms} * 1'000'000, nullptr, handled);
  if (handled) return r;
  REAL(poll, int (*)(pollfd *, nfds_t, int));
  return real_poll(fds, n, timeout_ms);
}

int __poll_chk(pollfd *fds, nfds_t n, int timeout_ms, size_t fds_len) {
  if (fds_len / sizeof(pollfd) < n) {
    std::fputs("*** buffer overflow detected ***: terminated\n", stderr);
    std::abort();
  }
  return poll(fds, n, timeout_ms);
}

namespace {
int new_epoll_set(int epfd) {
  if (epfd >= 0) {
    std::lock_guard<std::mutex> lock(g_epoll_lock);
    g_any_epoll.store(true, std::memory_order_relaxed);
    g_epoll_sets[epfd].clear();
  }
  return epfd;
}
}  // namespace

int epoll_create(int size) {
  REAL(epoll_create, int (*)(int));
  return new_epoll_set(real_epoll_create(size));
}

int epoll_create1(int flags) {
  REAL(epoll_create1, int (*)(int));
  return new_epoll_set(real_epoll_create1(flags));
}

int epoll_ctl(int epfd, int op, int fd, epoll_event *event) {
  REAL(epoll_ctl, int (*)(int, int, int, epoll_event *));
  const int r = real_epoll_ctl(epfd, op, fd, event);
  if (r == 0 && (op == EPOLL_CTL_ADD || op == EPOLL_CTL_DEL)) {
    std::lock_guard<std::mutex> lock(g_epoll_lock);
    g_any_epoll.store(true, std::memory_order_relaxed);
    std::vector<int> &set = g_epoll_sets[epfd];
    set.erase(std::remove(set.begin(), set.end(), fd), set.end());
    if (op == EPOLL_CTL_ADD) set.push_back(fd);
  }
  return r;
}

int epoll_wait(int epfd, epoll_event *events, int max, int timeout_ms) {
  return epoll_wait_any(epfd, events, max, timeout_ms, nullptr);
}

int epoll_pwait(int epfd, epoll_event *events, int max, int timeout_ms, const sigset_t *mask) {
  return epoll_wait_any(epfd, events, max, timeout_ms, mask);
}

// ---- folders: /dev lists the door's nodes ----

DIR *opendir(const char *path) {
  REAL(opendir, DIR * (*)(const char *));
  DIR *dir = real_opendir(path);
  if (dir && is_dev_folder(path) && !inside()) {
    std::vector<DevEntry> nodes = dev_entries();
    std::lock_guard<std::mutex> lock(g_listings_lock);
    g_listings[dir].nodes = std::move(nodes);
  }
  return dir;
}

int closedir(DIR *dir) {
  {
    std::lock_guard<std::mutex> lock(g_listings_lock);
    g_listings.erase(dir);
  }
  REAL(closedir, int (*)(DIR *));
  return real_closedir(dir);
}

void rewinddir(DIR *dir) {
  {
    std::lock_guard<std::mutex> lock(g_listings_lock);
    if (const auto it = g_listings.find(dir); it != g_listings.end()) it->second.next = 0;
  }
  REAL(rewinddir, void (*)(DIR *));
  real_rewinddir(dir);
}

struct dirent *readdir(DIR *dir) {
  REAL(readdir, struct dirent * (*)(DIR *));
  return next_entry(dir, real_readdir, &Listing::entry);
}

struct dirent64 *readdir64(DIR *dir) {
  REAL(readdir64, struct dirent64 * (*)(DIR *));
  return next_entry(dir, real_readdir64, &Listing::entry64);
}

int scandir(const char *path, struct dirent ***names, int (*filter)(const struct dirent *),
            int (*compare)(const struct dirent **, const struct dirent **)) {
  if (is_dev_folder(path) && !inside()) return scan_dev(path, names, filter, compare, readdir);
  REAL(scandir, int (*)(const char *, struct dirent ***, int (*)(const struct dirent *),
                        int (*)(const struct dirent **, const struct dirent **)));
  return real_scandir(path, names, filter, compare);
}

int scandir64(const char *path, struct dirent64 ***names, int (*filter)(const struct dirent64 *),
              int (*compare)(const struct dirent64 **, const struct dirent64 **)) {
  if (is_dev_folder(path) && !inside()) return scan_dev(path, names, filter, compare, readdir64);
  REAL(scandir64, int (*)(const char *, struct dirent64 ***, int (*)(const struct dirent64 *),
                          int (*)(const struct dirent64 **, const struct dirent64 **)));
  return real_scandir64(path, names, filter, compare);
}

// ---- threads ----

int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*routine)(void *),
                   void *arg) {
  REAL(pthread_create, int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *));
  if (!from_lgpio(__builtin_return_address(0)))
    return real_pthread_create(thread, attr, routine, arg);
  auto *start = new (std::nothrow) Start{routine, arg};
  if (!start) return EAGAIN;
  const int result = real_pthread_create(thread, attr, real_clock_thread, start);
  if (result != 0) delete start;
  return result;
}

// ---- time ----

int usleep(useconds_t useconds) {
  if (virtual_time()) {
    start_board();
    Inside in;
    forget_sleep_left();
    if (pause_us(useconds)) return 0;
    errno = EINTR;
    return -1;
  }
  REAL(usleep, int (*)(useconds_t));
  return real_usleep(useconds);
}

unsigned sleep(unsigned seconds) {
  if (virtual_time()) {
    forget_sleep_left();
    const uint64_t left = virtual_sleep(uint64_t{seconds} * 1'000'000'000u);
    forget_sleep_left();
    return static_cast<unsigned>(left / 1'000'000'000u);  // whole seconds, as the C library's
  }
  REAL(sleep, unsigned (*)(unsigned));
  return real_sleep(seconds);
}

}  // extern "C"
