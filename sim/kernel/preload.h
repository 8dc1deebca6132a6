// The kernel door's entry points share these: the C library's own functions behind them, the
// virtual clock and sleeps, and the door's fds and paths. Nothing here depends on the sizes of
// time_t or off_t, so the entry points of both ABIs (entry_points.inc) build on them.
#pragma once

#include <dlfcn.h>
#include <poll.h>
#include <sys/select.h>

#include <csignal>
#include <ctime>

#include <cstdint>

namespace epdsim::kernel::door {

template <typename F>
F next(const char *name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Whether the calling thread reads the virtual clock (not a thread lgpio started, not inside
// the door).
bool virtual_time();
// Whether `clock` is one the door makes virtual, and whether it counts from the epoch.
bool virtual_clock(clockid_t clock);
bool wall_clock(clockid_t clock);
// Virtual time in ns: the monotonic clocks from 0 at the run's start, the wall clocks from the
// run's epoch.
uint64_t virtual_now(bool wall);
// The wall clocks' value at the run's start.
uint64_t epoch_ns();
// Sleeps `ns` on the virtual clock: 0, or what is left when a signal's handler ended it early.
uint64_t virtual_sleep(uint64_t ns);
// What the calling thread's last interrupted relative sleep left, and its reset.
uint64_t sleep_left_ns();
void forget_sleep_left();

// Waits in virtual time (poll, ppoll, select, pselect): when the calling thread reads the
// virtual clock and every fd waited on is one that only the door or the virtual clock makes
// ready (the door's own files, a signalfd, whose signals the board raises at their virtual
// times) the door waits (`handled` true): the fds are looked at without blocking, and the clock
// moves on to the timeout or the next signal due, whichever comes first. A wait with no
// timeout and no signal to come blocks for real. `timeout_ns` -1 waits without a timeout;
// `left_ns` is what was left of it.
int wait_poll(pollfd *fds, nfds_t n, int64_t timeout_ns, const sigset_t *mask, bool &handled);
int wait_select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds, int64_t timeout_ns,
                const sigset_t *mask, uint64_t &left_ns, bool &handled);

// Whether `fd` is one of the door's, and whether `path` is one it answers for.
bool door_fd(int fd);
bool door_path(const char *path);

}  // namespace epdsim::kernel::door

// The C library's own `name`, looked up once: real_<name>.
#define REAL(name, type) static const auto real_##name = epdsim::kernel::door::next<type>(#name)
