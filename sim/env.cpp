// The simulated board's set-up from the environment, for runs of the demo executable.
#include <cstdlib>
#include <sstream>
#include <string>

#include "epdsim/board.h"

namespace epdsim {

bool config_from_env(Config &config, std::string &error) {
  config = Config{};
  if (const char *board = std::getenv("EPD213_SIM_BOARD"); board && *board) {
    const std::string b = board;
    if (b == "pi5") {
      config.pi5 = true;
    } else if (b != "pi4") {
      error = "unknown EPD213_SIM_BOARD '" + b + "' (known: pi4, pi5)";
      return false;
    }
  }
  const char *faults = std::getenv("EPD213_SIM_FAULT");
  if (!faults) return true;
  std::stringstream list(faults);
  std::string fault;
  while (std::getline(list, fault, ',')) {
    if (fault.empty() || fault == "none") continue;
    if (fault == "no-panel") {
      config.panel = PanelState::Absent;
    } else if (fault == "busy-stuck") {
      config.panel = PanelState::StuckBusy;
    } else if (fault == "busy-unreadable") {
      config.panel = PanelState::BusyUnreadable;
    } else if (fault == "no-gpiochip") {
      config.chip_fails = true;
    } else if (fault == "no-spi") {
      config.spi_fails = true;
    } else if (fault == "no-probe") {
      config.probe_fails = true;
    } else if (fault == "line-busy") {
      config.line_held_elsewhere = kPinRst;
    } else if (fault.rfind("line-busy:", 0) == 0) {
      char *end = nullptr;
      const long line = std::strtol(fault.c_str() + 10, &end, 10);
      if (*end != '\0' || end == fault.c_str() + 10 || line < 0 || line > 53) {
        error = "bad line in EPD213_SIM_FAULT '" + fault + "' (line-busy:N, N from 0 to 53)";
        return false;
      }
      config.line_held_elsewhere = static_cast<int>(line);
    } else {
      error = "unknown EPD213_SIM_FAULT '" + fault +
              "' (known: no-panel, busy-stuck, busy-unreadable, no-gpiochip, line-busy[:N], "
              "no-spi, no-probe)";
      return false;
    }
  }
  return true;
}

}  // namespace epdsim
