// The panel link: framing, busy wait, full refresh, deep sleep and bring-up failures.
#include <gtest/gtest.h>

#include <chrono>

#include "2inch13_epd.h"
#include "panel_fixture.h"
#include "zv_lgpio.h"

using epdsim::Op;

namespace {

TEST_F(PanelLink, CommandAndDataAreALineWriteThenOneByteTransfer) {
  Epaper_Write_Command(0x12);
  Epaper_Write_Data(0x12);
  const auto calls = epdsim::recording_since(mark_);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].op, Op::LineWrite);
  EXPECT_EQ(calls[0].arg[0], PIN_DC);
  EXPECT_EQ(calls[0].arg[1], 0);
  EXPECT_EQ(calls[1].op, Op::SpiWrite);
  EXPECT_EQ(calls[1].bytes, std::vector<uint8_t>{0x12});
  EXPECT_EQ(calls[2].op, Op::LineWrite);
  EXPECT_EQ(calls[2].arg[1], 1);
  EXPECT_EQ(calls[3].bytes, std::vector<uint8_t>{0x12});
  // The data/command line is written before every byte, even at the level it already has.
  Epaper_Write_Data(0x00);
  EXPECT_EQ(sent(), "12 12 00");
}

TEST_F(PanelLink, BringUpClaimsTheThreeLinesAndOpensSpi) {
  epdsim::reset();
  testing::internal::CaptureStdout();
  EPD_GPIO_Init();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "open pi gpiochip\n");
  std::string order;
  for (const auto &c : epdsim::recording()) {
    if (c.op == Op::ClaimOutput) order += "out" + std::to_string(c.arg[1]) + "=" + std::to_string(c.arg[2]) + " ";
    if (c.op == Op::ClaimInput) order += "in" + std::to_string(c.arg[1]) + "/" + std::to_string(c.arg[0]) + " ";
    if (c.op == Op::SpiOpen)
      order += "spi" + std::to_string(c.arg[0]) + "." + std::to_string(c.arg[1]) + "@" + std::to_string(c.arg[2]);
  }
  EXPECT_EQ(order, "out17=0 out25=0 in24/32 spi0.0@8000000");
  EXPECT_EQ(epdsim::line_level(PIN_RST), 0) << "panel held in reset until the first init";
}

TEST_F(PanelLink, FullInitSendsItsBytesWithThreeBusyWaits) {
  EPD_HW_Init();
  EXPECT_EQ(sent(),
            "RST0 10ms RST1 10ms BUSY | 12 | BUSY | 01 10ms F9 10ms 00 10ms 00 | 11 02 | 44 0F 00 | "
            "45 00 00 F9 00 | 4E 0F | 4F 00 00 | 3C 05 | 21 00 80 | 18 80 | BUSY");
}

TEST_F(PanelLink, WhiteScreenFillsTheRamAndWaitsForTheFullUpdate) {
  ready(EPD_HW_Init);
  EPD_WhiteScreen_White();
  EXPECT_EQ(sent(), "24 FF*4000 | 22 F7 | 20 | BUSY");
}

TEST_F(PanelLink, DeepSleepWaitsAFixedTimeEvenWhenBusyIsHigh) {
  epdsim::Config config;
  config.panel = epdsim::PanelState::StuckBusy;
  bring_up(config);
  const uint64_t before = epdsim::now_ns();
  EPD_DeepSleep();
  EXPECT_EQ(sent(), "10 01 100ms");
  EXPECT_GE(epdsim::now_ns() - before, 100'000'000u);
}

TEST_F(PanelLink, BusyWaitReturnsAfterOneReadWhenReady) {
  Epaper_READBUSY();
  const auto items = this->items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, epdsim::Item::Kind::Busy);
  EXPECT_EQ(items[0].reads, 1u);
}

// A run that cannot go on stops with one line and a non-zero status; the busy limit is short
// here so that the stuck cases take milliseconds.
class LinkFailure : public PanelLink {
 protected:
  void SetUp() override { EPD_busy_timeout_ms = 50; }
  void TearDown() override { EPD_busy_timeout_ms = 10000; }
};

TEST_F(LinkFailure, BusyThatNeverFallsStopsAfterTheLimit) {
  for (auto panel : {epdsim::PanelState::StuckBusy, epdsim::PanelState::Absent}) {
    SCOPED_TRACE(static_cast<int>(panel));
    epdsim::Config config;
    config.panel = panel;
    bring_up(config);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(Epaper_READBUSY(), testing::ExitedWithCode(EPD_EXIT_PANEL), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
}

TEST_F(LinkFailure, UnreadableBusyStopsAtOnce) {
  epdsim::Config config;
  config.panel = epdsim::PanelState::BusyUnreadable;
  bring_up(config);
  EXPECT_EXIT(Epaper_READBUSY(), testing::ExitedWithCode(EPD_EXIT_PANEL), "");
}

TEST_F(LinkFailure, BringUpStopsOnEachBoardFault) {
  epdsim::Config chip, line, spi, probe;
  chip.chip_fails = true;
  line.line_held_elsewhere = PIN_BUSY;
  spi.spi_fails = true;
  probe.probe_fails = true;
  for (const auto &config : {chip, line, spi, probe}) {
    epdsim::reset(config);
    EXPECT_EXIT(EPD_GPIO_Init(), testing::ExitedWithCode(EPD_EXIT_BOARD), "");
  }
}

}  // namespace
