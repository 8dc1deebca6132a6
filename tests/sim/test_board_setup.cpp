// The simulated board's set-ups: the boards and kernel eras, the faults, the signal hook, the
// sleeps a program makes and what each call costs on the virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "epdsim/board.h"
#include "epdsim/decode.h"
#include "epdsim/panel.h"
#include "epdsim/simulated_board.h"
#include "lgpio.h"
#include "link_fixture.h"

namespace epd213::detail {
// The driver's own clock, declared here so that the last test can compare it with the simulated
// board's.
std::uint64_t monotonic_ns();
}

namespace {

using epdsim::Board;
using epdsim::Config;

// The board set-up the environment gives (a failure of the test when it gives an error).
Config from_env() {
  const epdsim::Result<Config> config = epdsim::config_from_env();
  // The message is streamed only when the check fails, so error() is not asked of a good result.
  // The default set-up returned below then lets the test run on after the failure.
  EXPECT_TRUE(config.ok()) << config.error().message();
  return config.ok() ? *config : Config{};
}

// The error the environment's set-up gives; empty when it gives none.
std::string env_error() {
  // The empty string stands for success, so a caller that searches the result for the bad entry
  // also fails when the entry was accepted.
  const epdsim::Result<Config> config = epdsim::config_from_env();
  return config.ok() ? "" : config.error().message();
}

// Everything but the board keeps its default, whatever the environment says.
Config on(Board board) {
  Config c;
  c.board = board;
  return c;
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // Replaces a value that is already set. The destructor removes the variable rather than
  // restoring that value, and it uses the name again, so the pointer must stay valid for the whole
  // scope; the callers pass literals.
  ScopedEnv(const char *name, const char *value) : name_(name) { setenv(name, value, 1); }
  ~ScopedEnv() { unsetenv(name_); }
  // A copy's destructor would remove the variable while the first object's scope still relies on
  // it.
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  const char *name_;
};

// --- Boards and eras -----------------------------------------------------------------------

// Every /dev/gpiochip0-15 that opens, as "N:label/lines", with "->gpiochipM" for a symlink.
std::string chips_that_open() {
  std::string out;
  for (int n = 0; n < 16; ++n) {
    const int h = lgGpiochipOpen(n);
    // A number without a chip is left out of the text, so the expected strings also state which
    // chips must not exist.
    if (h < 0) continue;
    lgChipInfo_t info{};
    EXPECT_EQ(lgGpioGetChipInfo(h, &info), 0);
    if (!out.empty()) out += ' ';
    out += std::to_string(n);
    // The chip reports its real name whatever number it was opened by. On a Pi 5, opening 4
    // reports gpiochip0, which gives "4->gpiochip0:pinctrl-rp1/54".
    if (std::string(info.name) != "gpiochip" + std::to_string(n))
      out += std::string("->") + info.name;
    out += std::string(":") + info.label + "/" + std::to_string(info.lines);
    EXPECT_EQ(lgGpiochipClose(h), 0);
  }
  return out;
}

// What the board-model probe prints on this board.
std::string probe_text() {
  FILE *probe = popen(epdsim::kProbeCommand, "r");
  // No case expects this text, so a probe that could not start is not mistaken for one that
  // printed nothing.
  if (!probe) return "probe failed";
  std::string text;
  char buf[128];
  while (std::fgets(buf, sizeof buf, probe)) text += buf;
  pclose(probe);
  return text;
}

// The four chips of a Pi 5 besides the header's, numbered from 0. kSoc10 holds the same labels and
// line counts numbered from 10, as on boards where the header's chip is number 0.
constexpr const char *kSoc0 =
    "0:gpio-brcmstb@107d508500/32 1:gpio-brcmstb@107d508520/4 2:gpio-brcmstb@107d517c00/17 "
    "3:gpio-brcmstb@107d517c20/6";
constexpr const char *kSoc10 =
    "10:gpio-brcmstb@107d508500/32 11:gpio-brcmstb@107d508520/4 12:gpio-brcmstb@107d517c00/17 "
    "13:gpio-brcmstb@107d517c20/6";
constexpr const char *kPi5Probe = "Model\t\t: Raspberry Pi 5 Model B Rev 1.0\n";

TEST(Boards, EachEraHasItsChipsLabelsAndProbeText) {
  const struct {
    const char *name;
    std::string chips;
    // Number of the chip that carries the header's lines; the chip list alone does not say which
    // one that is.
    int header;
    std::string probe;
  } cases[] = {
      {"pi3", "0:pinctrl-bcm2835/54 1:raspberrypi-exp-gpio/8", 0, ""},
      {"zero", "0:pinctrl-bcm2835/54", 0, ""},
      {"pi4", "0:pinctrl-bcm2711/58 1:raspberrypi-exp-gpio/8", 0, ""},
      {"pi5-2023", std::string(kSoc0) + " 4:pinctrl-rp1/54", 4, kPi5Probe},
      {"pi5", "0:pinctrl-rp1/54 4->gpiochip0:pinctrl-rp1/54 " + std::string(kSoc10), 0, kPi5Probe},
      {"pi5-ubuntu", "0:pinctrl-rp1/54 " + std::string(kSoc10), 0, kPi5Probe},
      {"pi5-moved", std::string(kSoc0) + " 10:pinctrl-rp1/54", 10, kPi5Probe},
      {"cm5", "0:pinctrl-rp1/54 4->gpiochip0:pinctrl-rp1/54 " + std::string(kSoc10), 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env("EPD213_SIM_BOARD", c.name);
    Config config = from_env();
    EXPECT_STREQ(epdsim::board_name(config.board), c.name);
    // The set-up takes effect only here, so the chips and the probe must be looked at after this
    // call.
    epdsim::reset(config);
    EXPECT_EQ(chips_that_open(), c.chips);
    EXPECT_EQ(epdsim::header_chip(config.board), c.header);
    EXPECT_EQ(probe_text(), c.probe);
  }
}

// An unknown name is kept for opening the chip to refuse (with the list of boards), so that the
// program decides what to do about it.
TEST(Boards, DefaultIsAPi4AndAnUnknownNameRefusesEveryChip) {
  Config config = from_env();
  EXPECT_EQ(config.board, Board::pi4);
  EXPECT_EQ(config.board_unknown, "");
  ScopedEnv env("EPD213_SIM_BOARD", "pi6");
  config = from_env();
  // The message must quote the name that was given and also list a board that does exist.
  EXPECT_NE(config.board_unknown.find("'pi6'"), std::string::npos) << config.board_unknown;
  EXPECT_NE(config.board_unknown.find("pi5-ubuntu"), std::string::npos) << config.board_unknown;
  epdsim::reset(config);
  EXPECT_EQ(chips_that_open(), "");
  // Opening fails with a code of the simulator's own, and lguErrorText turns that code into the
  // message kept in the configuration.
  EXPECT_EQ(lgGpiochipOpen(0), epdsim::kSimBoardUnknown);
  EXPECT_EQ(lguErrorText(epdsim::kSimBoardUnknown), config.board_unknown);
}

// EPD213_SIM_PANEL chooses the panel (fixed: the driver's announcement no longer changes it); an
// unknown id refuses every chip as an unknown board does, with the ids there are.
TEST(Boards, SimPanelChoosesThePanelAndAnUnknownIdRefusesEveryChip) {
  {
    ScopedEnv env("EPD213_SIM_PANEL", "154-ssd1681");
    const Config config = from_env();
    EXPECT_EQ(config.board_unknown, "");
    epdsim::reset(config);
    epdsim::announce_panel("213-ssd1680");
    EXPECT_STREQ(epdsim::panel().id, "154-ssd1681");
  }
  ScopedEnv env("EPD213_SIM_PANEL", "213-ssd1681");
  const Config config = from_env();
  EXPECT_EQ(config.board_unknown,
            "unknown EPD213_SIM_PANEL '213-ssd1681' (known: " + epdsim::panel_ids() + ")");
  EXPECT_NE(epdsim::panel_ids().find("213-ssd1680, 213-ssd1680-hostlut, "), std::string::npos);
  epdsim::reset(config);
  EXPECT_EQ(chips_that_open(), "");
  EXPECT_EQ(lguErrorText(epdsim::kSimBoardUnknown), config.board_unknown);
}

// EPD213_SIM_REVISION: the glass's X offset (0 or 8) and VCOM (0 .. 255), each on both sides of
// its bounds.
TEST(Boards, SimRevisionSetsTheGlassOffsetAndVcom) {
  const struct {
    const char *text;
    int x_offset, vcom;  // -2: refused
  } cases[] = {
      {"x-offset:8", 8, -1},   {"x-offset:0,vcom:0x36", 0, 0x36},
      {"vcom:255", 0, 255},    {"vcom:0", 0, 0},
      {"x-offset:4", -2, -2},  {"x-offset:16", -2, -2},
      {"vcom:256", -2, -2},    {"vcom:-1", -2, -2},
      {"vcom:", -2, -2},       {"offset:8", -2, -2},
      {"x-offset:8x", -2, -2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    ScopedEnv env("EPD213_SIM_REVISION", c.text);
    const epdsim::Result<Config> config = epdsim::config_from_env();
    if (c.x_offset == -2) {
      ASSERT_FALSE(config.ok());
      EXPECT_NE(config.error().message().find("bad EPD213_SIM_REVISION"), std::string::npos);
      continue;
    }
    ASSERT_TRUE(config.ok()) << config.error().message();
    EXPECT_EQ(config->revision.x_offset, c.x_offset);
    EXPECT_EQ(config->revision.vcom, c.vcom);
  }
}

// Only the header chip's lines reach the panel: on the chip a fixed number finds instead, a
// reset pulse leaves it untouched.
TEST(Boards, OnlyTheHeaderChipReachesThePanel) {
  // On a Pi 5 both 0 and 4 reach the panel because 4 is a link to gpiochip0. In the early
  // numbering chip 0 is a different chip, and only 4 does.
  const struct {
    Board board;
    int chip;
    bool reaches;
  } cases[] = {
      {Board::pi4, 0, true},        {Board::pi5, 0, true},        {Board::pi5, 4, true},
      {Board::pi5_early, 4, true},  {Board::pi5_early, 0, false}, {Board::pi5_moved, 10, true},
      {Board::pi5_moved, 0, false}, {Board::pi4, 1, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(epdsim::board_name(c.board)) + " gpiochip" + std::to_string(c.chip));
    epdsim::reset(on(c.board));
    const int h = lgGpiochipOpen(c.chip);
    ASSERT_GE(h, 0);
    const int rst = c.chip == 1 ? 7 : epdsim::kPinRst;  // the expander has 8 lines
    ASSERT_EQ(lgGpioClaimOutput(h, 0, rst, 1), 0);
    // The line was claimed high, so this makes a full pulse: low for 10 ms, then high again.
    lgGpioWrite(h, rst, 0);
    lguSleep(0.01);
    lgGpioWrite(h, rst, 1);
    size_t resets = 0;
    for (const epdsim::PanelEvent &e : epdsim::panel_events())
      resets += e.kind == epdsim::PanelEvent::Kind::hardware_reset;
    EXPECT_EQ(resets, c.reaches ? 1u : 0u);
  }
}

// The panel is on chip select 0: spidev0.1 opens but its bytes do not reach the panel, and
// SPI 1 (device and channel swapped) is not there.
TEST(Boards, OnlySpi00ReachesThePanel) {
  const struct {
    int device, channel;
    bool opens, reaches;
  } cases[] = {{0, 0, true, true}, {0, 1, true, false}, {1, 0, false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE("spidev" + std::to_string(c.device) + "." + std::to_string(c.channel));
    epdsim::reset();
    const int chip = lgGpiochipOpen(0);
    // D/C low marks the byte sent below as a command. Sent as data, 0x12 would not be a software
    // reset.
    ASSERT_EQ(lgGpioClaimOutput(chip, 0, epdsim::kPinDc, 0), 0);
    const int spi = lgSpiOpen(c.device, c.channel, 8'000'000, 0);
    EXPECT_EQ(spi >= 0, c.opens) << spi;
    const char sw_reset = 0x12;
    // This also runs when the device did not open: a write on the failed handle must not reach the
    // panel either.
    lgSpiWrite(spi, &sw_reset, 1);
    size_t resets = 0;
    for (const epdsim::PanelEvent &e : epdsim::panel_events())
      resets += e.kind == epdsim::PanelEvent::Kind::software_reset;
    EXPECT_EQ(resets, c.reaches ? 1u : 0u);
  }
}

// --- Faults --------------------------------------------------------------------------------

TEST(Faults, EachCauseGivesLgpiosCodeAndErrno) {
  const struct {
    const char *fault;
    // Selects the branch below that makes the call under test; text that matches no branch falls
    // through to the first SPI write.
    const char *call;
    int result;
    int error;  // errno right after the call; -1: not looked at
  } cases[] = {
      {"no-gpiochip", "chip", LG_CANNOT_OPEN_CHIP, ENOENT},
      {"gpiochip-denied", "chip", LG_CANNOT_OPEN_CHIP, EACCES},
      {"not-a-gpiochip", "chip", LG_NOT_A_GPIOCHIP, ENOTTY},
      {"no-spi", "spi", LG_SPI_OPEN_FAILED, ENOENT},
      {"spi-denied", "spi", LG_SPI_OPEN_FAILED, EACCES},
      {"spi-ioctl", "spi", LG_SPI_IOCTL_FAILED, -1},
      {"pull-up-refused", "claim busy with pull-up", LG_UNEGPECTED_ERROR, -1},
      {"line-busy:24", "claim busy with pull-up", LG_GPIO_BUSY, -1},
      {"line-busy", "claim reset", LG_GPIO_BUSY, -1},
      {"spi-write-fails", "first spi write", LG_SPI_XFER_FAILED, -1},
      {"none", "chip", 0, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fault);
    ScopedEnv env("EPD213_SIM_FAULT", c.fault);
    Config config = from_env();
    epdsim::reset(config);
    const std::string call = c.call;
    int result = 0;
    int e = 0;
    if (call == "chip") {
      // Cleared first so that a value left by an earlier call cannot pass for this one's, and
      // copied right after the call, before anything else can change it.
      errno = 0;
      result = lgGpiochipOpen(0);
      e = errno;
    } else if (call == "spi") {
      errno = 0;
      result = lgSpiOpen(0, 0, 8'000'000, 0);
      e = errno;
    } else {
      const int chip = lgGpiochipOpen(0);
      // Faults on lines and transfers must leave opening the chip alone, otherwise the call under
      // test would not be reached.
      ASSERT_EQ(chip, 0);
      if (call == "claim busy with pull-up") {
        result = lgGpioClaimInput(chip, LG_SET_PULL_UP, epdsim::kPinBusy);
      } else if (call == "claim reset") {
        result = lgGpioClaimOutput(chip, 0, epdsim::kPinRst, 1);
      } else {
        const int spi = lgSpiOpen(0, 0, 8'000'000, 0);
        ASSERT_GE(spi, 0);
        const char byte = 0x12;
        result = lgSpiWrite(spi, &byte, 1);
      }
    }
    EXPECT_EQ(result, c.result);
    // A code of -1 skips the check, for the cases where only the result counts.
    if (c.error >= 0) {
      EXPECT_EQ(e, c.error) << std::strerror(e);
    }
  }
}

TEST(Faults, SpiWritesFailFromTheNthOnAndSendNothing) {
  ScopedEnv env("EPD213_SIM_FAULT", "spi-write-fails:3");
  Config config = from_env();
  EXPECT_EQ(config.spi_write_fails_from, 3);
  epdsim::reset(config);
  const int spi = lgSpiOpen(0, 0, 8'000'000, 0);
  const char bytes[2] = {0x01, 0x02};
  std::vector<int> results;
  results.reserve(5);
  for (int i = 0; i < 5; ++i) results.push_back(lgSpiWrite(spi, bytes, 2));
  // A write that succeeds returns its byte count. With the fault set from the third write on, the
  // first two return 2 and each later one fails, not just the third.
  EXPECT_EQ(results, (std::vector<int>{2, 2, -48, -48, -48}));
  size_t sent = 0;
  for (const epdsim::Call &call : epdsim::recording())
    if (call.op == epdsim::Op::spi_write) sent += call.bytes.size();
  EXPECT_EQ(sent, 4u) << "only the two writes that succeeded carried bytes";
}

TEST(Faults, MalformedEntriesAreRefused) {
  // Writes are counted from 1, so 0 names no write. Each error must repeat the entry it refuses.
  for (const char *fault : {"spi-write-fails:0", "spi-write-fails:x", "line-busy:54", "no-wire"}) {
    SCOPED_TRACE(fault);
    ScopedEnv env("EPD213_SIM_FAULT", fault);
    const std::string error = env_error();
    EXPECT_NE(error.find(fault), std::string::npos) << error;
  }
}

// A panel that is powered but receives nothing: busy never rises after a refresh start,
// where a healthy panel is busy for the refresh.
class NoLink : public simtest::Link {};

TEST_F(NoLink, BusyStaysLowAfterARefreshStartAndNoByteArrives) {
  // The healthy panel is the control: it shows that this command sequence does raise busy, so a
  // line that stays low is due to the missing link.
  for (const bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "healthy panel" : "no-link");
    Config config;
    if (!linked) config.panel = epdsim::PanelState::no_link;
    // Replaces the board that SetUp opened, with fresh handles and an empty history for each pass.
    open(config);
    reset_pulse();
    command(0x22, {0xF7});
    command(0x20);
    // 50 ms of virtual time. Each busy() call costs read time on that clock, which is what brings
    // the loop to its end.
    const uint64_t limit = epdsim::now_ns() + 50'000'000;
    bool rose = false;
    while (epdsim::now_ns() < limit)
      if (busy() == 1) rose = true;
    EXPECT_EQ(rose, linked);
    EXPECT_EQ(epdsim::refreshes().size(), linked ? 1u : 0u);
  }
}

// --- The signal hook -----------------------------------------------------------------------

std::vector<std::pair<int, uint64_t>> g_caught;  // signal and virtual time, in order

// A handler receives nothing but the signal number, so the list it fills has to be global. The
// virtual time shows at which point of a call the signal came.
void catch_signal(int sig) { g_caught.emplace_back(sig, epdsim::now_ns()); }

class SignalHook : public testing::Test {
 protected:
  void SetUp() override {
    g_caught.clear();
    // With no flags set, the handler stays installed after the first signal, which the test with
    // two INT entries depends on.
    struct sigaction action {};
    action.sa_handler = catch_signal;
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
  }
  void TearDown() override {
    // Puts back the handling that SetUp found, so that later tests do not run with this handler.
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }
  // Takes entries of the form NAME@seconds, separated by commas. The times count from the reset,
  // which starts the virtual clock at 0. The variable is gone when this returns, since the set-up
  // has been read by then.
  static void reset_with(const char *signals) {
    ScopedEnv env("EPD213_SIM_SIGNAL", signals);
    Config config = from_env();
    epdsim::reset(config);
  }

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

constexpr uint64_t kS = 1'000'000'000;

TEST_F(SignalHook, LguSleepTakesTheSignalAtItsTimeAndSleepsOn) {
  reset_with("INT@5");
  lguSleep(10.0);
  ASSERT_EQ(g_caught.size(), 1u);
  EXPECT_EQ(g_caught[0], std::make_pair(SIGINT, 5 * kS));
  // The signal does not shorten lguSleep: it arrives at 5 s and the call still ends at 10 s.
  // usleep, in the next test, behaves differently.
  EXPECT_EQ(epdsim::now_ns(), 10 * kS);
  lguSleep(10.0);
  EXPECT_EQ(g_caught.size(), 1u) << "raised once";
}

TEST_F(SignalHook, UsleepEndsEarlyWithEintr) {
  reset_with("TERM@2.5");
  errno = 0;
  EXPECT_EQ(usleep(2'000'000), 0);
  EXPECT_TRUE(g_caught.empty());
  // The first pause ended at 2 s, before the signal was due. This one would run to 4 s and is cut
  // off at 2.5 s.
  EXPECT_EQ(usleep(2'000'000), -1);
  EXPECT_EQ(errno, EINTR);
  ASSERT_EQ(g_caught.size(), 1u);
  EXPECT_EQ(g_caught[0], std::make_pair(SIGTERM, kS * 5 / 2));
  EXPECT_EQ(epdsim::now_ns(), kS * 5 / 2) << "the pause ends at the signal";
}

TEST_F(SignalHook, AnyCallThatPassesTheTimeRaisesItOnceAndASecondSignalFollows) {
  reset_with("INT@0.001,INT@0.0010015");
  const int chip = lgGpiochipOpen(0);
  // Brings the clock to 999,999 ns whatever opening the chip cost, so that the next call is the
  // one that crosses the due time.
  epdsim::advance_ns(1'000'000 - 1 - epdsim::now_ns());
  EXPECT_TRUE(g_caught.empty()) << "1 ns before";
  // The signal is raised at the end of the call that passes its time, hence at 1,001,499 ns and
  // not at 1,000,000. The second is due at 1,001,500, one nanosecond later, so it has to wait for
  // the next write, which ends at 1,002,999.
  lgGpioWrite(chip, epdsim::kPinDc, 1);  // 1.5 us on a Pi 4: to 1.001499 ms
  ASSERT_EQ(g_caught.size(), 1u);
  EXPECT_EQ(g_caught[0], std::make_pair(SIGINT, uint64_t{1'001'499}));
  lgGpioWrite(chip, epdsim::kPinDc, 0);
  ASSERT_EQ(g_caught.size(), 2u) << "the second signal, in the next call";
  EXPECT_EQ(g_caught[1], std::make_pair(SIGINT, uint64_t{1'002'999}));
  // Ten more calls after both due times must not raise either signal again.
  for (int i = 0; i < 10; ++i) lgGpioWrite(chip, epdsim::kPinDc, i & 1);
  EXPECT_EQ(g_caught.size(), 2u);
}

TEST_F(SignalHook, MalformedEntriesAreRefused) {
  for (const char *text : {"HUP@1", "INT@", "INT@x", "INT", "INT@-1"}) {
    SCOPED_TRACE(text);
    ScopedEnv env("EPD213_SIM_SIGNAL", text);
    const std::string error = env_error();
    EXPECT_NE(error.find(text), std::string::npos) << error;
  }
}

// --- Sleeps of a program linked with the simulated board -------------------------------------

// The seconds of each sleep recorded since `mark`.
std::vector<double> sleeps_since(size_t mark) {
  std::vector<double> out;
  for (const epdsim::Call &c : epdsim::recording_since(mark))
    if (c.op == epdsim::Op::sleep) out.push_back(c.num[0]);
  return out;
}

timespec time_of(time_t seconds, long nanoseconds) {
  timespec t{};
  t.tv_sec = seconds;
  t.tv_nsec = nanoseconds;
  return t;
}

// nanosleep, clock_nanosleep and sleep_for move the virtual clock by what they ask, so a minute
// costs no real minute; a time the kernel refuses moves nothing.
TEST(Sleeps, EachFormMovesTheVirtualClockByWhatItAsks) {
  const struct {
    const char *label;
    int (*sleep)();
    int result;
    uint64_t ns;  // on the virtual clock, and recorded as one sleep; 0 with nothing recorded
  } cases[] = {
      {"sleep_for a minute",
       [] {
         std::this_thread::sleep_for(std::chrono::minutes(1));
         return 0;
       },
       0, 60'000'000'000},
      {"nanosleep",
       [] {
         const timespec t = time_of(1, 500);
         return nanosleep(&t, nullptr);
       },
       0, 1'000'000'500},
      {"nanosleep, the largest nanoseconds",
       [] {
         const timespec t = time_of(0, 999'999'999);
         return nanosleep(&t, nullptr);
       },
       0, 999'999'999},
      {"clock_nanosleep, monotonic",
       [] {
         const timespec t = time_of(2, 0);
         return clock_nanosleep(CLOCK_MONOTONIC, 0, &t, nullptr);
       },
       0, 2'000'000'000},
      {"clock_nanosleep, realtime",
       [] {
         const timespec t = time_of(0, 250'000'000);
         return clock_nanosleep(CLOCK_REALTIME, 0, &t, nullptr);
       },
       0, 250'000'000},
      {"nanosleep, one second of nanoseconds",
       [] {
         const timespec t = time_of(0, 1'000'000'000);
         return nanosleep(&t, nullptr);
       },
       -1, 0},
      {"nanosleep, negative nanoseconds",
       [] {
         const timespec t = time_of(0, -1);
         return nanosleep(&t, nullptr);
       },
       -1, 0},
      {"nanosleep, negative seconds",
       [] {
         const timespec t = time_of(-1, 0);
         return nanosleep(&t, nullptr);
       },
       -1, 0},
      {"clock_nanosleep, one second of nanoseconds",
       [] {
         const timespec t = time_of(0, 1'000'000'000);
         return clock_nanosleep(CLOCK_MONOTONIC, 0, &t, nullptr);
       },
       EINVAL, 0},
      // Not a clock that passes for everyone: the kernel's answer (it refuses this one).
      {"clock_nanosleep, the thread's CPU time",
       [] {
         const timespec t = time_of(0, 1000);
         return clock_nanosleep(CLOCK_THREAD_CPUTIME_ID, 0, &t, nullptr);
       },
       EINVAL, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    epdsim::reset();
    errno = 0;
    EXPECT_EQ(c.sleep(), c.result);
    if (c.result == -1) {
      EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(epdsim::now_ns(), c.ns);
    EXPECT_EQ(sleeps_since(0),
              c.ns ? std::vector<double>{static_cast<double>(c.ns) / 1e9} : std::vector<double>{});
  }
}

// An absolute deadline is on the program's own (real) clock: the virtual clock moves by what
// was left until it, and a deadline passed already moves nothing.
TEST(Sleeps, AnAbsoluteDeadlineSleepsWhatIsLeftUntilIt) {
  for (const clockid_t clock : {CLOCK_MONOTONIC, CLOCK_REALTIME}) {
    SCOPED_TRACE(clock);
    epdsim::reset();
    timespec deadline{};
    clock_gettime(clock, &deadline);
    deadline.tv_sec += 5;
    EXPECT_EQ(clock_nanosleep(clock, TIMER_ABSTIME, &deadline, nullptr), 0);
    EXPECT_LE(epdsim::now_ns(), 5'000'000'000u);
    EXPECT_GT(epdsim::now_ns(), 4'000'000'000u);
    const uint64_t after = epdsim::now_ns();
    deadline.tv_sec -= 10;
    EXPECT_EQ(clock_nanosleep(clock, TIMER_ABSTIME, &deadline, nullptr), 0);
    EXPECT_EQ(epdsim::now_ns(), after);
    EXPECT_EQ(sleeps_since(0).size(), 1u);
  }
}

TEST(Sleeps, ARealSleepsScopeSleepsInRealTime) {
  epdsim::reset();
  const timespec ms = time_of(0, 1'000'000);
  {
    const epdsim::RealSleeps real;
    EXPECT_EQ(nanosleep(&ms, nullptr), 0);
    EXPECT_EQ(clock_nanosleep(CLOCK_MONOTONIC, 0, &ms, nullptr), 0);
    EXPECT_EQ(usleep(1000), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(epdsim::now_ns(), 0u);
  EXPECT_TRUE(epdsim::recording().empty());
  EXPECT_EQ(nanosleep(&ms, nullptr), 0);
  EXPECT_EQ(epdsim::now_ns(), 1'000'000u) << "virtual again after the scope";
}

// A signal's handler ends nanosleep and clock_nanosleep early with what is left, as it ends
// real ones; sleep_for sleeps on through it, and its rest is not recorded as a new sleep.
TEST_F(SignalHook, NanosleepEndsEarlyWithWhatIsLeftAndSleepForSleepsOn) {
  const timespec three = time_of(3, 0);
  reset_with("INT@1");
  timespec rem = time_of(9, 9);
  errno = 0;
  EXPECT_EQ(nanosleep(&three, &rem), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(epdsim::now_ns(), 1 * kS);
  EXPECT_EQ(rem.tv_sec, 2);
  EXPECT_EQ(rem.tv_nsec, 0);

  reset_with("TERM@0.5");
  rem = time_of(9, 9);
  EXPECT_EQ(clock_nanosleep(CLOCK_MONOTONIC, 0, &three, &rem), EINTR);
  EXPECT_EQ(epdsim::now_ns(), kS / 2);
  EXPECT_EQ(rem.tv_sec, 2);
  EXPECT_EQ(rem.tv_nsec, 500'000'000);

  reset_with("INT@1");
  g_caught.clear();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_EQ(g_caught.size(), 1u);
  EXPECT_EQ(g_caught[0], std::make_pair(SIGINT, 1 * kS));
  EXPECT_EQ(epdsim::now_ns(), 3 * kS);
  EXPECT_EQ(sleeps_since(0), std::vector<double>{3.0});
}

// --- Per-call cost -------------------------------------------------------------------------

// Virtual time `call` took.
template <typename Call>
uint64_t cost_of_call(Call call) {
  // The difference counts virtual time only, so the result is exact and does not depend on the
  // speed of the machine running the test.
  const uint64_t t0 = epdsim::now_ns();
  call();
  return epdsim::now_ns() - t0;
}

TEST(CallCost, EachBoardChargesItsProfile) {
  const struct {
    Board board;
    // The last value is the fixed charge of one SPI call plus one byte on the wire: on a Pi 4,
    // 16,000 + 1,024 = 17,024 ns.
    uint64_t write_ns, read_ns, one_byte_ns;
  } cases[] = {
      // A byte at the divided clock: 8 MHz asked gives 7.8125 MHz (1024 ns a byte) on a Pi 4,
      // 7.69 MHz (1040 ns) on a Pi 5, 8 MHz on the 400 MHz Pi Zero and Pi 3.
      {Board::pi4, 1'500, 1'500, 16'000 + 1'024}, {Board::pi5, 400, 2'500, 12'500 + 1'040},
      {Board::cm5, 400, 2'500, 12'500 + 1'040},   {Board::zero, 6'700, 6'500, 70'000 + 1'000},
      {Board::pi3, 1'500, 1'500, 16'000 + 1'000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(epdsim::board_name(c.board));
    epdsim::reset(on(c.board));
    // The header's chip is not number 0 on each board, so it is looked up rather than fixed.
    const int chip = lgGpiochipOpen(epdsim::header_chip(c.board));
    const int spi = lgSpiOpen(0, 0, 8'000'000, 0);
    ASSERT_GE(spi, 0);
    EXPECT_EQ(cost_of_call([&] { lgGpioWrite(chip, epdsim::kPinDc, 1); }), c.write_ns);
    EXPECT_EQ(cost_of_call([&] { lgGpioRead(chip, epdsim::kPinBusy); }), c.read_ns);
    const char bytes[4096] = {};
    EXPECT_EQ(cost_of_call([&] { lgSpiWrite(spi, bytes, 1); }), c.one_byte_ns);
    // The call charge is paid once however long the transfer; taking it off the one-byte cost
    // leaves the time per byte. On a Pi 4 that makes 17,024 + 4095 * 1,024 = 4,210,304 ns.
    EXPECT_EQ(cost_of_call([&] { lgSpiWrite(spi, bytes, 4096); }),
              c.one_byte_ns + 4095 * (c.one_byte_ns - epdsim::cost().spi_call_ns));
    EXPECT_EQ(cost_of_call([&] { lguSleep(0.001); }), 1'000'000u) << "a sleep costs what it asks";
  }
}

// The decoder times a busy wait with the board's own read cost: three reads that find the
// panel busy last three reads of that board, from the first read's start.
TEST(CallCost, TheDecoderTimesABusyWaitWithTheBoardsReadCost) {
  for (const Board board : {Board::pi4, Board::pi5, Board::zero}) {
    SCOPED_TRACE(epdsim::board_name(board));
    Config config = on(board);
    // A panel that stays busy makes all three reads return 1, so they form a single wait.
    config.panel = epdsim::PanelState::stuck_busy;
    epdsim::reset(config);
    const int chip = lgGpiochipOpen(epdsim::header_chip(board));
    ASSERT_EQ(lgGpioClaimInput(chip, LG_SET_PULL_UP, epdsim::kPinBusy), 0);
    // Marks the end of the recording so far, so that claiming the line is not decoded along with
    // the reads.
    const size_t mark = epdsim::recording().size();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(lgGpioRead(chip, epdsim::kPinBusy), 1);
    const std::vector<epdsim::Item> items = epdsim::decode(epdsim::recording_since(mark));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].reads, 3u);
    // On a Pi 4 this is 3 * 1,500 = 4,500 ns; a decoder with one fixed read cost would fail on the
    // other boards.
    EXPECT_EQ(items[0].duration_ns, 3 * epdsim::cost_of(board).line_read_ns);
  }
}

TEST(CallCost, AFrameSentByteByByteTakesAbout70MsOnAPi4) {
  epdsim::reset();
  const int chip = lgGpiochipOpen(0);
  const int spi = lgSpiOpen(0, 0, 8'000'000, 0);
  const uint64_t t = cost_of_call([&] {
    // Each byte pays for a D/C write and a whole SPI call, 18,524 ns in all, of which only 1,024
    // ns is the byte itself.
    for (int i = 0; i < 4000; ++i) {
      const char byte = static_cast<char>(i);
      lgGpioWrite(chip, epdsim::kPinDc, 1);
      lgSpiWrite(spi, &byte, 1);
    }
  });
  EXPECT_EQ(t, 4000u * (1'500 + 16'000 + 1'024));  // 74 ms
  const uint64_t one = cost_of_call([&] {
    const std::vector<char> frame(4000, 0);
    lgGpioWrite(chip, epdsim::kPinDc, 1);
    lgSpiWrite(spi, frame.data(), 4000);
  });
  EXPECT_EQ(one, 1'500u + 16'000 + 4000 * 1'024);  // 4.1 ms in one transfer
}

// The dividers follow from the rates. On a Pi 4, 500 MHz / 64 = 7,812,500 Hz; asking 1 Hz less
// needs the next even divider, 66, and gives 7,575,757. The smallest divider, 2, caps the clock at
// 250 MHz. On a Pi 3, 400 MHz / 12 would exceed the 32 MHz asked, so 14 is used. Fractions of a
// hertz are dropped.
TEST(CallCost, SpiClockIsTheAskedOneRoundedDownByAnEvenDivider) {
  const struct {
    Board board;
    int asked;
    uint64_t got;
  } cases[] = {
      {Board::pi4, 8'000'000, 7'812'500},  {Board::pi4, 7'812'500, 7'812'500},
      {Board::pi4, 7'812'499, 7'575'757},  {Board::pi4, 1'000'000'000, 250'000'000},
      {Board::pi5, 8'000'000, 7'692'307},  {Board::pi5, 10'000'000, 10'000'000},
      {Board::zero, 8'000'000, 8'000'000}, {Board::pi3, 32'000'000, 28'571'428},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(epdsim::board_name(c.board)) + " " + std::to_string(c.asked));
    EXPECT_EQ(epdsim::spi_clock_hz(c.board, c.asked), c.got);
  }
}

TEST(CallCost, TheDriversMonotonicClockIsTheVirtualOne) {
  epdsim::reset();
  const uint64_t t0 = epd213::detail::monotonic_ns();
  // Equality holds only if reading either clock costs no virtual time.
  EXPECT_EQ(t0, epdsim::now_ns());
  lguSleep(10.0);
  EXPECT_EQ(epd213::detail::monotonic_ns() - t0, 10 * kS);
  // lguTimestamp runs on the same virtual clock, moved by a constant offset.
  EXPECT_EQ(lguTimestamp(), epdsim::kEpochNs + epdsim::now_ns());
}

}  // namespace
