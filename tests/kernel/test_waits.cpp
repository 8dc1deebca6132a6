// Waits on the virtual clock: poll, ppoll, select, pselect and epoll's waits on no fds, on the
// door's own fds and on signalfds time out on the virtual clock and wake at a scheduled
// signal's virtual time; a wait that includes a real file stays real. Line events: the busy
// line's edges, driven by the panel's controller model, read from an edge-detecting request.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// The panel's lines as a driver holds them: RST high, DC low (commands), after a reset pulse
// and a pause that outlasts whatever the panel was doing.
class Panel {
 public:
  Panel() : chip_(open_chip0()), spi_(open("/dev/spidev0.0", O_RDWR)) {
    gpio_v2_line_request req = line_request(17, GPIO_V2_LINE_FLAG_OUTPUT, 0);
    req.offsets[1] = 25;
    req.num_lines = 2;
    req.config.attrs[0].mask = 3;
    EXPECT_EQ(request(chip_.get(), req, &lines_), 0);
    gpio_v2_line_values high{1, 1};
    EXPECT_EQ(ioctl(lines_.get(), GPIO_V2_LINE_SET_VALUES_IOCTL, &high), 0);
    usleep(100'000);
  }
  int chip() const { return chip_.get(); }
  // The controller's software reset: busy for 2 ms from its command byte.
  void software_reset() {
    const uint8_t command = 0x12;
    EXPECT_EQ(write(spi_.get(), &command, 1), 1);
  }

 private:
  Fd chip_, spi_, lines_;
};

// "rising at T" / "falling at T" of a v2 event read from `fd`, T in ns; the read's errno else.
std::string v2_event(int fd) {
  gpio_v2_line_event e{};
  if (read(fd, &e, sizeof e) != static_cast<ssize_t>(sizeof e)) return std::strerror(errno);
  return std::string(e.id == GPIO_V2_LINE_EVENT_RISING_EDGE ? "rising" : "falling") + " at " +
         std::to_string(e.timestamp_ns) + " #" + std::to_string(e.seqno) + "/" +
         std::to_string(e.line_seqno) + " line " + std::to_string(e.offset);
}

std::string at(uint64_t t, int seqno) {
  return " at " + std::to_string(t) + " #" + std::to_string(seqno) + "/" + std::to_string(seqno) +
         " line 24";
}

// The busy line's edges through uAPI v2: an edge already past is waiting; a wait for the next
// one ends at its virtual time; time stamps are the monotonic clock's (or the wall clock's with
// EVENT_CLOCK_REALTIME); a request for rising edges gets no falling ones; a blocking read waits
// for the edge to come.
TEST_F(Door, BusyLineEdgesAreEvents) {
  Panel panel;
  gpio_v2_line_request both = line_request(
      24, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING);
  Fd edges;
  ASSERT_EQ(request(panel.chip(), both, &edges), 0);
  pollfd p{edges.get(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "no edge yet";
  const uint64_t before = ns_of(CLOCK_MONOTONIC);
  panel.software_reset();
  const uint64_t after = ns_of(CLOCK_MONOTONIC);
  EXPECT_EQ(poll(&p, 1, 1000), 1);
  EXPECT_EQ(ns_of(CLOCK_MONOTONIC), after) << "the rising edge was waiting";
  gpio_v2_line_event rise{};
  ASSERT_EQ(read(edges.get(), &rise, sizeof rise), static_cast<ssize_t>(sizeof rise));
  EXPECT_EQ(rise.id, static_cast<uint32_t>(GPIO_V2_LINE_EVENT_RISING_EDGE));
  EXPECT_GE(rise.timestamp_ns, before);
  EXPECT_LE(rise.timestamp_ns, after);
  const uint64_t fall = rise.timestamp_ns + 2'000'000;
  EXPECT_EQ(poll(&p, 1, 1000), 1);
  EXPECT_EQ(ns_of(CLOCK_MONOTONIC), fall) << "woken at the falling edge";
  EXPECT_EQ(v2_event(edges.get()), "falling" + at(fall, 2));
  EXPECT_EQ(poll(&p, 1, 50), 0);
  EXPECT_EQ(ns_of(CLOCK_MONOTONIC), fall + 50 * kMs);
  // A blocking read waits for the edge to come; a read shorter than an event is refused.
  panel.software_reset();
  gpio_v2_line_event short_buf{};
  EXPECT_EQ(door::error_of([&] { return read(edges.get(), &short_buf, sizeof short_buf - 1); }),
            EINVAL);
  gpio_v2_line_event two[2]{};
  ASSERT_EQ(read(edges.get(), two, sizeof two), static_cast<ssize_t>(sizeof two[0]));
  EXPECT_EQ(v2_event(edges.get()), "falling" + at(two[0].timestamp_ns + 2'000'000, 4));
  edges.reset();
  // Rising edges only, on the wall clock.
  gpio_v2_line_request rising =
      line_request(24, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_RISING |
                           GPIO_V2_LINE_FLAG_EVENT_CLOCK_REALTIME);
  ASSERT_EQ(request(panel.chip(), rising, &edges), 0);
  panel.software_reset();
  const uint64_t wall = ns_of(CLOCK_REALTIME);
  p.fd = edges.get();
  EXPECT_EQ(poll(&p, 1, 1000), 1);
  gpio_v2_line_event e{};
  ASSERT_EQ(read(edges.get(), &e, sizeof e), static_cast<ssize_t>(sizeof e));
  EXPECT_EQ(e.id, static_cast<uint32_t>(GPIO_V2_LINE_EVENT_RISING_EDGE));
  EXPECT_LE(e.timestamp_ns, wall);
  EXPECT_GT(e.timestamp_ns, wall - 1'000'000);
  EXPECT_EQ(poll(&p, 1, 10), 0) << "no falling edge is asked for";
  edges.reset();
  // Active-low: the line's fall at the end of the busy period is the value's rise.
  gpio_v2_line_request low = line_request(
      24, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_ACTIVE_LOW | GPIO_V2_LINE_FLAG_EDGE_RISING);
  ASSERT_EQ(request(panel.chip(), low, &edges), 0);
  const uint64_t start = ns_of(CLOCK_MONOTONIC);
  panel.software_reset();
  p.fd = edges.get();
  EXPECT_EQ(poll(&p, 1, 1000), 1);
  ASSERT_EQ(read(edges.get(), &e, sizeof e), static_cast<ssize_t>(sizeof e));
  EXPECT_EQ(e.id, static_cast<uint32_t>(GPIO_V2_LINE_EVENT_RISING_EDGE));
  EXPECT_EQ(e.timestamp_ns, ns_of(CLOCK_MONOTONIC)) << "woken at the line's fall";
  EXPECT_GE(e.timestamp_ns, start + 2'000'000);
}

// uAPI v1's event requests, as libgpiod 1.6 makes them: 16-byte events; the values read too.
TEST_F(Door, BusyLineEdgesThroughV1) {
  Panel panel;
  gpioevent_request req{};
  req.lineoffset = 24;
  req.handleflags = GPIOHANDLE_REQUEST_INPUT;
  req.eventflags = GPIOEVENT_REQUEST_BOTH_EDGES;
  std::snprintf(req.consumer_label, sizeof req.consumer_label, "mon");
  ASSERT_EQ(ioctl(panel.chip(), GPIO_GET_LINEEVENT_IOCTL, &req), 0);
  Fd events(req.fd);
  panel.software_reset();
  gpiohandle_data data{};
  ASSERT_EQ(ioctl(events.get(), GPIOHANDLE_GET_LINE_VALUES_IOCTL, &data), 0);
  EXPECT_EQ(data.values[0], 1) << "busy";
  gpioevent_data e[2]{};
  ASSERT_EQ(read(events.get(), &e[0], sizeof e[0]), 16);
  ASSERT_EQ(read(events.get(), &e[1], sizeof e[1]), 16);
  EXPECT_EQ(e[0].id, static_cast<uint32_t>(GPIOEVENT_EVENT_RISING_EDGE));
  EXPECT_EQ(e[1].id, static_cast<uint32_t>(GPIOEVENT_EVENT_FALLING_EDGE));
  EXPECT_EQ(e[1].timestamp - e[0].timestamp, 2'000'000u);
  // An output cannot detect edges; event flags beyond both edges are refused.
  gpioevent_request out = req;
  out.lineoffset = 23;
  out.handleflags = GPIOHANDLE_REQUEST_OUTPUT;
  EXPECT_EQ(door::error_of([&] { return ioctl(panel.chip(), GPIO_GET_LINEEVENT_IOCTL, &out); }),
            EINVAL);
  gpioevent_request unknown = req;
  unknown.lineoffset = 23;
  unknown.eventflags = GPIOEVENT_REQUEST_BOTH_EDGES << 1;
  EXPECT_EQ(door::error_of([&] { return ioctl(panel.chip(), GPIO_GET_LINEEVENT_IOCTL, &unknown); }),
            EINVAL);
}

// A timerfd runs on the virtual clock: a relative and an absolute first expiry, a period, the
// expirations counted by a read, gettime's time left, and a poll or a blocking read that waits
// for the next expiry.
TEST_F(Door, TimerfdsRunOnTheVirtualClock) {
  Fd timer(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC));
  ASSERT_GE(timer.get(), 0);
  const uint64_t t0 = ns_of(CLOCK_MONOTONIC);
  const itimerspec every{{0, 100 * static_cast<long>(kMs)}, {0, 250 * static_cast<long>(kMs)}};
  ASSERT_EQ(timerfd_settime(timer.get(), 0, &every, nullptr), 0);
  pollfd p{timer.get(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 1000), 1);
  EXPECT_EQ(ns_of(CLOCK_MONOTONIC) - t0, 250 * kMs) << "woken at the first expiry";
  uint64_t count = 0;
  ASSERT_EQ(read(timer.get(), &count, sizeof count), 8);
  EXPECT_EQ(count, 1u);
  usleep(350'000);  // to 600 ms: three more expiries (350, 450, 550)
  itimerspec left{};
  ASSERT_EQ(timerfd_gettime(timer.get(), &left), 0);
  EXPECT_EQ(left.it_value.tv_nsec, 50 * static_cast<long>(kMs));
  EXPECT_EQ(left.it_interval.tv_nsec, 100 * static_cast<long>(kMs));
  ASSERT_EQ(read(timer.get(), &count, sizeof count), 8);
  EXPECT_EQ(count, 3u);
  ASSERT_EQ(read(timer.get(), &count, sizeof count), 8) << "a blocking read waits for the next";
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(ns_of(CLOCK_MONOTONIC) - t0, 650 * kMs);
  // Absolute on the wall clock, once; disarmed after it.
  Fd wall(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK));
  const uint64_t then = ns_of(CLOCK_REALTIME) + 2 * 1'000'000'000ull;
  const itimerspec once{{0, 0}, {static_cast<time_t>(then / 1'000'000'000), 0}};
  ASSERT_EQ(timerfd_settime(wall.get(), TFD_TIMER_ABSTIME, &once, nullptr), 0);
  EXPECT_EQ(door::error_of([&] { return read(wall.get(), &count, sizeof count); }), EAGAIN);
  p.fd = wall.get();
  EXPECT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_EQ(ns_of(CLOCK_REALTIME), then / 1'000'000'000 * 1'000'000'000);
  ASSERT_EQ(read(wall.get(), &count, sizeof count), 8);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(poll(&p, 1, 100), 0) << "it went off once";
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
