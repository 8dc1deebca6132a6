// Board I/O over the simulated board: chip choice, line claims, reads and writes, SPI, sleeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "epdsim/board.h"
#include "lgpio.h"
#include "zv_lgpio.h"

using epdsim::Call;
using epdsim::Config;
using epdsim::Op;

namespace {

std::vector<Call> calls_of(Op op, size_t mark = 0) {
  std::vector<Call> out;
  for (const Call &c : epdsim::recording_since(mark))
    if (c.op == op) out.push_back(c);
  return out;
}

struct ExportCase {
  const char *label;
  Config config;
  const char *message;
  int result;
  int chip;              // device given to lgGpiochipOpen, -1 when none is opened
  bool handle_negative;  // Gpio_handle holds lgpio's error
};

Config pi5(bool chip_fails = false) {
  Config c;
  c.board = epdsim::Board::Pi5;
  c.chip_fails = chip_fails;
  return c;
}
Config pi4(bool chip_fails = false) {
  Config c;
  c.chip_fails = chip_fails;
  return c;
}
Config no_probe() {
  Config c;
  c.probe_fails = true;
  return c;
}

TEST(LgpioExport, EachOutcomePrintsOneLineAndOpensTheMatchingChip) {
  const ExportCase cases[] = {
      {"other model, chip 0 opens", pi4(), "open pi gpiochip\n", 0, 0, false},
      {"other model, chip 0 fails", pi4(true), "gpiochip0 open failed\n", -1, 0, true},
      {"Pi 5, chip 4 opens", pi5(), "open pi 5 gpiochip\n", 0, 4, false},
      {"Pi 5, chip 4 fails", pi5(true), "gpiochip4 open failed\n", -1, 4, true},
      {"probe cannot start", no_probe(), "The Raspberry PI model is not determine!\n", -1, -1, false},
  };
  for (const ExportCase &c : cases) {
    SCOPED_TRACE(c.label);
    epdsim::reset(c.config);
    Gpio_handle = 1234;
    testing::internal::CaptureStdout();
    const int result = Lgpio_export();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(result, c.result);
    const auto opens = calls_of(Op::ChipOpen);
    if (c.chip < 0) {
      EXPECT_TRUE(opens.empty());
      EXPECT_EQ(Gpio_handle, 1234) << "left as it was";
    } else {
      ASSERT_EQ(opens.size(), 1u);
      EXPECT_EQ(opens[0].arg[0], c.chip);
      EXPECT_EQ(Gpio_handle, opens[0].result);
      EXPECT_EQ(Gpio_handle < 0, c.handle_negative);
    }
    EXPECT_EQ(calls_of(Op::Probe).size(), 1u) << "the probe runs once";
  }
}

TEST(LgpioExport, OnlyACaseExactPi5LineMeansAPi5) {
  const struct {
    const char *cpuinfo;
    const char *message;
  } cases[] = {
      {"Model\t\t: Raspberry Pi 5 Model B Rev 1.0\n", "open pi 5 gpiochip\n"},
      {"Model\t\t: Raspberry Pi 4 Model B Rev 1.4\n", "open pi gpiochip\n"},
      {"Model\t\t: raspberry pi 5\n", "open pi gpiochip\n"},
      {"Revision\t: d04170\nModel\t\t: Compute Module Pi 5 Lite\n", "open pi 5 gpiochip\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cpuinfo);
    Config config;
    config.cpuinfo = c.cpuinfo;
    if (std::string(c.message).find("5") != std::string::npos) config.board = epdsim::Board::Pi5;
    epdsim::reset(config);
    testing::internal::CaptureStdout();
    Lgpio_export();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
  }
}

TEST(LgpioExport, DecisionFromTheProbesFirstRead) {
  EXPECT_FALSE(Lgpio_is_pi5(nullptr)) << "nothing printed";
  EXPECT_FALSE(Lgpio_is_pi5(""));
  EXPECT_TRUE(Lgpio_is_pi5("Mod"));
  EXPECT_TRUE(Lgpio_is_pi5("\n"));
}

class Board : public testing::Test {
 protected:
  void SetUp() override {
    epdsim::reset();
    Gpio_handle = lgGpiochipOpen(0);
    ASSERT_GE(Gpio_handle, 0);
  }
};

TEST_F(Board, PinModeClaimsOutputLowInputWithPullUpAndNothingElse) {
  const size_t mark = epdsim::recording().size();
  EXPECT_EQ(Lgpio_set_pinmode(17, 1), 0);
  EXPECT_EQ(Lgpio_set_pinmode(24, 0), 0);
  EXPECT_EQ(Lgpio_set_pinmode(5, 2), 0);
  const auto calls = epdsim::recording_since(mark);
  ASSERT_EQ(calls.size(), 2u) << "mode 2 claims nothing";
  EXPECT_EQ(calls[0].op, Op::ClaimOutput);
  EXPECT_EQ(calls[0].handle, Gpio_handle);
  EXPECT_EQ(calls[0].arg[0], 0) << "flags";
  EXPECT_EQ(calls[0].arg[1], 17);
  EXPECT_EQ(calls[0].arg[2], 0) << "initial level";
  EXPECT_EQ(calls[1].op, Op::ClaimInput);
  EXPECT_EQ(calls[1].arg[0], 32) << "pull-up";
  EXPECT_EQ(calls[1].arg[1], 24);
}

TEST_F(Board, OutputIsLowFromItsClaimBeforeAnyWrite) {
  Lgpio_set_pinmode(17, 1);
  EXPECT_EQ(epdsim::line_level(17), 0);
  EXPECT_TRUE(calls_of(Op::LineWrite).empty());
  Lgpio_write_pin(17, 1);
  EXPECT_EQ(epdsim::line_level(17), 1);
}

TEST_F(Board, FailedClaimGivesLgpiosError) {
  Config config;
  config.line_held_elsewhere = 25;
  epdsim::reset(config);
  Gpio_handle = lgGpiochipOpen(0);
  EXPECT_EQ(Lgpio_set_pinmode(25, 1), epdsim::kGpioBusy);
  EXPECT_STREQ(Lgpio_error_text(epdsim::kGpioBusy), "GPIO busy");
  EXPECT_EQ(Lgpio_set_pinmode(17, 1), 0);
}

TEST_F(Board, ReadGivesTheLevelOrAValueThatIsNeither) {
  Lgpio_set_pinmode(24, 0);
  EXPECT_EQ(Lgpio_read_pin(24), 0) << "the panel holds busy low when ready";
  Lgpio_set_pinmode(17, 1);
  Lgpio_write_pin(17, 1);
  EXPECT_EQ(Lgpio_read_pin(17), 1);

  Config config;
  config.panel = epdsim::PanelState::BusyUnreadable;
  epdsim::reset(config);
  Gpio_handle = lgGpiochipOpen(0);
  Lgpio_set_pinmode(24, 0);
  Lgpio_read_error = 0;
  EXPECT_EQ(Lgpio_read_pin(24), LGPIO_READ_ERROR);
  EXPECT_EQ(Lgpio_read_error, epdsim::kBadRead);

  epdsim::reset();
  Gpio_handle = lgGpiochipOpen(0);
  Config absent;
  absent.panel = epdsim::PanelState::Absent;
  epdsim::reset(absent);
  Gpio_handle = lgGpiochipOpen(0);
  ASSERT_EQ(lgGpioClaimInput(Gpio_handle, LG_SET_PULL_UP, 24), 0);
  ASSERT_EQ(lgGpioFree(Gpio_handle, 24), 0);
  EXPECT_EQ(Lgpio_read_pin(24), 0) << "an unclaimed line is claimed as an input, without the pull-up";
}

TEST_F(Board, AbsentPanelLeavesBusyToItsPullUp) {
  Config config;
  config.panel = epdsim::PanelState::Absent;
  epdsim::reset(config);
  Gpio_handle = lgGpiochipOpen(0);
  Lgpio_set_pinmode(24, 0);
  EXPECT_EQ(Lgpio_read_pin(24), 1);
}

TEST_F(Board, SpiOpensInModeZeroAndSendsOneByteTransfers) {
  LG_SPI_Init(0, 0, 8000000);
  ASSERT_GE(SPI_handle, 0);
  const auto open = calls_of(Op::SpiOpen);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].arg[0], 0);
  EXPECT_EQ(open[0].arg[1], 0);
  EXPECT_EQ(open[0].arg[2], 8000000);
  EXPECT_EQ(open[0].arg[3], 0) << "mode 0";

