// Board I/O over the simulated board: chip choice, line claims, reads and writes, SPI, sleeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "board_core.h"
#include "call_text.h"
#include "epdsim/board.h"
#include "lgpio.h"
#include "zv_lgpio.h"

using epdsim::Call;
using epdsim::Config;
using epdsim::Op;
using ::testing::ElementsAre;

namespace {

std::vector<Call> calls_of(Op op, size_t mark = 0) {
  std::vector<Call> out;
  for (const Call &c : epdsim::recording_since(mark))
    if (c.op == op) out.push_back(c);
  return out;
}

// The header's chip is found by its label on every board and kernel era; the line printed
// follows the chip found.
struct ExportCase {
  const char *label;
  epdsim::Board board;
  const char *fault;  // applied to the config below
  const char *message;
  int result;
  int chip;  // N of the /dev/gpiochipN kept open, -1 when none
};

Config config_of(const ExportCase &c) {
  Config config;
  config.board = c.board;
  const std::string fault = c.fault;
  config.chip_fails = fault == "no-gpiochip";
  config.chip_denied = fault == "gpiochip-denied";
  config.probe_fails = fault == "no-probe";
  return config;
}

constexpr const char *kNoChips =
    "no GPIO chip to open: /dev/gpiochip0-15 do not exist (looked for pinctrl-bcm2711, "
    "pinctrl-bcm2835 or pinctrl-rp1); is this a Raspberry Pi?\n";
constexpr const char *kDenied =
    "permission denied opening /dev/gpiochip0: add your user to the gpio group (sudo usermod -aG "
    "gpio $USER) and log in again\n";

TEST(LgpioExport, FindsTheHeadersChipByItsLabelOnEveryBoard) {
  using epdsim::Board;
  const ExportCase cases[] = {
      {"Pi 4", Board::pi4, "", "open pi gpiochip\n", 0, 0},
      {"Pi 3", Board::pi3, "", "open pi gpiochip\n", 0, 0},
      {"Pi Zero", Board::zero, "", "open pi gpiochip\n", 0, 0},
      {"Pi 5 before 6.6.45", Board::pi5_early, "", "open pi 5 gpiochip\n", 0, 4},
      {"Pi 5 with the gpiochip4 symlink", Board::pi5, "", "open pi 5 gpiochip\n", 0, 0},
      {"Pi 5 on Ubuntu", Board::pi5_ubuntu, "", "open pi 5 gpiochip\n", 0, 0},
      {"Pi 5, numbering moved", Board::pi5_moved, "", "open pi 5 gpiochip\n", 0, 10},
      {"Compute Module 5 (the probe says no)", Board::cm5, "", "open pi 5 gpiochip\n", 0, 0},
      {"no chip at all", Board::pi4, "no-gpiochip", kNoChips, -1, -1},
      {"no chip at all, Pi 5", Board::pi5, "no-gpiochip",
       "no GPIO chip to open: /dev/gpiochip0-15 do not exist (looked for pinctrl-rp1, "
       "pinctrl-bcm2711 or pinctrl-bcm2835); is this a Raspberry Pi?\n",
       -1, -1},
      {"permission denied", Board::pi4, "gpiochip-denied", kDenied, -1, -1},
      {"probe cannot start", Board::pi4, "no-probe", "The Raspberry PI model is not determine!\n",
       -1, -1},
  };
  for (const ExportCase &c : cases) {
    SCOPED_TRACE(c.label);
    epdsim::reset(config_of(c));
    Gpio_handle = 1234;
    testing::internal::CaptureStdout();
    const int result = Lgpio_export();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(result, c.result);
    // Every chip opened on the way is closed again but the one kept.
    int kept = -1, open = 0;
    for (const Call &call : epdsim::recording()) {
      if (call.op == Op::chip_open && call.result >= 0) {
        ++open;
        if (call.result == Gpio_handle) kept = call.arg[0];
      }
      if (call.op == Op::chip_close) --open;
    }
    EXPECT_EQ(kept, c.chip);
    EXPECT_EQ(open, c.chip < 0 ? 0 : 1);
    if (c.chip >= 0) {
      EXPECT_EQ(c.chip, epdsim::header_chip(c.board)) << "the chip the panel is wired to";
      EXPECT_GE(Gpio_handle, 0);
    } else if (std::string(c.fault) != "no-probe") {
      EXPECT_LT(Gpio_handle, 0);
    }
    EXPECT_EQ(calls_of(Op::probe).size(), 1u) << "the probe runs once";
  }
}

// The search for the header's chip opens as few chips as it can: each chip opened with another
// label is closed again, and the real lgpio's lgGpiochipClose sleeps 100 ms. The search's
// order is the same whichever label the probe puts first. (Before, trying 0 to 15 in turn: 4
// closes on an early Pi 5 and on a Pi 5 with the chips moved, 1 on a Pi 3.)
TEST(HeaderChipSearch, OpensAtMostOneChipTooManyOnEveryBoard) {
  using epdsim::Board;
  const struct {
    Board board;
    int tried;   // lgGpiochipOpen calls
    int closed;  // chips opened and closed again, 100 ms each in the real lgpio
    int kept;    // N of /dev/gpiochipN found, -1 none
  } cases[] = {
      {Board::pi3, 1, 0, 0},        {Board::zero, 1, 0, 0},
      {Board::pi4, 1, 0, 0},        {Board::pi5_early, 2, 1, 4},
      {Board::pi5, 1, 0, 0},        {Board::pi5_ubuntu, 1, 0, 0},
      {Board::pi5_moved, 3, 1, 10}, {Board::cm5, 1, 0, 0},
      {Board::other, 16, 1, -1},  // no header chip: every number is tried
  };
  const uint64_t close_ns = 100'000'000;  // lgGpiochipClose's sleep
  using epd213::detail::Prefer;
  for (const auto &c : cases)
    for (const Prefer prefer : {Prefer::pi5, Prefer::other, Prefer::any}) {
      SCOPED_TRACE(epdsim::board_name(c.board) + std::string(" prefer ") +
                   std::to_string(static_cast<int>(prefer)));
      Config config;
      config.board = c.board;
      epdsim::reset(config);
      const epd213::Result<epd213::detail::HeaderChip> chip =
          epd213::detail::open_header_chip(prefer);
      EXPECT_EQ(calls_of(Op::chip_open).size(), static_cast<size_t>(c.tried));
      EXPECT_EQ(calls_of(Op::chip_close).size(), static_cast<size_t>(c.closed));
      EXPECT_GE(epdsim::now_ns(), c.closed * close_ns);
      EXPECT_LT(epdsim::now_ns(), c.closed * close_ns + 1'000'000) << "the search's virtual time";
      EXPECT_EQ(chip.ok() ? chip->number : -1, c.kept);
      if (chip.ok()) {
        EXPECT_EQ(c.kept, epdsim::header_chip(c.board));
      }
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
    if (std::string(c.message).find('5') != std::string::npos) config.board = epdsim::Board::pi5;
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
    ASSERT_EQ(Gpio_handle, 0) << "the board's first handle";
  }
};

TEST_F(Board, PinModeClaimsOutputLowInputWithPullUpAndNothingElse) {
  const size_t mark = epdsim::recording().size();
  EXPECT_EQ(Lgpio_set_pinmode(17, 1), 0);
  EXPECT_EQ(Lgpio_set_pinmode(24, 0), 0);
  EXPECT_EQ(Lgpio_set_pinmode(5, 2), 0);
  // Handle, flags (32: pull-up), line, and for an output its initial level; mode 2 claims nothing.
  EXPECT_THAT(calls_since(mark),
              ElementsAre("lgGpioClaimOutput(0, 0, 17, 0) = 0", "lgGpioClaimInput(0, 32, 24) = 0"));
}

TEST_F(Board, OutputIsLowFromItsClaimBeforeAnyWrite) {
  Lgpio_set_pinmode(17, 1);
  EXPECT_EQ(epdsim::line_level(17), 0);
  EXPECT_TRUE(calls_of(Op::line_write).empty());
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
  config.panel = epdsim::PanelState::busy_unreadable;
  epdsim::reset(config);
  Gpio_handle = lgGpiochipOpen(0);
  Lgpio_set_pinmode(24, 0);
  Lgpio_read_error = 0;
  EXPECT_EQ(Lgpio_read_pin(24), LGPIO_READ_ERROR);
  EXPECT_EQ(Lgpio_read_error, epdsim::kBadRead);

  epdsim::reset();
  Gpio_handle = lgGpiochipOpen(0);
  Config absent;
  absent.panel = epdsim::PanelState::absent;
  epdsim::reset(absent);
  Gpio_handle = lgGpiochipOpen(0);
  ASSERT_EQ(lgGpioClaimInput(Gpio_handle, LG_SET_PULL_UP, 24), 0);
  ASSERT_EQ(lgGpioFree(Gpio_handle, 24), 0);
  EXPECT_EQ(Lgpio_read_pin(24), 0)
      << "an unclaimed line is claimed as an input, without the pull-up";
}

TEST_F(Board, AbsentPanelLeavesBusyToItsPullUp) {
  Config config;
  config.panel = epdsim::PanelState::absent;
  epdsim::reset(config);
  Gpio_handle = lgGpiochipOpen(0);
  Lgpio_set_pinmode(24, 0);
  EXPECT_EQ(Lgpio_read_pin(24), 1);
}

TEST_F(Board, SpiOpensInModeZeroAndSendsOneByteTransfers) {
  LG_SPI_Init(0, 0, 8000000);
  ASSERT_GE(SPI_handle, 0);
  // Device 0, channel 0, 8 MHz, flags 0: mode 0.
  EXPECT_THAT(call_texts(calls_of(Op::spi_open)), ElementsAre("lgSpiOpen(0, 0, 8000000, 0) = 1"));

  const size_t mark = epdsim::recording().size();
  int wide = 0x1A5;  // as a caller with a wider value would pass it
  LG_SPI_writebyte(wide);
  LG_SPI_writebyte(0x00);
  // One transfer per byte, each giving the count written.
  EXPECT_THAT(calls_since(mark), ElementsAre("lgSpiWrite(1, [A5]) = 1", "lgSpiWrite(1, [00]) = 1"));
}

// Device and channel reach lgSpiOpen in that order: a Pi has /dev/spidev0.0 and 0.1, no 1.0.
TEST_F(Board, SpiOpensTheDeviceAndChannelAsked) {
  // Each open keeps its handle: the second takes the next one; 1.0 gives "can not open SPI device".
  const struct {
    int device, channel;
    const char *open;
    int handle;
  } cases[] = {{0, 0, "lgSpiOpen(0, 0, 8000000, 0) = 1", 1},
               {0, 1, "lgSpiOpen(0, 1, 8000000, 0) = 2", 2},
               {1, 0, "lgSpiOpen(1, 0, 8000000, 0) = -28", epdsim::kSpiOpenFailed}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.device << "." << c.channel);
    const size_t mark = epdsim::recording().size();
    LG_SPI_Init(c.device, c.channel, 8000000);
    EXPECT_THAT(call_texts(calls_of(Op::spi_open, mark)), ElementsAre(c.open));
    EXPECT_EQ(SPI_handle, c.handle);
  }
}

