// The board core's own clock for time limits, in a program without the simulator's clock (the
// other test programs link the simulated board, whose virtual clock replaces it): it is
// CLOCK_MONOTONIC, which no change of the wall-clock time moves.
#include <gtest/gtest.h>

#include <ctime>

#include "board_core.h"

namespace {

std::uint64_t clock_ns(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(t.tv_nsec);
}

TEST(BoardClock, IsTheMonotonicClock) {
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t before = clock_ns(CLOCK_MONOTONIC);
    const std::uint64_t now = epd213::detail::monotonic_ns();
    const std::uint64_t after = clock_ns(CLOCK_MONOTONIC);
    ASSERT_LE(before, now);
    ASSERT_LE(now, after);
  }
}

}  // namespace
