// The program's clocks and sleeps on the virtual clock: which clocks read it, the wall clock's
// offset, absolute sleeps on either clock, the kernel's refusals of bad times, a program that
// spins on the clock, and sleeps a signal's handler ends (run with EPD213_SIM_SIGNAL).
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

#include "door.h"

namespace {

using door::Door;
using door::env;
using door::ns_of;

constexpr uint64_t kSecond = 1'000'000'000;
constexpr uint64_t kEpoch = 1'767'225'600 * kSecond;  // 2026-01-01 00:00 UTC, the run's start

constexpr timespec kOneNs{0, 1};
constexpr timespec kAlmostTwo{1, 999'999'999};

timespec at(uint64_t ns) {
  return {static_cast<time_t>(ns / kSecond), static_cast<long>(ns % kSecond)};
}

// The wall clocks run kEpoch ahead of the monotonic ones. Reads with nothing between them see
// the same time.
TEST_F(Door, WhichClocksAreVirtual) {
  const struct {
    clockid_t clock;
    uint64_t offset;
  } cases[] = {
      {CLOCK_REALTIME, kEpoch},    {CLOCK_REALTIME_COARSE, kEpoch}, {CLOCK_MONOTONIC, 0},
      {CLOCK_MONOTONIC_COARSE, 0}, {CLOCK_MONOTONIC_RAW, 0},        {CLOCK_BOOTTIME, 0},
  };
  usleep(1);  // the board starts
  const uint64_t now = ns_of(CLOCK_MONOTONIC);
  for (const auto &c : cases) EXPECT_EQ(ns_of(c.clock), now + c.offset) << "clock " << c.clock;
}

// An absolute sleep on the realtime clock ends at its wall-clock time; gettimeofday and time
// cut the same time to microseconds and seconds.
TEST_F(Door, AbsoluteSleepsAndTheWallClockReads) {
  const uint64_t wall = ns_of(CLOCK_REALTIME);
  const uint64_t target = (wall / kSecond + 2) * kSecond + 999'999'999;
  const timespec deadline = at(target);
  ASSERT_EQ(clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &deadline, nullptr), 0);
  EXPECT_EQ(ns_of(CLOCK_REALTIME), target);
  timeval tv{};
  ASSERT_EQ(gettimeofday(&tv, nullptr), 0);
  EXPECT_EQ(static_cast<uint64_t>(tv.tv_sec), target / kSecond);
  EXPECT_EQ(tv.tv_usec, 999'999);
  EXPECT_EQ(static_cast<uint64_t>(time(nullptr)), target / kSecond);
  // A deadline now or past: no time passes.
  for (uint64_t when : {target, target - 1, uint64_t{0}}) {
    const timespec past = at(when);
    EXPECT_EQ(clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &past, nullptr), 0);
    EXPECT_EQ(ns_of(CLOCK_REALTIME), target);
  }
  // The same on the monotonic clock, one nanosecond ahead.
  const uint64_t mono = ns_of(CLOCK_MONOTONIC);
  const timespec next = at(mono + 1);
  ASSERT_EQ(clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr), 0);
  EXPECT_EQ(ns_of(CLOCK_MONOTONIC), mono + 1);
}

// Relative sleeps move the clock by exactly what they ask.
TEST_F(Door, RelativeSleepsMoveTheClockByTheirTime) {
  const struct {
    const char *name;
    uint64_t ns;
    void (*sleep)();
  } cases[] = {
      {"sleep(2)", 2 * kSecond, [] { sleep(2); }},
      {"usleep(1500)", 1'500'000, [] { usleep(1500); }},
      {"nanosleep 1 ns", 1, [] { nanosleep(&kOneNs, nullptr); }},
      {"nanosleep 1.999999999 s", 2 * kSecond - 1, [] { nanosleep(&kAlmostTwo, nullptr); }},
      {"clock_nanosleep 1 ns", 1, [] { clock_nanosleep(CLOCK_MONOTONIC, 0, &kOneNs, nullptr); }},
  };
  for (const auto &c : cases) {
    const uint64_t before = ns_of(CLOCK_MONOTONIC);
    c.sleep();
    EXPECT_EQ(ns_of(CLOCK_MONOTONIC) - before, c.ns) << c.name;
  }
}

