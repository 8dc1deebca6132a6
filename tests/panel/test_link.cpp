// The panel link: framing, busy wait, full refresh, deep sleep and bring-up failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "2inch13_epd.h"
#include "call_text.h"
#include "panel_fixture.h"
#include "zv_lgpio.h"

using epdsim::Op;
using ::testing::ElementsAre;

namespace {

// Holds the virtual time at which a busy wait began. A handler given to atexit is a plain function
// pointer, so its lambda can capture nothing and reads the value through this function instead.
// The static is a bare integer with no destructor, so it is still valid while exit handlers run.
uint64_t &start_ns() {
  static uint64_t t = 0;
  return t;
}

TEST_F(PanelLink, CommandAndDataAreALineWriteThenOneByteTransfer) {
  Epaper_Write_Command(0x12);
  Epaper_Write_Data(0x12);
  // Chip handle 0, data/command line 25 (low: command), SPI handle 1.
  static_assert(PIN_DC == 25);
  EXPECT_THAT(calls_since(mark_),
              ElementsAre("lgGpioWrite(0, 25, 0) = 0", "lgSpiWrite(1, [12]) = 1",
                          "lgGpioWrite(0, 25, 1) = 0", "lgSpiWrite(1, [12]) = 1"));
  // The data/command line is written before every byte, even at the level it already has.
  Epaper_Write_Data(0x00);
  EXPECT_EQ(sent(), "12 12 00");
}

TEST_F(PanelLink, BringUpClaimsTheThreeLinesAndOpensSpi) {
  // The claims are looked up in the whole recording, not from mark_ on, so the simulator is reset
  // first.
  epdsim::reset();
  testing::internal::CaptureStdout();
  EPD_GPIO_Init();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "open pi gpiochip\n");
  std::vector<epdsim::Call> claims_and_opens;
  // Only claims and opens are kept, so other calls made during bring-up do not affect the test.
  // ElementsAre still fixes the order: both outputs, then the input, then SPI.
  for (const auto &c : epdsim::recording())
    if (c.op == Op::claim_output || c.op == Op::claim_input || c.op == Op::spi_open)
      claims_and_opens.push_back(c);
  // Reset and data/command low, busy with its pull-up (flags 32), SPI 0.0 at 8 MHz in mode 0.
  EXPECT_THAT(
      call_texts(claims_and_opens),
      ElementsAre("lgGpioClaimOutput(0, 0, 17, 0) = 0", "lgGpioClaimOutput(0, 0, 25, 0) = 0",
                  "lgGpioClaimInput(0, 32, 24) = 0", "lgSpiOpen(0, 0, 8000000, 0) = 1"));
  EXPECT_EQ(epdsim::line_level(PIN_RST), 0) << "panel held in reset until the first init";
}

// The window set here covers the whole frame: X runs from 0F down to 00, which is 16 bytes a row,
// and Y from 00 00 to F9 00, low byte first, which is 0 to 249, or 250 rows. The waits come after
// the reset, after command 12 and at the very end.
TEST_F(PanelLink, FullInitSendsItsBytesWithThreeBusyWaits) {
  EPD_HW_Init();
  EXPECT_EQ(
      sent(),
      "RST0 10ms RST1 10ms BUSY | 12 | BUSY | 01 10ms F9 10ms 00 10ms 00 | 11 02 | 44 0F 00 | "
      "45 00 00 F9 00 | 4E 0F | 4F 00 00 | 3C 05 | 21 00 80 | 18 80 | BUSY");
}

TEST_F(PanelLink, WhiteScreenFillsTheRamAndWaitsForTheFullUpdate) {
  ready(EPD_HW_Init);
  EPD_WhiteScreen_White();
  // The fill is 4000 bytes because the frame is 16 bytes by 250 rows. The expected text starts at
  // command 24, so what the init sent before the mark is not part of it.
  EXPECT_EQ(sent(), "24 FF*4000 | 22 F7 | 20 | BUSY");
}

