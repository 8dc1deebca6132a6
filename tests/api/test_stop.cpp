// The stop request and StopSignals: which signals become a request, what runs after ours, what
// the last object puts back, and the second signal that ends the program.
#include <poll.h>

#include <csignal>
#include <memory>
#include <tuple>

#include <gtest/gtest.h>

#include "epd213/stop.h"

namespace {

using epd213::StopSignals;

int g_seen = 0;  // calls of the program's own handler
void count_signal(int) { ++g_seen; }

// SIGINT with a handler of the program's own, SIGTERM at its default action; both put back after.
class Stop : public ::testing::Test {
 protected:
  void SetUp() override {
    epd213::clear_stop();
    g_seen = 0;
    struct sigaction own {};
    own.sa_handler = count_signal;
    sigaction(SIGINT, &own, &old_int_);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGTERM, &dfl, &old_term_);
  }
  void TearDown() override {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    epd213::clear_stop();
  }
  // Returns the handler now installed for sig; the null new action makes sigaction only report. An
  // action with SA_SIGINFO keeps its function in another field, so it comes back as nullptr, which
  // is what the tests expect while the handler of StopSignals is in place.
  static void (*handler_of(int sig))(int) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return (now.sa_flags & SA_SIGINFO) != 0 ? nullptr : now.sa_handler;
  }
  // The zero timeout makes this a look, not a wait. The check on fd is needed because poll skips
  // negative descriptors, and wake_fd() gives -1 once no object is left.
  static bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return fd >= 0 && poll(&p, 1, 0) == 1;
  }
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

TEST_F(Stop, ARequestStaysUntilCleared) {
  EXPECT_FALSE(epd213::stop_requested());
  epd213::request_stop();
  epd213::request_stop();
  EXPECT_TRUE(epd213::stop_requested());
  epd213::clear_stop();
  EXPECT_FALSE(epd213::stop_requested());
}

TEST_F(Stop, BothSignalsBecomeARequestWhateverHandledThem) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    g_seen = 0;
    {
      const StopSignals signals;
      EXPECT_EQ(signals.signal(), 0);
      EXPECT_FALSE(readable(StopSignals::wake_fd()));
      std::raise(sig);  // SIGTERM's default action would end the test
      // raise returns only after the handler has run in this thread, so the results can be checked
      // at once.
      EXPECT_TRUE(epd213::stop_requested());
      EXPECT_EQ(signals.signal(), sig);
      EXPECT_TRUE(readable(StopSignals::wake_fd()));
      EXPECT_EQ(g_seen, 0) << "the handler it replaced does not run";
    }
    EXPECT_FALSE(epd213::stop_requested()) << "the last one withdraws the request";
    EXPECT_EQ(StopSignals::wake_fd(), -1);
    EXPECT_EQ(handler_of(SIGINT), &count_signal);
    EXPECT_EQ(handler_of(SIGTERM), SIG_DFL);
  }
}

TEST_F(Stop, HandledOnlyPassesTheSignalOnAndLeavesADefaultActionAlone) {
  const StopSignals signals(StopSignals::Take::handled_only);
  EXPECT_EQ(handler_of(SIGTERM), SIG_DFL);
  EXPECT_EQ(handler_of(SIGINT), nullptr) << "SIGINT's handler is ours";
  std::raise(SIGINT);
  EXPECT_EQ(g_seen, 1);
  EXPECT_TRUE(epd213::stop_requested());
  EXPECT_EQ(signals.signal(), SIGINT);
}

TEST_F(Stop, NestedObjectsSeeTheSignalsOfTheirOwnLifeAndTheLastOneRestores) {
  const auto outer = std::make_unique<StopSignals>();
  std::raise(SIGINT);
  // The signal came before inner was made, so inner reports 0 while outer reports SIGINT. Holding
  // it by pointer lets reset() end it before outer.
  auto inner = std::make_unique<StopSignals>();
  EXPECT_EQ(inner->signal(), 0);
  EXPECT_EQ(outer->signal(), SIGINT);
  inner.reset();
  EXPECT_TRUE(epd213::stop_requested()) << "one still lives";
  EXPECT_EQ(handler_of(SIGINT), nullptr);
}

TEST_F(Stop, TheSecondSignalEndsTheProgramAtOnce) {
  // The status follows the second signal, as 128 plus its number: SIGINT is 2 and gives 130,
  // SIGTERM is 15 and gives 143.
  for (const auto &[first, second, status] :
       {std::tuple{SIGINT, SIGINT, 130}, std::tuple{SIGINT, SIGTERM, 143},
        std::tuple{SIGTERM, SIGINT, 130}}) {
    // The block runs in a child process, so its exit leaves the test program running. Status 1
    // means the first signal was not recorded, 0 that the second did not end the program.
    EXPECT_EXIT(
        {
          const StopSignals signals;
          std::raise(first);
          if (signals.signal() != first) std::_Exit(1);
          std::raise(second);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(status), "");
  }
}

}  // namespace