  const size_t mark = epdsim::recording().size();
  int wide = 0x1A5;  // as a caller with a wider value would pass it
  LG_SPI_writebyte(wide);
  LG_SPI_writebyte(0x00);
  const auto writes = calls_of(Op::SpiWrite, mark);
  ASSERT_EQ(writes.size(), 2u) << "one transfer per byte";
  EXPECT_EQ(writes[0].bytes, std::vector<uint8_t>{0xA5});
  EXPECT_EQ(writes[0].result, 1) << "count written";
  EXPECT_EQ(writes[1].bytes, std::vector<uint8_t>{0x00});
}

TEST_F(Board, SpiWriteBytesIsOneTransferAndReadGivesZeroOnFailure) {
  LG_SPI_Init(0, 0, 8000000);
  const uint8_t bytes[] = {1, 2, 3};
  const size_t mark = epdsim::recording().size();
  LG_SPI_write_bytes(bytes, 3);
  const auto writes = calls_of(Op::SpiWrite, mark);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].bytes, (std::vector<uint8_t>{1, 2, 3}));

  SPI_handle = -28;  // a failed open
  EXPECT_EQ(LG_SPI_readbyte(), 0);
  EXPECT_EQ(calls_of(Op::SpiRead).back().result, epdsim::kBadHandle);
}

TEST_F(Board, FailedSpiOpenLeavesTheErrorAndLaterWritesFailQuietly) {
  Config config;
  config.spi_fails = true;
  epdsim::reset(config);
  LG_SPI_Init(0, 0, 8000000);
  EXPECT_EQ(SPI_handle, epdsim::kSpiOpenFailed);
  LG_SPI_writebyte(0x12);
  EXPECT_EQ(calls_of(Op::SpiWrite).back().result, epdsim::kBadHandle);
}

TEST_F(Board, DelaySleepsOnceThroughLgpioInSeconds) {
  const struct {
    uint32_t ms;
    double seconds;
  } cases[] = {{0, 0.0}, {10, 0.01}, {100, 0.1}, {250, 0.25}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ms);
    const size_t mark = epdsim::recording().size();
    const uint64_t before = epdsim::now_ns();
    delay(c.ms);
    const auto calls = epdsim::recording_since(mark);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, Op::Sleep);
    EXPECT_DOUBLE_EQ(calls[0].num[0], c.seconds);
    EXPECT_EQ(epdsim::now_ns() - before, uint64_t{c.ms} * 1'000'000u);
  }
}

TEST(MonotonicClock, NeverGoesBackwards) {
  const uint64_t a = LG_monotonic_ms();
  const uint64_t b = LG_monotonic_ms();
  EXPECT_LE(a, b);
  EXPECT_GT(a, 0u);
}

}  // namespace
