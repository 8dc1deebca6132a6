// The board core: the only code that calls lgpio. It opens the 40-pin header's GPIO chip, claims
// and drives lines, opens SPI and sends bytes, sleeps and reads a monotonic clock. Every failure
// comes back as an epd213::Error whose message names the cause and what to check; nothing is
// printed and nothing stops the program. For callers that hand lgpio's own results on (the
// demo's C board functions) it also makes single lgpio calls, serial, I2C and PWM among them,
// with lgpio's results as they are. Allocation-free.
#pragma once

#include <cstddef>
#include <cstdint>

#include "epd213/error.h"

namespace epd213::detail {

// Labels of the header's GPIO chip by board: a Pi 5 (and Compute Module 5), a Pi 4 / 400 / CM4,
// and the earlier models.
inline constexpr const char *kLabelRp1 = "pinctrl-rp1";
inline constexpr const char *kLabelBcm2711 = "pinctrl-bcm2711";
inline constexpr const char *kLabelBcm2835 = "pinctrl-bcm2835";
// /dev/gpiochip0 up to this number (exclusive) are looked at for the header's label.
inline constexpr int kChipsScanned = 16;

// The line of /proc/cpuinfo that names a Pi 5 is looked for with this pipeline.
inline constexpr const char *kProbeCommand = "cat /proc/cpuinfo | grep 'Pi 5'";

// Whether the probe pipeline says Pi 5. Fails with board_unknown (and the message "The
// Raspberry PI model is not determine!") when the pipeline cannot be started.
Result<bool> probe_pi5();

struct HeaderChip {
  int handle = -1;   // lgpio handle of the open chip
  int number = -1;   // N of /dev/gpiochipN
  bool rp1 = false;  // labelled pinctrl-rp1: a Pi 5 or Compute Module 5
};

// The order in which the labels are named in the search's error messages.
enum class Prefer : unsigned char {
  pi5,    // pinctrl-rp1, pinctrl-bcm2711, pinctrl-bcm2835
  other,  // pinctrl-bcm2711, pinctrl-bcm2835, pinctrl-rp1
  any,    // as other
};
// The chip numbers the search tries first, in order: where the header's chip is on a Pi 5
// since kernel 6.6.45 and on every earlier model (0), on a Pi 5 before 6.6.45 (4), and on the
// Pi 5 kernels that moved it again (10). The other numbers up to kChipsScanned - 1 follow.
inline constexpr int kUsualChips[] = {0, 4, 10};
// Opens the header's chip, found by its label among /dev/gpiochip0-15, whatever its number: the
// first chip with one of the three labels, trying the kUsualChips first (a board has only one
// of the labels; a Compute Module 5 fails the demo's probe but has pinctrl-rp1). Each chip
// opened with another label is closed again, and lgGpiochipClose sleeps 100 ms, so the order
// keeps that to one chip on every known board (a Pi 5 with the SoC's chips at 0 to 3). A chip
// that permission keeps closed gives gpiochip_denied (the lowest such number) when no chip
// matched.
Result<HeaderChip> open_header_chip(Prefer prefer);
// Opens /dev/gpiochip`number` whatever its label.
Result<HeaderChip> open_chip(int number);
void close_chip(int handle);

// Line claims. `role` names the line in messages ("panel reset"). A line held by another
// program gives line_busy, an old kernel refusing the pull-up flag line_flags_refused.
Error claim_output(int chip, int line, int level, const char *role);
Error claim_input_pull_up(int chip, int line, const char *role);
void free_line(int chip, int line);
// The level, 0 or 1.
Result<int> read_line(int chip, int line, const char *role);
Error write_line(int chip, int line, int level, const char *role);

// Opens /dev/spidev`device`.`channel` in mode 0 at `hz` bits per second; the lgpio handle.
Result<int> open_spi(int device, int channel, int hz);
void close_spi(int handle);
// The longest SPI transfer the Linux spidev driver takes by default (spidev.bufsiz).
inline constexpr std::size_t kMaxTransfer = 4096;
// One SPI transfer (one chip-select period) of 1 to kMaxTransfer bytes.
Error spi_write(int spi, const std::uint8_t *bytes, std::size_t count);

// Sleeps through lgpio.
void sleep_ms(std::uint32_t ms);
void sleep_s(double seconds);
// Nanoseconds on a monotonic clock, for time limits. The board defines it with
// CLOCK_MONOTONIC as a weak symbol, so that a simulated board can supply its virtual clock.
std::uint64_t monotonic_ns();

// lgpio's text for one of its negative error codes.
const char *lgpio_text(int code);

// A stand-in for lgpio (a simulated board) may refuse every chip for a reason of its own, with a
// code lgpio does not have; a chip open refused so fails with board_unknown and the stand-in's
// words. Both are weak, for the stand-in to define:
//   stand_in_refusal(code)         its words for such a code; nullptr for any other (here: for
//                                  every code, lgpio has none)
//   report_stand_in_refusal(words) how a program that reports to its user itself (the demo's
//                                  C functions) passes the words on (here: standard output, as
//                                  its other lines)
const char *stand_in_refusal(int code);
void report_stand_in_refusal(const char *words);

// The panel a program opens, by its id (epd213::panels()), told once by Panel::open() before it
// claims the lines, so that a simulated board can carry that panel. Weak; here it does nothing.
void announce_panel(const char *panel_id);

// Single lgpio calls with lgpio's result: a handle, a level, a count, or a negative error code.
namespace lg {
extern const int kCannotOpenChip;                 // lgpio's LG_CANNOT_OPEN_CHIP
int claim_output(int chip, int line, int level);  // flags 0
int claim_input_pull_up(int chip, int line);
int read(int chip, int line);
int write(int chip, int line, int level);
int spi_open(int device, int channel, int hz);  // mode 0
int spi_write(int spi, const std::uint8_t *bytes, int count);
int spi_read(int spi, std::uint8_t *bytes, int count);
int serial_open(const char *device, int baud);  // flags 0
int serial_write_byte(int serial, std::uint8_t value);
int serial_read_byte(int serial);
int serial_write(int serial, const std::uint8_t *bytes, int count);
int serial_read(int serial, std::uint8_t *bytes, int count);
int i2c_open(int bus, int address);  // flags 0
// PWM on `line` of `chip` at `frequency` Hz and `duty` percent, until changed: offset 0, no
// pulse limit.
int pwm(int chip, int line, float frequency, float duty);
}  // namespace lg

}  // namespace epd213::detail
