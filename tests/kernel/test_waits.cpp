// Waits on the virtual clock: poll, ppoll, select, pselect and epoll's waits on no fds, on the
// door's own fds and on signalfds time out on the virtual clock and wake at a scheduled
// signal's virtual time; a wait that includes a real file stays real.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/gpio.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "door.h"

namespace {

using door::Door;
using door::env;
using door::Fd;
using door::line_request;
using door::ns_of;
using door::open_chip0;
using door::request;

constexpr uint64_t kMs = 1'000'000;

// Each wait for `ms` on `fd` (-1: on none).
struct Wait {
  const char *name;
  std::function<int(int fd, int ms)> call;
};

const Wait kWaits[] = {
    {"poll",
     [](int fd, int ms) {
       pollfd p{fd, POLLIN, 0};
       return poll(fd < 0 ? nullptr : &p, fd < 0 ? 0 : 1, ms);
     }},
    {"ppoll",
     [](int fd, int ms) {
       pollfd p{fd, POLLIN, 0};
       const timespec t{0, ms * static_cast<long>(kMs)};
       return ppoll(fd < 0 ? nullptr : &p, fd < 0 ? 0 : 1, &t, nullptr);
     }},
    {"select",
     [](int fd, int ms) {
       fd_set set;
       FD_ZERO(&set);
       if (fd >= 0) FD_SET(fd, &set);
       timeval t{0, ms * 1000};
       const int r = select(fd + 1, fd < 0 ? nullptr : &set, nullptr, nullptr, &t);
       return r == 0 && (t.tv_sec != 0 || t.tv_usec != 0) ? -100 : r;  // nothing left of it
     }},
    {"pselect",
     [](int fd, int ms) {
       fd_set set;
       FD_ZERO(&set);
       if (fd >= 0) FD_SET(fd, &set);
       const timespec t{0, ms * static_cast<long>(kMs)};
       return pselect(fd + 1, fd < 0 ? nullptr : &set, nullptr, nullptr, &t, nullptr);
     }},
    {"epoll_wait",
     [](int fd, int ms) {
       Fd ep(epoll_create1(EPOLL_CLOEXEC));
       epoll_event e{EPOLLIN, {}};
       if (fd >= 0 && epoll_ctl(ep.get(), EPOLL_CTL_ADD, fd, &e) != 0) return -200;
       return epoll_wait(ep.get(), &e, 1, ms);
     }},
    {"epoll_pwait",
     [](int fd, int ms) {
       Fd ep(epoll_create1(EPOLL_CLOEXEC));
       epoll_event e{EPOLLIN, {}};
       if (fd >= 0 && epoll_ctl(ep.get(), EPOLL_CTL_ADD, fd, &e) != 0) return -200;
       return epoll_pwait(ep.get(), &e, 1, ms, nullptr);
     }},
};

// "result, +N ms" of a wait: its result and how far the clock moved.
std::string waited(const Wait &w, int fd, int ms) {
  const uint64_t t0 = ns_of(CLOCK_MONOTONIC);
  const int r = w.call(fd, ms);
  return std::to_string(r) + ", +" + std::to_string((ns_of(CLOCK_MONOTONIC) - t0) / kMs) + " ms";
}

// A timeout alone, and one on a line request's fd (no edges come), passes on the virtual clock
// to the nanosecond; a wait that includes a real pipe waits for real (the clock stays).
TEST_F(Door, WaitsTimeOutOnTheVirtualClock) {
  Fd chip(open_chip0());
  gpio_v2_line_request req = line_request(5, GPIO_V2_LINE_FLAG_INPUT);
  Fd line;
  ASSERT_EQ(request(chip.get(), req, &line), 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  Fd read_end(pipe_fds[0]), write_end(pipe_fds[1]);
  for (const Wait &w : kWaits) {
    SCOPED_TRACE(w.name);
    EXPECT_EQ(waited(w, -1, 250), "0, +250 ms");
    EXPECT_EQ(waited(w, line.get(), 250), "0, +250 ms");
    EXPECT_EQ(waited(w, read_end.get(), 5), "0, +0 ms");  // 5 ms of real time
  }
  // Exact to the nanosecond, and a wait of 0 does not move the clock.
  const uint64_t t0 = ns_of(CLOCK_MONOTONIC);
  const timespec t{1, 1};
  EXPECT_EQ(ppoll(nullptr, 0, &t, nullptr), 0);
  EXPECT_EQ(poll(nullptr, 0, 0), 0);
  EXPECT_EQ(ns_of(CLOCK_MONOTONIC) - t0, 1'000'000'001u);
}

int g_interrupts = 0;

// Run with EPD213_SIM_SIGNAL=TERM@0.5,INT@0.75: a signalfd's wait ends at the signal's time
// (not at its timeout), and a wait without a timeout ends with EINTR when a handler runs.
TEST(WaitSignal, WaitsEndAtAScheduledSignal) {
  if (env("EPD213_SIM_SIGNAL") != "TERM@0.5,INT@0.75") GTEST_SKIP() << "other signals set";
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &term, nullptr), 0);
  Fd sigfd(signalfd(-1, &term, SFD_CLOEXEC));
  pollfd p{sigfd.get(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 1000), 1);
  EXPECT_EQ(ns_of(CLOCK_MONOTONIC), 500 * kMs);
  signalfd_siginfo info{};
  ASSERT_EQ(read(sigfd.get(), &info, sizeof info), static_cast<ssize_t>(sizeof info));
  EXPECT_EQ(info.ssi_signo, static_cast<uint32_t>(SIGTERM));
  struct sigaction action {};
  action.sa_handler = [](int) { ++g_interrupts; };
  sigaction(SIGINT, &action, nullptr);
  errno = 0;
  EXPECT_EQ(ppoll(nullptr, 0, nullptr, nullptr), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(ns_of(CLOCK_MONOTONIC), 750 * kMs);
  EXPECT_EQ(g_interrupts, 1);
}

}  // namespace
