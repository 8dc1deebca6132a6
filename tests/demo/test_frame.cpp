// The demo's pause and closing, in process on the simulated board.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "call_text.h"
#include "demo.h"
#include "epdsim/board.h"
#include "panel_fixture.h"

namespace {

TEST(DelayMs, IsAChainOfOneMillisecondSleeps) {
  epdsim::reset();
  delay_ms(0);
  EXPECT_TRUE(epdsim::recording().empty()) << "0 returns at once";
  delay_ms(500);
  EXPECT_THAT(call_texts(epdsim::recording()), testing::ElementsAre("usleep(1000) x 500"))
      << "identical pauses are recorded as one run";
  // Exact only because reset() puts the virtual clock at zero and delay_ms(0) leaves it there: 500
  // sleeps of 1,000,000 ns each.
  EXPECT_EQ(epdsim::now_ns(), 500'000'000u);
}

TEST_F(PanelLink, ClosingEndsWithFullInitWhiteAndDeepSleep) {
  demo_closing();
  // FF*4000 is 250 rows of 16 bytes, all white. The BUSY between 20 and 10 01 matters: the refresh
  // must finish before deep sleep begins.
  EXPECT_EQ(sent(),
            "RST0 10ms RST1 10ms BUSY | 12 | BUSY | 01 10ms F9 10ms 00 10ms 00 | 11 02 | 44 0F 00 | "
            "45 00 00 F9 00 | 4E 0F | 4F 00 00 | 3C 05 | 21 00 80 | 18 80 | BUSY | 24 FF*4000 | "
            "22 F7 | 20 | BUSY | 10 01 100ms");
}

}  // namespace