TEST_F(Board, SpiWriteBytesIsOneTransferAndReadGivesZeroOnFailure) {
  LG_SPI_Init(0, 0, 8000000);
  const uint8_t bytes[] = {1, 2, 3};
  const size_t mark = epdsim::recording().size();
  LG_SPI_write_bytes(bytes, 3);
  EXPECT_THAT(calls_since(mark), ElementsAre("lgSpiWrite(1, [01 02 03]) = 3"));

  SPI_handle = epdsim::kSpiOpenFailed;  // a failed open
  const size_t read_mark = epdsim::recording().size();
  EXPECT_EQ(LG_SPI_readbyte(), 0);
  EXPECT_THAT(calls_since(read_mark), ElementsAre("lgSpiRead(-28, 1) = -5"));
}

TEST_F(Board, FailedSpiOpenLeavesTheErrorAndLaterWritesFailQuietly) {
  Config config;
  config.spi_fails = true;
  epdsim::reset(config);
  LG_SPI_Init(0, 0, 8000000);
  EXPECT_EQ(SPI_handle, epdsim::kSpiOpenFailed);
  const size_t mark = epdsim::recording().size();
  LG_SPI_writebyte(0x12);
  EXPECT_THAT(calls_since(mark), ElementsAre("lgSpiWrite(-28, <1 bytes, not kept>) = -5"));
}

