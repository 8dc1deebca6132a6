// OS calls a program makes outside lgpio, caught at link time in simulator builds: usleep,
// nanosleep and clock_nanosleep (and so std::this_thread::sleep_for, which calls nanosleep)
// advance the virtual clock instead of sleeping, and the board-model probe pipeline is answered
// from the simulated board's /proc/cpuinfo. Everything else goes to the C library, as do the
// sleeps of a thread in a RealSleeps scope and sleeps on a CPU-time clock. The board core's
// monotonic clock (its busy-wait limit) reads the virtual clock here too, and the board core
// hears here of the simulated board's own refusal of every chip; the program's own clocks
// (clock_gettime, std::chrono) stay real.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <lgpio.h>

#include "board_state.h"

using namespace epdsim;

namespace {

template <typename F>
F next_symbol(const char *name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The C library's names of the sleeps for this build's time_t.
#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
constexpr const char *kNanosleep = "__nanosleep64";
constexpr const char *kClockNanosleep = "__clock_nanosleep_time64";
#else
constexpr const char *kNanosleep = "nanosleep";
constexpr const char *kClockNanosleep = "clock_nanosleep";
#endif

// The clocks a sleep on moves the virtual clock; the CPU-time clocks are the program's own.
bool virtual_clock(clockid_t clock) {
  return clock == CLOCK_REALTIME || clock == CLOCK_MONOTONIC || clock == CLOCK_BOOTTIME ||
         clock == CLOCK_TAI;
}

// The kernel's check of a sleep's time: no negative seconds, nanoseconds below one second.
bool valid(const timespec &t) {
  return t.tv_sec >= 0 && t.tv_nsec >= 0 && t.tv_nsec < 1'000'000'000;
}

// A valid time in ns; past about 126 years it stays there, so the clock cannot overflow.
uint64_t to_ns(const timespec &t) {
  constexpr uint64_t max_seconds = 4'000'000'000u;
  const uint64_t seconds = std::min(static_cast<uint64_t>(t.tv_sec), max_seconds);
  return seconds * 1'000'000'000u + static_cast<uint64_t>(t.tv_nsec);
}

timespec to_timespec(uint64_t ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1'000'000'000u);
  t.tv_nsec = static_cast<long>(ns % 1'000'000'000u);
  return t;
}

}  // namespace

namespace epd213::detail {
std::uint64_t monotonic_ns();
const char *stand_in_refusal(int code);
void report_stand_in_refusal(const char *words);
void announce_panel(const char *panel_id);
}  // namespace epd213::detail

namespace epd213::detail {

// The board layer's clock for time limits, in ns: on the simulated board, its virtual clock.
std::uint64_t monotonic_ns() { return now_ns(); }

// The simulated board refuses every chip when its EPD213_SIM_BOARD names no board; its words
// say which boards there are.
const char *stand_in_refusal(int code) {
  return code == kSimBoardUnknown ? lguErrorText(code) : nullptr;
}
// A program that reports to its user itself gets the refusal as the simulator's own complaint,
// on standard error as its others.
void report_stand_in_refusal(const char *words) {
  std::fprintf(stderr, "epd213 simulator: %s\n", words);
}

// The driver opens a panel: the simulated board carries it, unless EPD213_SIM_PANEL (or the
// board's config) chose one.
void announce_panel(const char *panel_id) { epdsim::announce_panel(panel_id); }

}  // namespace epd213::detail

extern "C" {

int usleep(useconds_t useconds) {
  if (real_sleeps()) {
    static auto real = next_symbol<int (*)(useconds_t)>("usleep");
    return real(useconds);
  }
  if (pause_us(useconds)) return 0;
  errno = EINTR;
  return -1;
}

// The definitions below take the names the program's <time.h> gives these calls: with 64-bit
// time_t on a 32-bit system, __nanosleep64 and __clock_nanosleep_time64. The parameters are
// named as there.
int nanosleep(const struct timespec *requested_time, struct timespec *remaining) {
  if (!requested_time || real_sleeps()) {
    static auto real = next_symbol<int (*)(const timespec *, timespec *)>(kNanosleep);
    return real(requested_time, remaining);
  }
  if (!valid(*requested_time)) {
    errno = EINVAL;
    return -1;
  }
  const uint64_t left = sleep_ns(to_ns(*requested_time));
  if (left == 0) return 0;
  if (remaining) *remaining = to_timespec(left);
  errno = EINTR;
  return -1;
}

int clock_nanosleep(clockid_t clock_id, int flags, const struct timespec *req,
                    struct timespec *rem) {
  if (!req || real_sleeps() || !virtual_clock(clock_id)) {
    static auto real =
        next_symbol<int (*)(clockid_t, int, const timespec *, timespec *)>(kClockNanosleep);
    return real(clock_id, flags, req, rem);
  }
  if (!valid(*req)) return EINVAL;
  uint64_t ns = to_ns(*req);
  if (flags & TIMER_ABSTIME) {
    // The program's clocks are real: it sleeps, virtually, what is left until that moment.
    timespec now{};
    clock_gettime(clock_id, &now);
    const uint64_t real_now = to_ns(now);
    if (ns <= real_now) return 0;
    return sleep_ns(ns - real_now) == 0 ? 0 : EINTR;
  }
  const uint64_t left = sleep_ns(ns);
  if (left == 0) return 0;
  if (rem) *rem = to_timespec(left);
  return EINTR;
}

FILE *popen(const char *command, const char *modes) {
  if (is_probe_command(command)) return open_probe(command);
  static auto real = next_symbol<FILE *(*)(const char *, const char *)>("popen");
  return real ? real(command, modes) : nullptr;
}

int pclose(FILE *stream) {
  if (close_probe(stream)) return 0;
  static auto real = next_symbol<int (*)(FILE *)>("pclose");
  return real ? real(stream) : -1;
}

}  // extern "C"
