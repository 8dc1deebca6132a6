// The simulated board's set-up from the environment, for runs of the demo executable.
#include <cstdlib>
#include <sstream>
#include <string>

#include "epdsim/board.h"

namespace epdsim {

bool config_from_env(Config &config, std::string &error) {
  // Starts from the defaults, so nothing the caller had set survives. After a false return, faults
  // listed before the bad one remain applied.
  config = Config{};
  // An unset and an empty variable both keep the default board.
  if (const char *board = std::getenv("EPD213_SIM_BOARD"); board && *board) {
    if (!board_from_name(board, config.board)) {
      error = std::string("unknown EPD213_SIM_BOARD '") + board +
              "' (known: pi3, zero, pi4, pi5-2023, pi5, pi5-ubuntu, pi5-moved, cm5)";
      return false;
    }
  }
  const char *faults = std::getenv("EPD213_SIM_FAULT");
  if (!faults) return true;
  std::stringstream list(faults);
  std::string fault;
  while (std::getline(list, fault, ',')) {
    // Empty entries are skipped, so "no-spi,,no-probe" is fine, but spaces are not trimmed: "
    // no-spi" is unknown.
    if (fault.empty() || fault == "none") continue;
    if (fault == "no-panel") {
      // The panel faults share one field, so the last one wins: "no-panel,busy-stuck" gives
      // StuckBusy.
      config.panel = PanelState::Absent;
    } else if (fault == "busy-stuck") {
      config.panel = PanelState::StuckBusy;
    } else if (fault == "busy-unreadable") {
      config.panel = PanelState::BusyUnreadable;
    } else if (fault == "no-gpiochip") {
      config.chip_fails = true;
    } else if (fault == "gpiochip-denied") {
      config.chip_denied = true;
    } else if (fault == "no-spi") {
      config.spi_fails = true;
    } else if (fault == "spi-denied") {
      config.spi_denied = true;
    } else if (fault == "no-probe") {
      config.probe_fails = true;
    } else if (fault == "line-busy") {
      config.line_held_elsewhere = kPinRst;
    } else if (fault.rfind("line-busy:", 0) == 0) {
      char *end = nullptr;
      const long line = std::strtol(fault.c_str() + 10, &end, 10);
      // Offset 10 is the length of "line-busy:". No digits leaves `end` at the start, and "17x"
      // leaves it on the x; both are refused, as is 54. A number too big for long is clamped by
      // strtol and fails the range test.
      if (*end != '\0' || end == fault.c_str() + 10 || line < 0 || line > 53) {
        error = "bad line in EPD213_SIM_FAULT '" + fault + "' (line-busy:N, N from 0 to 53)";
        return false;
      }
      config.line_held_elsewhere = static_cast<int>(line);
    } else {
      error = "unknown EPD213_SIM_FAULT '" + fault +
              "' (known: no-panel, busy-stuck, busy-unreadable, no-gpiochip, gpiochip-denied, "
              "line-busy[:N], no-spi, spi-denied, no-probe)";
      return false;
    }
  }
  return true;
}

}  // namespace epdsim
