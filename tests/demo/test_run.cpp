// The demo executable end to end on the simulated board, and what a user sees on each fault.
#include <gtest/gtest.h>

#include <string>

#include "2inch13_epd.h"
#include "run_demo.h"

namespace {

std::string out_dir(const std::string &name) { return std::string(EPD213_TEST_OUT) + "/" + name; }

TEST(DemoRun, PrintsExactlyItsLinesAndExitsZero) {
  const DemoRun run = run_demo({}, out_dir("run"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "2.13inch epaper demo\r\nopen pi gpiochip\nout of counting\nend\n");
}

TEST(DemoRun, OnAPi5OpensChipFour) {
  const DemoRun run = run_demo({"EPD213_SIM_BOARD=pi5"}, out_dir("run-pi5"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "2.13inch epaper demo\r\nopen pi 5 gpiochip\nout of counting\nend\n");
}

// What a user sees on each fault: one line after the banner, a non-zero status, no "end".
struct Fault {
  const char *name;
  const char *env;
  const char *line;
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
    {"GpioChipDenied", "EPD213_SIM_FAULT=gpiochip-denied",
     "permission denied opening /dev/gpiochip0: add your user to the gpio group (sudo usermod "
     "-aG gpio $USER) and log in again\n",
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
    {"NoProbe", "EPD213_SIM_FAULT=no-probe", "The Raspberry PI model is not determine!\n",
     EPD_EXIT_BOARD, 2},
};

void PrintTo(const Fault &f, std::ostream *os) { *os << f.name; }

class DemoFault : public testing::TestWithParam<Fault> {};

TEST_P(DemoFault, OneClearLineAndANonZeroStatus) {
  const Fault &f = GetParam();
  std::vector<std::string> env = {f.env};
  std::string fault = f.env;
  if (fault.find(",pi5") != std::string::npos) {
    env = {fault.substr(0, fault.find(",pi5")), "EPD213_SIM_BOARD=pi5"};
  }
  const DemoRun run = run_demo(env, out_dir(std::string("fault-") + f.name));
  EXPECT_EQ(run.out, std::string("2.13inch epaper demo\r\n") + f.line);
  EXPECT_EQ(run.status, f.status);
  EXPECT_LT(run.seconds, f.max_seconds);
  EXPECT_EQ(run.out.find("end\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Faults, DemoFault, testing::ValuesIn(kFaults),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