TEST_F(PanelLink, DeepSleepWaitsAFixedTimeEvenWhenBusyIsHigh) {
  // With busy stuck high, a busy wait would end the process, so EPD_DeepSleep returning at all
  // shows that it does not poll the line.
  bring_up(epdsim::PanelState::stuck_busy);
  const uint64_t before = epdsim::now_ns();
  EPD_DeepSleep();
  EXPECT_EQ(sent(), "10 01 100ms");
  EXPECT_GE(epdsim::now_ns() - before, 100'000'000u);
}

TEST_F(PanelLink, BusyWaitReturnsAfterOneReadWhenReady) {
  Epaper_READBUSY();
  // The this-> is needed: the new variable's name is already in scope in its own initializer, so a
  // plain items() would refer to the variable and not to the fixture's method.
  const auto items = this->items();
  // This has to be an ASSERT, because the lines below index the first item.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, epdsim::Item::Kind::busy);
  EXPECT_EQ(items[0].reads, 1u);
}

// A refresh does not keep a core busy: after a brief spin the wait sleeps 1 ms between reads.
TEST_F(PanelLink, BusyWaitPollsWithShortSleepsAfterABriefSpin) {
  ready(EPD_HW_Init);
  EPD_WhiteScreen_White();  // a full refresh: 3 s busy
  uint64_t reads = 0, sleeps = 0;
  // True while the latest read of the busy line gave high. Sleeps that follow a low read belong to
  // something else and are not counted.
  bool in_wait = false;
  for (const auto &call : epdsim::recording_since(mark_)) {
    if (call.op == Op::line_read) {
      // One recorded call can stand for several reads, so its repeat count is added rather than 1.
      reads += call.repeat;
      in_wait = call.result != 0;
    }
    if (call.op == Op::sleep && in_wait) {
      ++sleeps;
      EXPECT_EQ(to_text(call), "lguSleep(0.001)");
    }
  }
  // 3 s at 1 ms a sleep gives 3000; the margin of 10 leaves room for the spin and for the edges of
  // the wait.
  EXPECT_NEAR(static_cast<double>(sleeps), 3000.0, 10.0) << "the 3 s of the refresh, slept";
  // With 3000 sleeps, up to 3099 reads pass. A wait that spun all the way would make far more
  // reads than sleeps.
  EXPECT_LT(reads, sleeps + 100) << "one read a sleep, and those of a 100 us spin";
  EXPECT_EQ(sent(), "24 FF*4000 | 22 F7 | 20 | BUSY") << "still one busy wait";
}

// A run that cannot go on stops with one line on standard output and a non-zero status. The
// death tests send standard output to standard error, where they read the line.
#define EXPECT_STOPS(statement, status, line) \
  EXPECT_EXIT(                                \
      {                                       \
        dup2(2, 1);                           \
        statement;                            \
      },                                      \
      testing::ExitedWithCode(status), "^" line "\n$")

TEST_F(PanelLink, BusyThatNeverFallsStopsAfterTheLimit) {
  // A panel that is stuck and one that is absent must give the same message. Each stop happens in
  // a death test's child process, so the loop goes on to the second state.
  for (auto panel : {epdsim::PanelState::stuck_busy, epdsim::PanelState::absent}) {
    SCOPED_TRACE(static_cast<int>(panel));
    bring_up(panel);
    EXPECT_STOPS(Epaper_READBUSY(), EPD_EXIT_PANEL,
                 "panel not ready: busy line \\(GPIO 24\\) still high after 10 s; is the panel "
                 "connected and powered\\?");
  }
}

TEST_F(PanelLink, BusyLimitIsTenSecondsOfTheBoardsClock) {
  bring_up(epdsim::PanelState::stuck_busy);
  const uint64_t start = epdsim::now_ns();
  // In the child: the wait must end at 10 s of virtual time, within a poll period.
  EXPECT_EXIT(
      {
        atexit([] {
          // Runs when the wait calls exit in the child. A wait of 10.001 s leaves the status as it
          // was; one of 10.003 s turns it into 99, which fails the ExitedWithCode check. It uses
          // _exit because calling exit again from an exit handler is undefined.
          const uint64_t waited = epdsim::now_ns() - start_ns();
          if (waited < 10'000'000'000u || waited > 10'002'000'000u) _exit(99);
        });
        start_ns() = epdsim::now_ns();
        Epaper_READBUSY();
      },
      testing::ExitedWithCode(EPD_EXIT_PANEL), "");
  EXPECT_EQ(epdsim::now_ns(), start) << "the parent's clock did not move";
}