// The kernel refuses a time whose nanoseconds are outside 0..999999999 or whose seconds are
// negative, for either sleep call and either kind; the clock stays.
TEST_F(Door, BadSleepTimesAreRefused) {
  const timespec bad[] = {{0, 1'000'000'000}, {0, -1}, {-1, 0}};
  for (const timespec &t : bad) {
    const uint64_t before = ns_of(CLOCK_MONOTONIC);
    errno = 0;
    EXPECT_EQ(nanosleep(&t, nullptr), -1) << t.tv_sec << " s " << t.tv_nsec << " ns";
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(clock_nanosleep(CLOCK_MONOTONIC, 0, &t, nullptr), EINVAL);
    EXPECT_EQ(clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &t, nullptr), EINVAL);
    EXPECT_EQ(ns_of(CLOCK_MONOTONIC), before);
  }
}

// A program waiting for the clock to move by reading it: after 1000 reads of the same time,
// each read moves it by a microsecond.
TEST_F(Door, AClockThatOnlyReadsMovesOn) {
  usleep(1);
  const uint64_t first = ns_of(CLOCK_MONOTONIC);
  for (int i = 1; i < 1000; ++i) ASSERT_EQ(ns_of(CLOCK_MONOTONIC), first) << "read " << i;
  EXPECT_EQ(ns_of(CLOCK_MONOTONIC), first + 1000) << "the 1001st read";
  EXPECT_EQ(ns_of(CLOCK_MONOTONIC), first + 2000);
}

int g_handled = 0;

// Run with EPD213_SIM_SIGNAL=INT@2.5,INT@12.75,INT@20.25,INT@30.5,INT@40,INT@45: each sleep
// below starts where the one before it ended.
TEST(Signal, SleepsAHandlerEnds) {
  if (env("EPD213_SIM_SIGNAL").empty()) GTEST_SKIP() << "no signals set";
  struct sigaction action {};
  action.sa_handler = [](int) { ++g_handled; };
  sigaction(SIGINT, &action, nullptr);
  // sleep() gives the whole seconds left: 7.5 s of 10.
  EXPECT_EQ(sleep(10), 7u);
  EXPECT_EQ(ns_of(CLOCK_MONOTONIC), 2'500'000'000u);
  EXPECT_EQ(g_handled, 1);
  // nanosleep: -1, EINTR and what is left.
  timespec rem{};
  const timespec twenty{20, 0};
  errno = 0;
  EXPECT_EQ(nanosleep(&twenty, &rem), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(rem.tv_sec, 9);
  EXPECT_EQ(rem.tv_nsec, 750'000'000);
  // clock_nanosleep returns the error; a relative one gives what is left.
  const timespec ten{10, 0};
  EXPECT_EQ(clock_nanosleep(CLOCK_MONOTONIC, 0, &ten, &rem), EINTR);
  EXPECT_EQ(rem.tv_sec, 2);
  EXPECT_EQ(rem.tv_nsec, 500'000'000);
  // An absolute one leaves `rem` alone.
  rem = {77, 77};
  const timespec deadline{35, 0};
  EXPECT_EQ(clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, &rem), EINTR);
  EXPECT_EQ(rem.tv_sec, 77);
  EXPECT_EQ(rem.tv_nsec, 77);
  EXPECT_EQ(ns_of(CLOCK_MONOTONIC), 30'500'000'000u);
  errno = 0;
  EXPECT_EQ(usleep(20'000'000), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(ns_of(CLOCK_MONOTONIC), 40 * kSecond);
  EXPECT_EQ(g_handled, 5);
  // An ignored signal ends nothing.
  std::signal(SIGINT, SIG_IGN);
  EXPECT_EQ(sleep(10), 0u);
  EXPECT_EQ(ns_of(CLOCK_MONOTONIC), 50 * kSecond);
  EXPECT_EQ(g_handled, 5);
}

}  // namespace