TEST_F(Board, DelaySleepsOnceThroughLgpioInSeconds) {
  // The seconds are shown exactly: the shortest text that reads back as the value passed.
  const struct {
    uint32_t ms;
    const char *sleep;
  } cases[] = {
      {0, "lguSleep(0)"}, {10, "lguSleep(0.01)"}, {100, "lguSleep(0.1)"}, {250, "lguSleep(0.25)"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ms);
    const size_t mark = epdsim::recording().size();
    const uint64_t before = epdsim::now_ns();
    delay(c.ms);
    EXPECT_THAT(calls_since(mark), ElementsAre(c.sleep));
    EXPECT_EQ(epdsim::now_ns() - before, uint64_t{c.ms} * 1'000'000u);
  }
}

// Every kind of chip, line and SPI call reads back as the C call it was, with what it returned.
TEST_F(Board, RecordedCallsReadAsTheCallsMade) {
  const size_t mark = epdsim::recording().size();
  lgChipInfo_t chip_info{};
  lgGpioGetChipInfo(0, &chip_info);
  lgLineInfo_t line_info{};
  lgGpioGetLineInfo(0, 24, &line_info);
  lgGpioClaimInput(0, LG_SET_PULL_UP, 24);
  for (int i = 0; i < 3; ++i) lgGpioRead(0, 24);
  lgGpioFree(0, 24);
  lgGpioWrite(0, 17, 1);
  const int spi = lgSpiOpen(0, 1, 1000000, 0);  // 0.1: nothing on it
  const char tx[] = {0x12, 0x34};
  char rx[2];
  lgSpiXfer(spi, tx, rx, 2);
  lgSpiRead(spi, rx, 2);
  lgSpiWrite(spi, tx, 0);
  lgSpiClose(spi);
  usleep(5);
  usleep(5);
  lguSleep(1.5);
  lgGpiochipClose(0);
  EXPECT_THAT(calls_since(mark),
              ElementsAre("lgGpioGetChipInfo(0) = 0 -> \"pinctrl-bcm2711\"",
                          "lgGpioGetLineInfo(0, 24) = 0", "lgGpioClaimInput(0, 32, 24) = 0",
                          "lgGpioRead(0, 24) = 0 x 3", "lgGpioFree(0, 24) = 0",
                          "lgGpioWrite(0, 17, 1) = 0",  // a write claims the line as an output
                          "lgSpiOpen(0, 1, 1000000, 0) = 1", "lgSpiXfer(1, [12 34]) = 2",
                          "lgSpiRead(1, 2) = 2 -> [00 00]",
                          "lgSpiWrite(1, []) = -43",  // "bad SPI count"
                          "lgSpiClose(1) = 0", "usleep(5) x 2", "lguSleep(1.5)",
                          "usleep(100000)",  // lgpio's own sleep in lgGpiochipClose
                          "lgGpiochipClose(0) = 0"));
}

// The driver's clock for time limits is monotonic; on the simulated board it is the virtual
// clock, so a limit measured on the wall clock (or any other clock) fails here.
TEST(MonotonicClock, IsTheBoardsClock) {
  epdsim::reset();
  const uint64_t a = LG_monotonic_ms();
  epdsim::advance_ns(10'000'000);
  const uint64_t b = LG_monotonic_ms();
  delay(250);
  const uint64_t c = LG_monotonic_ms();
  EXPECT_EQ(b - a, 10u);
  EXPECT_EQ(c - b, 250u);
}

}  // namespace
