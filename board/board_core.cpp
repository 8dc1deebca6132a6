/*
 * Finds and opens the GPIO chip behind the header, claims and drives its lines and talks to the
 * SPI device, turning lgpio's negative codes into Error values that tell the user what to do. A
 * caller first gets a chip handle from open_chip() or open_header_chip(), passes it to the claim,
 * read and write functions, and hands it to close_chip() at the end. The checked line and SPI
 * functions go through the thin wrappers in namespace lg, which return lgpio's results unchanged.
 * The weak functions are defaults that another definition in the program replaces at link time.
 */
#include "board_core.h"

#include <lgpio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "epd213/panel.h"

namespace epd213 {

namespace detail {

namespace {

// The labels to look for, the preferred one first.
struct LabelOrder {
  const char *labels[3];
};
// The two orders differ only in how the error texts of open_header_chip() list the labels; the
// search accepts any of the three.
constexpr LabelOrder kPi5Order = {{kLabelRp1, kLabelBcm2711, kLabelBcm2835}};
constexpr LabelOrder kOtherOrder = {{kLabelBcm2711, kLabelBcm2835, kLabelRp1}};

Error chip_open_error(int number, int code, int err) {
  if (const char *words = stand_in_refusal(code)) return Error(Errc::board_unknown, "%s", words);
  if (err == EACCES)
    return Error(Errc::gpiochip_denied,
                 "permission denied opening /dev/gpiochip%d: add your user to the gpio group "
                 "(sudo usermod -aG gpio $USER) and log in again",
                 number);
  if (code == LG_NOT_A_GPIOCHIP)
    return Error(Errc::gpiochip_failed,
                 "/dev/gpiochip%d is not a GPIO chip: it refused lgpio's chip-info request (%s); "
                 "gpiodetect lists the chips",
                 number, std::strerror(err));
  if (err == ENOENT)
    return Error(Errc::gpiochip_not_found,
                 "/dev/gpiochip%d does not exist: check the GPIO chip number (gpiodetect lists "
                 "the chips)",
                 number);
  return Error(Errc::gpiochip_failed, "cannot open /dev/gpiochip%d: %s (%s)", number,
               lguErrorText(code), std::strerror(err));
}

Error claim_error(int chip, int line, const char *role, int code) {
  // lgpio refuses a line past the chip's last itself (-7), and the line just past it reaches
  // the kernel, which refuses it like an unknown flag (-85): say which it was.
  lgChipInfo_t info{};
  if ((code == LG_NOT_PERMITTED || code == LG_UNEGPECTED_ERROR) && line >= 0 &&
      lgGpioGetChipInfo(chip, &info) >= 0 && info.lines > 0 &&
      static_cast<unsigned>(line) >= info.lines)
    return Error(Errc::line_failed,
                 "cannot claim GPIO %d (%s): the GPIO chip has only lines 0 to %u; check the "
                 "line number",
                 line, role, info.lines - 1);
  if (code == LG_GPIO_BUSY)  // held by another program (or another panel of this one)
    return Error(Errc::line_busy,
                 "cannot claim GPIO %d (%s): %s; is another program using the line?", line, role,
                 lguErrorText(code));
  if (code == LG_UNEGPECTED_ERROR)  // the kernel refused the line request (its flags)
    return Error(Errc::line_flags_refused,
                 "cannot claim GPIO %d (%s): the kernel refused the pull-up flag; update the "
                 "system (sudo apt full-upgrade), lgpio's pull-up needs Linux 5.5 or later",
                 line, role);
  return Error(Errc::line_failed, "cannot claim GPIO %d (%s): %s", line, role, lguErrorText(code));
}

}  // namespace

// Only a failure to start the command is an error. A command that prints nothing gives false,
// whatever its exit status, since pclose()'s result is not looked at.
Result<bool> probe_pi5() {
  FILE *probe = popen(kProbeCommand, "r");
  if (!probe) return Error(Errc::board_unknown, "The Raspberry PI model is not determine!");
  // One read of at most three characters: any text at all means a line matched.
  char text[4] = {0};
  const char *got = std::fgets(text, sizeof text, probe);
  pclose(probe);
  return got != nullptr && got[0] != '\0';
}

// Opens one chip by number, whatever its label. On success the caller owns the handle and must
// give it to close_chip().
Result<HeaderChip> open_chip(int number) {
  // Cleared so that an errno left by an earlier call cannot be taken for the reason of this
  // failure.
  errno = 0;
  const int handle = lgGpiochipOpen(number);
  if (handle < 0) return chip_open_error(number, handle, errno);
  HeaderChip chip;
  chip.handle = handle;
  chip.number = number;
  lgChipInfo_t info{};
  // Failing to read the chip's info is not an error here: the chip is still returned, with rp1 at
  // its default.
  if (lgGpioGetChipInfo(handle, &info) >= 0) {
    // Makes sure the label is terminated before strcmp() reads it.
    info.label[sizeof info.label - 1] = '\0';
    chip.rp1 = std::strcmp(info.label, kLabelRp1) == 0;
  }
  return chip;
}

namespace {

// The chip numbers in the order the search tries them: kUsualChips, then the rest.
struct SearchOrder {
  int numbers[kChipsScanned];
};

// Puts the usual chips first and the others after them in rising order, without repeats. If the
// usual ones were 4 and 0 and six were scanned, the order would be 4, 0, 1, 2, 3, 5. The usual
// numbers must be distinct and below kChipsScanned, or the array would overflow; as kSearchOrder
// is constexpr, that stops the build.
constexpr SearchOrder search_order() {
  SearchOrder order{};
  int n = 0;
  for (int usual : kUsualChips) order.numbers[n++] = usual;
  for (int number = 0; number < kChipsScanned; ++number) {
    bool usual = false;
    for (int u : kUsualChips) usual = usual || u == number;
    if (!usual) order.numbers[n++] = number;
  }
  return order;
}

constexpr SearchOrder kSearchOrder = search_order();

bool header_label(const char *label) {
  return std::strcmp(label, kLabelRp1) == 0 || std::strcmp(label, kLabelBcm2711) == 0 ||
         std::strcmp(label, kLabelBcm2835) == 0;
}

}  // namespace

// Tries each chip in search order and returns the first one with a header label, still open and
// owned by the caller. Chips with other labels are closed again on the way. Failures are only
// noted, so one bad chip does not end the search, and they are reported if no chip matches.
Result<HeaderChip> open_header_chip(Prefer prefer) {
  const LabelOrder &order = prefer == Prefer::pi5 ? kPi5Order : kOtherOrder;
  int denied = -1;  // the lowest chip that permission kept closed
  // The lowest chip that failed for a reason other than permission or absence, with the code and
  // errno of that failure.
  int failed = -1, failed_code = 0, failed_errno = 0;
  bool any_opened = false;
  for (const int n : kSearchOrder.numbers) {
    errno = 0;
    const int handle = lgGpiochipOpen(n);
    if (handle < 0) {
      const int err = errno;  // read at once: the next call may change it
      // The search does not run in rising order, so the numbers are compared to keep the lowest.
      if (err == EACCES && (denied < 0 || n < denied)) denied = n;
      if (err != EACCES && err != ENOENT && (failed < 0 || n < failed)) {
        failed = n;
        failed_code = handle;
        failed_errno = err;
      }
      continue;
    }
    any_opened = true;
    lgChipInfo_t info{};
    if (lgGpioGetChipInfo(handle, &info) >= 0) {
      info.label[sizeof info.label - 1] = '\0';
      if (header_label(info.label)) {
        HeaderChip chip;
        chip.handle = handle;
        chip.number = n;
        chip.rp1 = std::strcmp(info.label, kLabelRp1) == 0;
        return chip;
      }
    }
    // Also reached when the chip's info could not be read; without it every rejected chip would
    // leak a handle.
    lgGpiochipClose(handle);
  }
  // A denied chip is reported even if others opened, since the header's chip may be the one kept
  // closed: with chip 0 denied and chip 1 carrying another label, the user is told about
  // permission on chip 0. Only errno was noted for it, so lgpio's general open failure stands in
  // as the code.
  if (denied >= 0) return chip_open_error(denied, LG_CANNOT_OPEN_CHIP, EACCES);
  if (failed >= 0) return chip_open_error(failed, failed_code, failed_errno);
  // No chip opened and none failed otherwise, so all the scanned numbers were absent. The last
  // message is for chips that opened but had other labels.
  if (!any_opened)
    return Error(Errc::gpiochip_not_found,
                 "no GPIO chip to open: /dev/gpiochip0-%d do not exist (looked for %s, %s or %s); "
                 "is this a Raspberry Pi?",
                 kChipsScanned - 1, order.labels[0], order.labels[1], order.labels[2]);
  return Error(Errc::gpiochip_not_found,
               "no GPIO chip labelled %s, %s or %s among /dev/gpiochip0-%d: is this a Raspberry "
               "Pi? gpiodetect lists the chips",
               order.labels[0], order.labels[1], order.labels[2], kChipsScanned - 1);
}

void close_chip(int handle) {
  if (handle >= 0) lgGpiochipClose(handle);
}

// The line is driven to the given level as part of the claim, so no separate write is needed to
// set its first state.
Error claim_output(int chip, int line, int level, const char *role) {
  const int result = lg::claim_output(chip, line, level);
  return result < 0 ? claim_error(chip, line, role, result) : Error();
}

Error claim_input_pull_up(int chip, int line, const char *role) {
  const int result = lg::claim_input_pull_up(chip, line);
  return result < 0 ? claim_error(chip, line, role, result) : Error();
}

void free_line(int chip, int line) {
  if (chip >= 0) lgGpioFree(chip, line);
}

Result<int> read_line(int chip, int line, const char *role) {
  const int level = lg::read(chip, line);
  if (level < 0)
    return Error(Errc::busy_unreadable,
                 "cannot read the panel's %s line (GPIO %d): %s; check the wiring of BUSY", role,
                 line, lguErrorText(level));
  // Negative codes are gone by now, so the caller sees exactly 0 or 1.
  return level ? 1 : 0;
}

Error write_line(int chip, int line, int level, const char *role) {
  const int result = lg::write(chip, line, level);
  if (result < 0)
    return Error(Errc::line_failed, "cannot drive GPIO %d (%s): %s", line, role,
                 lguErrorText(result));
  return {};
}

Result<int> open_spi(int device, int channel, int hz) {
  errno = 0;
  const int handle = lg::spi_open(device, channel, hz);
  if (handle >= 0) return handle;
  // Saved before other calls can change it. It is consulted only when the device could not be
  // opened; a failed configuration is told apart by lgpio's code.
  const int err = errno;
  if (handle == LG_SPI_OPEN_FAILED && err == EACCES)
    return Error(Errc::spi_denied,
                 "permission denied opening /dev/spidev%d.%d: add your user to the spi group "
                 "(sudo usermod -aG spi $USER) and log in again",
                 device, channel);
  if (handle == LG_SPI_OPEN_FAILED && err == ENOENT)
    return Error(Errc::spi_not_found,
                 "/dev/spidev%d.%d does not exist: enable SPI (sudo raspi-config, Interface "
                 "Options, SPI) and reboot",
                 device, channel);
  if (handle == LG_SPI_IOCTL_FAILED)
    return Error(Errc::spi_failed,
                 "cannot configure SPI %d.%d: %s; the device refused mode 0 at %d Hz", device,
                 channel, lguErrorText(handle), hz);
  return Error(Errc::spi_failed,
               "cannot open SPI %d.%d: %s; is SPI enabled (raspi-config, Interface Options)?",
               device, channel, lguErrorText(handle));
}

void close_spi(int handle) {
  if (handle >= 0) lgSpiClose(handle);
}

// Sends the bytes in a single lgpio call, without splitting them, so the count must fit one
// transfer. A short count is a failure too; it has no lgpio code, hence the fixed words.
Error spi_write(int spi, const std::uint8_t *bytes, std::size_t count) {
  const int result = lg::spi_write(spi, bytes, static_cast<int>(count));
  if (result != static_cast<int>(count))
    return Error(Errc::spi_write_failed,
                 "SPI write to the panel failed: %s; check that SPI is still enabled",
                 result < 0 ? lguErrorText(result) : "short write");
  return {};
}

// lguSleep() takes seconds, so 250 ms becomes 0.25.
void sleep_ms(std::uint32_t ms) { lguSleep(static_cast<double>(ms) / 1000.0); }
void sleep_s(double seconds) { lguSleep(seconds); }

// Weak, so that a program with its own clock can supply it. The monotonic clock is not moved when
// the system time is set, so differences between two readings stay valid.
[[gnu::weak]] std::uint64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

const char *lgpio_text(int code) { return lguErrorText(code); }

[[gnu::weak]] const char *stand_in_refusal(int /*code*/) { return nullptr; }
[[gnu::weak]] void report_stand_in_refusal(const char *words) { std::puts(words); }
[[gnu::weak]] void announce_panel(const char * /*panel_id*/) {}

namespace lg {

const int kCannotOpenChip = LG_CANNOT_OPEN_CHIP;

// lgpio takes the flags before the line number, in both claims; 0 asks for no special drive or
// pull.
int claim_output(int chip, int line, int level) { return lgGpioClaimOutput(chip, 0, line, level); }
int claim_input_pull_up(int chip, int line) { return lgGpioClaimInput(chip, LG_SET_PULL_UP, line); }
int read(int chip, int line) { return lgGpioRead(chip, line); }
int write(int chip, int line, int level) { return lgGpioWrite(chip, line, level); }
// The zero flags select SPI mode 0, the mode named in open_spi()'s error text.
int spi_open(int device, int channel, int hz) { return lgSpiOpen(device, channel, hz, 0); }
int spi_write(int spi, const std::uint8_t *bytes, int count) {
  return lgSpiWrite(spi, reinterpret_cast<const char *>(bytes), count);
}
int spi_read(int spi, std::uint8_t *bytes, int count) {
  return lgSpiRead(spi, reinterpret_cast<char *>(bytes), count);
}
int serial_open(const char *device, int baud) { return lgSerialOpen(device, baud, 0); }
int serial_write_byte(int serial, std::uint8_t value) { return lgSerialWriteByte(serial, value); }
int serial_read_byte(int serial) { return lgSerialReadByte(serial); }
int serial_write(int serial, const std::uint8_t *bytes, int count) {
  return lgSerialWrite(serial, reinterpret_cast<const char *>(bytes), count);
}
int serial_read(int serial, std::uint8_t *bytes, int count) {
  return lgSerialRead(serial, reinterpret_cast<char *>(bytes), count);
}
int i2c_open(int bus, int address) { return lgI2cOpen(bus, address, 0); }
// The last two zeros are the pulse offset and the number of cycles; zero cycles means that the
// signal runs until it is changed or stopped.
int pwm(int chip, int line, float frequency, float duty) {
  return lgTxPwm(chip, line, frequency, duty, 0, 0);
}

}  // namespace lg

}  // namespace detail
}  // namespace epd213
