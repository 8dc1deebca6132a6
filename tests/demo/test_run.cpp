// The demo executable end to end on the simulated board, and what a user sees on each fault.
#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "2inch13_epd.h"
#include "run_program.h"

namespace {

// Runs the demo as a process of its own with settings for the simulated board in its environment,
// then compares its exit status and output text with exact expectations. Faults and signals are
// tables whose rows each become one test, named after the row. Where text on standard output is
// not enough, the tests read timeline.txt from the run's folder, which gives events with their
// virtual times. Each run therefore gets a folder name of its own under EPD213_TEST_OUT, so one
// test does not read another's timeline.
std::string out_dir(const std::string &name) { return std::string(EPD213_TEST_OUT) + "/" + name; }

TEST(ProgramRun, PrintsExactlyItsLinesAndExitsZero) {
  const ProgramRun run = run_demo({}, out_dir("run"));
  EXPECT_EQ(run.status, 0) << run.err;
  // The whole text is compared, so line endings count too: the banner ends with a carriage return
  // and line feed, the later lines with a line feed alone.
  EXPECT_EQ(run.out, "2.13inch epaper demo\r\nopen pi gpiochip\nout of counting\nend\n");
}

TEST(ProgramRun, OnAPi5OpensChipFour) {
  const ProgramRun run = run_demo({"EPD213_SIM_BOARD=pi5"}, out_dir("run-pi5"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "2.13inch epaper demo\r\nopen pi 5 gpiochip\nout of counting\nend\n");
}

// The simulator's own complaint about its set-up, on standard error, and the board's status.
TEST(ProgramRun, AnUnknownSimulatedBoardEndsTheRunWithTheBoardsStatus) {
  const ProgramRun run = run_demo({"EPD213_SIM_BOARD=pi6"}, out_dir("run-pi6"));
  EXPECT_EQ(run.status, EPD_EXIT_BOARD);
  // Only the banner is out: the run stops before the line that reports the opened chip.
  EXPECT_EQ(run.out, "2.13inch epaper demo\r\n");
  // The list of known boards is part of the comparison, so a board added to the simulator's
  // message has to be added here too.
  EXPECT_EQ(run.err,
            "epd213 simulator: unknown EPD213_SIM_BOARD 'pi6' (known: pi3, zero, pi4, pi5-2023, "
            "pi5, pi5-ubuntu, pi5-moved, cm5, other)\n");
}

TEST(ProgramRun, AnUnknownSimulatedPanelEndsTheRunWithTheBoardsStatus) {
  const ProgramRun run = run_demo({"EPD213_SIM_PANEL=213-ssd1690"}, out_dir("run-panel"));
  EXPECT_EQ(run.status, EPD_EXIT_BOARD);
  EXPECT_EQ(run.out, "2.13inch epaper demo\r\n");
  EXPECT_EQ(run.err,
            "epd213 simulator: unknown EPD213_SIM_PANEL '213-ssd1690' (known: 213-ssd1680, "
            "213-ssd1680-hostlut, 213-ssd1675a, 213-ssd1675b, 213-ssd1680-bwr, 213-uc8151d, "
            "290-ssd1680, 154-ssd1681, 420-ssd1683)\n");
}

// What a user sees on each fault: one line after the banner, a non-zero status, no "end".
struct Fault {
  const char *name;
  const char *env;
  // Everything expected on standard output after the banner. It starts with "open pi gpiochip"
  // when the run gets past opening the chip before it fails.
  const char *line;
  // EPD_EXIT_BOARD goes with faults in setting up the board, its chip, lines or SPI device;
  // EPD_EXIT_PANEL with those met while talking to the panel.
  int status;
  double max_seconds;  // the busy limit (10 s) and some slack, or quick
};

const Fault kFaults[] = {
    {"NoPanel", "EPD213_SIM_FAULT=no-panel",
     "open pi gpiochip\npanel not ready: busy line (GPIO 24) still high after 10 s; is the panel "
     "connected and powered?\n",
     EPD_EXIT_PANEL, 15},
    {"PanelStuckBusy", "EPD213_SIM_FAULT=busy-stuck",
     "open pi gpiochip\npanel not ready: busy line (GPIO 24) still high after 10 s; is the panel "
     "connected and powered?\n",
     EPD_EXIT_PANEL, 15},
    {"BusyUnreadable", "EPD213_SIM_FAULT=busy-unreadable",
     "open pi gpiochip\ncannot read the panel's busy line (GPIO 24): bad GPIO read; check the "
     "wiring of BUSY\n",
     EPD_EXIT_PANEL, 2},
    {"NoGpioChip", "EPD213_SIM_FAULT=no-gpiochip",
     "no GPIO chip to open: /dev/gpiochip0-15 do not exist (looked for pinctrl-bcm2711, "
     "pinctrl-bcm2835 or pinctrl-rp1); is this a Raspberry Pi?\n",
     EPD_EXIT_BOARD, 2},
    {"NoGpioChipPi5", "EPD213_SIM_FAULT=no-gpiochip,pi5",
     "no GPIO chip to open: /dev/gpiochip0-15 do not exist (looked for pinctrl-rp1, "
     "pinctrl-bcm2711 or pinctrl-bcm2835); is this a Raspberry Pi?\n",
     EPD_EXIT_BOARD, 2},
    {"NoChipWithTheHeadersLabel", "EPD213_SIM_BOARD=other",
     "no GPIO chip labelled pinctrl-bcm2711, pinctrl-bcm2835 or pinctrl-rp1 among "
     "/dev/gpiochip0-15: is this a Raspberry Pi? gpiodetect lists the chips\n",
     EPD_EXIT_BOARD, 2},
    {"GpioChipDenied", "EPD213_SIM_FAULT=gpiochip-denied",
     "permission denied opening /dev/gpiochip0: add your user to the gpio group (sudo usermod "
     "-aG gpio $USER) and log in again\n",
     EPD_EXIT_BOARD, 2},
    {"NotAGpioChip", "EPD213_SIM_FAULT=not-a-gpiochip",
     "/dev/gpiochip0 is not a GPIO chip: it refused lgpio's chip-info request (Inappropriate "
     "ioctl for device); gpiodetect lists the chips\n",
     EPD_EXIT_BOARD, 2},
    {"LineHeldElsewhere", "EPD213_SIM_FAULT=line-busy:17",
     "open pi gpiochip\ncannot claim GPIO 17 (panel reset): GPIO busy; is another program using "
     "the line?\n",
     EPD_EXIT_BOARD, 2},
    {"NoSpi", "EPD213_SIM_FAULT=no-spi",
     "open pi gpiochip\n/dev/spidev0.0 does not exist: enable SPI (sudo raspi-config, Interface "
     "Options, SPI) and reboot\n",
     EPD_EXIT_BOARD, 2},
    {"SpiDenied", "EPD213_SIM_FAULT=spi-denied",
     "open pi gpiochip\npermission denied opening /dev/spidev0.0: add your user to the spi group "
     "(sudo usermod -aG spi $USER) and log in again\n",
     EPD_EXIT_BOARD, 2},
    {"SpiIoctlFails", "EPD213_SIM_FAULT=spi-ioctl",
     "open pi gpiochip\ncannot configure SPI 0.0: SPI iOCTL failed; the device refused mode 0 at "
     "8000000 Hz\n",
     EPD_EXIT_BOARD, 2},
    {"PullUpRefused", "EPD213_SIM_FAULT=pull-up-refused",
     "open pi gpiochip\ncannot claim GPIO 24 (panel busy): the kernel refused the pull-up flag; "
     "update the system (sudo apt full-upgrade), lgpio's pull-up needs Linux 5.5 or later\n",
     EPD_EXIT_BOARD, 2},
    {"NoLink", "EPD213_SIM_FAULT=no-link",
     "open pi gpiochip\nthe panel did not start the refresh: busy line (GPIO 24) stayed low; "
     "check the wiring of DIN, CLK, CS and DC\n",
     EPD_EXIT_PANEL, 2},
    {"SpiWriteFails", "EPD213_SIM_FAULT=spi-write-fails",
     "open pi gpiochip\nSPI write to the panel failed: spi xfer/read/write failed; check that SPI "
     "is still enabled\n",
     EPD_EXIT_PANEL, 2},
    {"SpiWriteFailsInAFrame", "EPD213_SIM_FAULT=spi-write-fails:5000",
     "open pi gpiochip\nSPI write to the panel failed: spi xfer/read/write failed; check that SPI "
     "is still enabled\n",
     EPD_EXIT_PANEL, 2},
    {"NoProbe", "EPD213_SIM_FAULT=no-probe", "The Raspberry PI model is not determine!\n",
     EPD_EXIT_BOARD, 2},
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Fault. Without it a failing test would print the row as raw bytes.
void PrintTo(const Fault &f, std::ostream *os) { *os << f.name; }

class DemoFault : public testing::TestWithParam<Fault> {};

TEST_P(DemoFault, OneClearLineAndANonZeroStatus) {
  const Fault &f = GetParam();
  std::vector<std::string> env = {f.env};
  std::string fault = f.env;
  // A ",pi5" at the end of a row's setting is a mark of this table, not part of the fault.
  // "EPD213_SIM_FAULT=no-gpiochip,pi5" becomes two settings, "EPD213_SIM_FAULT=no-gpiochip" and
  // "EPD213_SIM_BOARD=pi5".
  if (fault.find(",pi5") != std::string::npos) {
    env = {fault.substr(0, fault.find(",pi5")), "EPD213_SIM_BOARD=pi5"};
  }
  const ProgramRun run = run_demo(env, out_dir(std::string("fault-") + f.name));
  EXPECT_EQ(run.out, std::string("2.13inch epaper demo\r\n") + f.line);
  EXPECT_EQ(run.status, f.status);
  EXPECT_LT(run.seconds, f.max_seconds);
  // This looks for the letters anywhere, so a new fault message whose last word finishes in "end"
  // would fail here.
  EXPECT_EQ(run.out.find("end\n"), std::string::npos);
}

// Row names become parts of test names, so they must be unique and hold only letters and digits.
// They also name the run folders.
INSTANTIATE_TEST_SUITE_P(Faults, DemoFault, testing::ValuesIn(kFaults),
                         [](const auto &info) { return std::string(info.param.name); });

// The busy limit runs on the board's monotonic clock, which the simulated board keeps in
// virtual time: the stuck wait after the first reset pulse lasts 10 s there, to a poll period.
TEST(ProgramRun, StuckBusyWaitsTenSecondsOfTheBoardsClock) {
  const std::string dir = out_dir("stuck-clock");
  const ProgramRun run = run_demo({"EPD213_SIM_FAULT=busy-stuck"}, dir);
  EXPECT_EQ(run.status, EPD_EXIT_PANEL);
  std::ifstream in(dir + "/timeline.txt");
  // -1 means not found. If the end line is missing, the difference below is negative and the lower
  // bound fails.
  double wait_from = -1, end = -1;
  for (std::string line; std::getline(in, line);) {
    // Blank and "#" lines carry no time, and std::stod would throw on them.
    if (line.empty() || line[0] == '#') continue;
    const double t = std::stod(line);
    // The reset pulse's two 10 ms sleeps open the first line of sleeps; the wait follows them.
    if (wait_from < 0 && line.find(" sleep ") != std::string::npos) wait_from = t + 0.020;
    if (line.find(" end") != std::string::npos) end = t;
  }
  ASSERT_GT(wait_from, 0);
  // If the first sleep is stamped 0.000, the wait counts from 0.020 and the end must fall from
  // 10.020 up to, but not including, 10.022.
  EXPECT_GE(end - wait_from, 10.0);
  EXPECT_LT(end - wait_from, 10.002);
}

// SIGINT or SIGTERM at a virtual time: the run ends at the next safe point with the panel in
// deep sleep, nothing sent after it, and status 130 or 143. The simulator raises the signal.
struct SignalCase {
  const char *name;
  // One or more signals, separated by commas, each with the virtual second at which it is raised.
  const char *signals;
  // 128 plus the signal's number: 130 for SIGINT (2), 143 for SIGTERM (15).
  int status;
  const char *lines;  // after the banner
  int refreshes;      // -1: the run ends without writing its outputs
  bool sleeps_after;  // the stop itself puts the panel into deep sleep
};

// The times are tied to the demo's schedule. A changed pause or refresh time can move a signal
// into another phase, and then the name, count and sleeps_after of its row no longer fit. At 2.5 s
// the first picture is up and the panel already sleeps, hence false there.
const SignalCase kSignals[] = {
    {"DuringAFrameTransfer", "INT@0.07", 130, "open pi gpiochip\n", 0, true},
    {"DuringABusyWait", "INT@1.0", 130, "open pi gpiochip\n", 1, true},
    {"DuringAPause", "INT@2.5", 130, "open pi gpiochip\n", 1, false},
    {"TermDuringTheBaseMapRefresh", "TERM@12", 143, "open pi gpiochip\n", 4, true},
    {"DuringAPartialRefresh", "INT@13.8", 130, "open pi gpiochip\n", 5, true},
    {"InTheClosing", "TERM@36", 143, "open pi gpiochip\nout of counting\n", 18, true},
    {"SecondInterruptEndsAtOnce", "INT@1.0,INT@1.2", 130, "open pi gpiochip\n", -1, false},
};

void PrintTo(const SignalCase &c, std::ostream *os) { *os << c.name; }

class DemoSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(DemoSignal, EndsWithThePanelAsleepAndTheSignalsStatus) {
  const SignalCase &c = GetParam();
  const std::string dir = out_dir(std::string("signal-") + c.name);
  // Clears what an earlier run left, so the timeline read below cannot be an old one.
  std::filesystem::remove_all(dir);
  const ProgramRun run = run_demo({std::string("EPD213_SIM_SIGNAL=") + c.signals}, dir);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.out, std::string("2.13inch epaper demo\r\n") + c.lines);
  if (c.refreshes < 0) {
    // Ended at once: the simulator never completed its files (no summary, no end line).
    EXPECT_EQ(run.err.find(" s virtual"), std::string::npos) << run.err;
    // A timeline that is missing or empty passes as well, since its text then holds no end line.
    std::ifstream timeline(dir + "/timeline.txt");
    std::stringstream text;
    text << timeline.rdbuf();
    EXPECT_EQ(text.str().find(" end\n"), std::string::npos) << text.str();
    // The checks below need a completed timeline and a panel put to sleep, which a second
    // interrupt does not wait for.
    return;
  }
  // The leading space matters: without it "10 driver errors" would match too.
  EXPECT_NE(run.err.find(" 0 driver errors"), std::string::npos) << run.err;
  // The timeline without the busy waits' poll sleeps.
  std::ifstream in(dir + "/timeline.txt");
  std::vector<std::pair<double, std::string>> events;
  int refreshes = 0;
  for (std::string line; std::getline(in, line);) {
    // The unit is part of the match, so " sleep 100ms", the wait after deep sleep, stays in the
    // list.
    if (line.empty() || line[0] == '#' || line.find(" sleep 1ms") != std::string::npos) continue;
    std::istringstream fields(line);
    double t = 0;
    std::string kind;
    fields >> t >> kind;
    refreshes += kind == "refresh";
    // Keeps the line without its time, so the checks below can compare how an event's text begins.
    events.emplace_back(t, line.substr(line.find(' ') + 1));
  }
  EXPECT_EQ(refreshes, c.refreshes);
  ASSERT_GE(events.size(), 3u);
  // std::stod stops at the first character that is not part of the number: "TERM@12" gives 12, and
  // a list would give the time of its first signal.
  const double signal_at =
      std::stod(std::string(c.signals).substr(std::string(c.signals).find('@') + 1));
  // The size stands for not found. The loop runs on to the last deep sleep, because the demo also
  // sleeps the panel after each picture and an earlier one would prove nothing about the stop.
  size_t sleep_at = events.size();
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].second.rfind("deep-sleep", 0) == 0) sleep_at = i;
  ASSERT_LT(sleep_at, events.size());
  // Both directions are checked: a stop that finds the panel awake must put it to sleep at or
  // after the signal, while one during a pause must leave the earlier sleep as the last.
  EXPECT_EQ(events[sleep_at].first >= signal_at, c.sleeps_after);
  // Deep sleep is the panel's last event: only its 100 ms wait or the cut pause follow.
  for (size_t i = sleep_at + 1; i + 1 < events.size(); ++i) {
    const std::string &e = events[i].second;
    EXPECT_TRUE(e.rfind("sleep 100ms", 0) == 0 || e.rfind("pause ", 0) == 0) << e;
  }
  // An exact match, so the run closed its timeline properly and nothing follows that line.
  EXPECT_EQ(events.back().second, "end");
}

INSTANTIATE_TEST_SUITE_P(Signals, DemoSignal, testing::ValuesIn(kSignals),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
