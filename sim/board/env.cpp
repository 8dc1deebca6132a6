// The simulated board's set-up from the environment, for runs of the demo executable.
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>

#include "epdsim/board.h"
#include "epdsim/panel.h"

namespace epdsim {

namespace {

// The decimal number that fills `text` from `at`, when it lies in [low, high]; else -1.
long number_after(const std::string &text, size_t at, long low, long high) {
  // `at` may equal the length of `text`: strtol then sees only the terminator and the result is
  // -1. Since -1 stands for failure, `low` must not be negative, and the callers pass 0 or 1.
  const char *begin = text.c_str() + at;
  char *end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would refuse
  // a good number.
  errno = 0;
  const long n = std::strtol(begin, &end, 10);
  // `end == begin` catches text with no digits, and the test of `*end` catches trailing
  // characters, so "17x" is refused rather than read as 17.
  if (end == begin || *end != '\0' || errno == ERANGE || n < low || n > high) return -1;
  return n;
}

// EPD213_SIM_SIGNAL: INT@S or TERM@S entries, S a time in virtual seconds.
Error signals_from_env(Config &config) {
  const char *text = std::getenv("EPD213_SIM_SIGNAL");
  if (!text) return {};
  std::stringstream list(text);
  std::string entry;
  while (std::getline(list, entry, ',')) {
    if (entry.empty()) continue;
    const size_t at = entry.find('@');
    // Without an '@', `at` is npos and the whole entry becomes the name. `seconds` then stays -1,
    // so a bare "INT" is refused below.
    const std::string name = entry.substr(0, at);
    const int signal = name == "INT" ? SIGINT : name == "TERM" ? SIGTERM : 0;
    double seconds = -1;
    if (at != std::string::npos && at + 1 < entry.size()) {
      char *end = nullptr;
      seconds = std::strtod(entry.c_str() + at + 1, &end);
      if (*end != '\0') seconds = -1;
    }
    // The range test is negated so that NaN, which strtod accepts as text, is refused too: its
    // comparisons are all false. The upper bound keeps the nanoseconds below 1e18, which fits the
    // 64-bit result of llround.
    if (signal == 0 || !(seconds >= 0 && seconds < 1e9)) {
      return Error("bad EPD213_SIM_SIGNAL entry '" + entry +
                   "' (INT@S or TERM@S, S in virtual seconds, e.g. INT@5,INT@5.001)");
    }
    config.signals.push_back({signal, static_cast<uint64_t>(std::llround(seconds * 1e9))});
  }
  return {};
}

// EPD213_SIM_REVISION, beside EPD213_SIM_PANEL: the glass's flex-cable revision, a
// comma-separated list of x-offset:N (N 0 or 8: the sources its picture starts at in RAM) and
// vcom:N (N 0 .. 255, decimal or 0x hex: the VCOM byte it takes).
Error revision_from_env(Config &config) {
  const char *text = std::getenv("EPD213_SIM_REVISION");
  if (!text || !*text) return {};
  std::stringstream list(text);
  std::string entry;
  // An empty entry between two commas has no known name and is refused here, whereas the signal
  // list skips it. When a name is repeated, the last value stands.
  while (std::getline(list, entry, ',')) {
    const size_t colon = entry.find(':');
    const std::string name = entry.substr(0, colon);
    long n = -1;
    if (colon != std::string::npos && colon + 1 < entry.size()) {
      const char *begin = entry.c_str() + colon + 1;
      char *end = nullptr;
      errno = 0;
      // Base 0 takes the prefix into account, so vcom:0x36 and vcom:54 both give 54.
      n = std::strtol(begin, &end, 0);
      if (*end != '\0' || errno == ERANGE) n = -1;
    }
    // A missing or malformed number is still -1 here, which neither range admits, so it ends in
    // the same error as an unknown name.
    if (name == "x-offset" && (n == 0 || n == 8)) {
      config.revision.x_offset = static_cast<int>(n);
    } else if (name == "vcom" && n >= 0 && n <= 255) {
      config.revision.vcom = static_cast<int>(n);
    } else {
      return Error(std::string("bad EPD213_SIM_REVISION '") + text +
                   "' (x-offset:0 or x-offset:8, vcom:N with N from 0 to 255, e.g. "
                   "x-offset:8,vcom:0x36)");
    }
  }
  return {};
}

// Both successful exits of config_from_env pass through here, so signals are read whether or not
// any fault is set.
Result<Config> with_signals(Config config) {
  if (Error e = signals_from_env(config); !e.ok()) return e;
  return config;
}

// EPD213_SIM_WIRING: reset=N,dc=N,busy=N in any order, each once, three different lines.
Error wiring_from_env(Config &config) {
  const char *text = std::getenv("EPD213_SIM_WIRING");
  if (!text || !*text) return {};
  // Filled apart from `config`, whose wiring is replaced only once the whole list has passed.
  Wiring w;
  // One bit for each line named so far: reset 1, dc 2, busy 4.
  int seen = 0;
  std::stringstream list(text);
  std::string entry;
  bool ok = true;
  while (ok && std::getline(list, entry, ',')) {
    const size_t eq = entry.find('=');
    const std::string name = entry.substr(0, eq);
    const int bit = name == "reset" ? 1 : name == "dc" ? 2 : name == "busy" ? 4 : 0;
    const long line = eq == std::string::npos ? -1 : number_after(entry, eq + 1, 0, 53);
    // A repeated name finds its bit already set and is refused. With reset=17,dc=25 both entries
    // pass but `seen` ends at 3, not 7, so the check after the loop refuses the list as
    // incomplete.
    ok = bit != 0 && (seen & bit) == 0 && line >= 0;
    if (!ok) break;
    seen |= bit;
    (bit == 1 ? w.reset : bit == 2 ? w.dc : w.busy) = static_cast<int>(line);
  }
  if (!ok || seen != 7 || w.reset == w.dc || w.reset == w.busy || w.dc == w.busy)
    return Error(std::string("bad EPD213_SIM_WIRING '") + text +
                 "' (reset=N,dc=N,busy=N, three different lines from 0 to 53, e.g. "
                 "reset=17,dc=25,busy=24)");
  config.wiring = w;
  return {};
}

// The entries of EPD213_SIM_FAULT that take no number, and what each sets.
struct Fault {
  const char *name;
  // A plain function pointer is enough because the lambdas in the table capture nothing; each
  // changes only the Config it is handed.
  void (*apply)(Config &config);
};
// Faults that set the same field replace one another, so with no-panel,busy-stuck the panel ends
// as stuck_busy.
constexpr Fault kFaults[] = {
    {"no-panel", [](Config &c) { c.panel = PanelState::absent; }},
    {"busy-stuck", [](Config &c) { c.panel = PanelState::stuck_busy; }},
    {"busy-unreadable", [](Config &c) { c.panel = PanelState::busy_unreadable; }},
    {"no-link", [](Config &c) { c.panel = PanelState::no_link; }},
    {"spi-ioctl", [](Config &c) { c.spi_ioctl_fails = true; }},
    {"pull-up-refused", [](Config &c) { c.pull_up_refused = true; }},
    {"spi-write-fails", [](Config &c) { c.spi_write_fails_from = 1; }},
    {"no-gpiochip", [](Config &c) { c.chip_fails = true; }},
    {"gpiochip-denied", [](Config &c) { c.chip_denied = true; }},
    {"not-a-gpiochip", [](Config &c) { c.chip_info_fails = true; }},
    {"no-spi", [](Config &c) { c.spi_fails = true; }},
    {"spi-denied", [](Config &c) { c.spi_denied = true; }},
    {"no-probe", [](Config &c) { c.probe_fails = true; }},
    // The panel's reset line, as wired (EPD213_SIM_WIRING is read first).
    {"line-busy", [](Config &c) { c.line_held_elsewhere = c.wiring.reset; }},
};

// Only a whole name matches: "line-busy" is found, while "line-busy:5" gives null and is left to
// the caller's prefix tests. The pointer is into the static table, so it stays valid.
const Fault *find_fault(const std::string &name) {
  for (const Fault &f : kFaults)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace

std::string wiring_text(const Wiring &w) {
  return "reset=" + std::to_string(w.reset) + ", dc=" + std::to_string(w.dc) +
         ", busy=" + std::to_string(w.busy);
}

Result<Config> config_from_env() {
  Config config;
  if (Error e = wiring_from_env(config); !e.ok()) return e;
  if (const char *board = std::getenv("EPD213_SIM_BOARD"); board && *board) {
    if (!board_from_name(board, config.board))
      config.board_unknown = std::string("unknown EPD213_SIM_BOARD '") + board +
                             "' (known: pi3, zero, pi4, pi5-2023, pi5, pi5-ubuntu, pi5-moved, "
                             "cm5, other)";
  }
  if (const char *panel = std::getenv("EPD213_SIM_PANEL"); panel && *panel) {
    config.panel_id = panel;
    // Board and panel share one message field, so when both names are unknown the board's message
    // is kept.
    if (!find_panel(panel) && config.board_unknown.empty())
      config.board_unknown =
          std::string("unknown EPD213_SIM_PANEL '") + panel + "' (known: " + panel_ids() + ")";
  }
  if (Error e = revision_from_env(config); !e.ok()) return e;
  const char *faults = std::getenv("EPD213_SIM_FAULT");
  // With no faults to apply, the signals still have to be read.
  if (!faults) return with_signals(std::move(config));
  std::stringstream list(faults);
  std::string fault;
  while (std::getline(list, fault, ',')) {
    if (fault.empty() || fault == "none") continue;
    if (const Fault *f = find_fault(fault)) {
      f->apply(config);
    } else if (fault.rfind("spi-write-fails:", 0) == 0) {
      // 16 is the length of "spi-write-fails:". The count starts at 1 because 0 in the config
      // means never, and the upper limit keeps the cast to int from overflowing.
      const long n = number_after(fault, 16, 1, 1'000'000'000);
      if (n < 0)
        return Error("bad count in EPD213_SIM_FAULT '" + fault + "' (spi-write-fails:N, N from 1)");
      config.spi_write_fails_from = static_cast<int>(n);
    } else if (fault.rfind("line-busy:", 0) == 0) {
      // 10 is the length of "line-busy:". Nothing after the colon is an error, not a fall back to
      // the reset line.
      const long line = number_after(fault, 10, 0, 53);
      if (line < 0)
        return Error("bad line in EPD213_SIM_FAULT '" + fault + "' (line-busy:N, N from 0 to 53)");
      config.line_held_elsewhere = static_cast<int>(line);
    } else {
      return Error("unknown EPD213_SIM_FAULT '" + fault +
                   "' (known: no-panel, busy-stuck, busy-unreadable, no-link, no-gpiochip, "
                   "gpiochip-denied, not-a-gpiochip, line-busy[:N], no-spi, spi-denied, spi-ioctl, "
                   "spi-write-fails[:N], pull-up-refused, no-probe)");
    }
  }
  return with_signals(std::move(config));
}

}  // namespace epdsim