TEST_F(PanelLink, UnreadableBusyStopsAtOnce) {
  bring_up(epdsim::PanelState::busy_unreadable);
  // Here the read itself fails instead of giving high, and the expected line names the read error,
  // not the 10 s limit.
  EXPECT_STOPS(Epaper_READBUSY(), EPD_EXIT_PANEL,
               "cannot read the panel's busy line \\(GPIO 24\\): bad GPIO read; check the wiring "
               "of BUSY");
}

TEST_F(PanelLink, RefreshThatNeverStartsStopsWithTheWiringToCheck) {
  // With no link the busy line stays low, which a plain busy wait takes as ready. The refresh
  // therefore has to be seen to start, or a dead link would pass for a finished refresh.
  bring_up(epdsim::PanelState::no_link);
  EXPECT_STOPS(EPD_HW_Init_Fast(), EPD_EXIT_PANEL,
               "the panel did not start the refresh: busy line \\(GPIO 24\\) stayed low; check "
               "the wiring of DIN, CLK, CS and DC");
  bring_up(epdsim::PanelState::no_link);
  // The end of the message is left open here, as the case above already matches it in full.
  EXPECT_STOPS(EPD_Update(), EPD_EXIT_PANEL, "the panel did not start the refresh: .*");
}

TEST_F(PanelLink, FailedSpiWriteStops) {
  epdsim::Config config;
  config.spi_write_fails_from = 1;
  bring_up(config);
  EXPECT_STOPS(Epaper_Write_Command(0x12), EPD_EXIT_PANEL,
               "SPI write to the panel failed: spi xfer/read/write failed; check that SPI is still "
               "enabled");
}

TEST_F(PanelLink, BringUpStopsOnEachBoardFault) {
  // Each config differs from the defaults in one field, so each case meets a single fault.
  epdsim::Config chip, denied, line, pull_up, spi, spi_denied, probe;
  chip.chip_fails = true;
  denied.chip_denied = true;
  line.line_held_elsewhere = PIN_BUSY;
  pull_up.pull_up_refused = true;
  spi.spi_fails = true;
  spi_denied.spi_denied = true;
  probe.probe_fails = true;
  // The lines are regular expressions, hence the escaped parentheses. Those starting with "open pi
  // gpiochip" are for faults met after the chip was opened; the chip and probe failures come
  // before that.
  const struct {
    epdsim::Config config;
    const char *line;
  } cases[] = {
      {chip, "no GPIO chip to open: .*"},
      {denied, "permission denied opening /dev/gpiochip0: add your user to the gpio group .*"},
      {line,
       "open pi gpiochip\ncannot claim GPIO 24 \\(panel busy\\): GPIO busy; is another "
       "program using the line\\?"},
      {pull_up,  // lgpio prints its own line on stderr first (stdout is buffered)
       "[-0-9]+ [:0-9]+ xGpioHandleRequest: Invalid argument\nopen pi gpiochip\ncannot claim GPIO "
       "24 \\(panel busy\\): the kernel refused "
       "the pull-up flag; .*"},
      {spi, "open pi gpiochip\n/dev/spidev0.0 does not exist: enable SPI .*"},
      {spi_denied,
       "open pi gpiochip\npermission denied opening /dev/spidev0.0: add your user to "
       "the spi group .*"},
      {probe, "The Raspberry PI model is not determine!"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    epdsim::reset(c.config);
    // EXPECT_STOPS is not used because it joins string literals, and this pattern is put together
    // at run time.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          EPD_GPIO_Init();
        },
        testing::ExitedWithCode(EPD_EXIT_BOARD), std::string("^") + c.line + "\n$");
  }
}

}  // namespace
