// The simulated board behind the lgpio stand-in: its test face.
//
// The program talks to the board through lgpio's C functions (sim/include/lgpio.h). Behind them
// sits the current simulated board (a SimulatedBoard, simulated_board.h: the process's default
// board unless a test selects another; the free functions here act on it): the GPIO chips of
// the board chosen (Board below; the panel is wired to the header chip's lines), SPI devices
// 0.0 (the panel's) and 0.1, a serial port, I2C bus 1, PWM, and a virtual clock. Handles of
// every kind come from one table, as in lgpio: each open takes the lowest free number, and a
// handle of the wrong kind is refused with "unknown handle". Every call is recorded in order
// with its virtual time. Tests reset the board, switch faults on, run driver code and read the
// recording, usually through the decoder in decode.h.
//
// Time is virtual: every lgpio call charges what it costs on the board chosen (Cost), and
// lguSleep and usleep (caught at link time in simulator builds) advance the clock instead of
// sleeping; lguTimestamp and lguTime read it as wall-clock time from kEpochNs (so they never
// jump and every run gives the same figures).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lgpio.h>

#include "epdsim/error.h"

namespace epdsim {

// lgpio error codes the simulated board returns, by lgpio's names (its texts beside them).
inline constexpr int kOkay = 0;
inline constexpr int kBadHandle = LG_BAD_HANDLE;                  // "unknown handle"
inline constexpr int kNotPermitted = LG_NOT_PERMITTED;            // "GPIO operation not permitted"
inline constexpr int kI2cOpenFailed = LG_I2C_OPEN_FAILED;         // "can not open I2C device"
inline constexpr int kSerialOpenFailed = LG_SERIAL_OPEN_FAILED;   // "can not open serial device"
inline constexpr int kSpiOpenFailed = LG_SPI_OPEN_FAILED;         // "can not open SPI device"
inline constexpr int kBadI2cBus = LG_BAD_I2C_BUS;                 // "bad I2C bus"
inline constexpr int kBadI2cAddr = LG_BAD_I2C_ADDR;               // "bad I2C address"
inline constexpr int kBadSpiChannel = LG_BAD_SPI_CHANNEL;         // "bad SPI channel"
inline constexpr int kBadI2cFlags = LG_BAD_I2C_FLAGS;             // "bad I2C open flags"
inline constexpr int kBadSpiFlags = LG_BAD_SPI_FLAGS;             // "bad SPI open flags"
inline constexpr int kBadSerialFlags = LG_BAD_SERIAL_FLAGS;       // "bad serial open flags"
inline constexpr int kBadSpiSpeed = LG_BAD_SPI_SPEED;             // "bad SPI speed"
inline constexpr int kBadSerialDevice = LG_BAD_SERIAL_DEVICE;     // "bad serial device name"
inline constexpr int kBadSerialSpeed = LG_BAD_SERIAL_SPEED;       // "bad serial baud rate"
inline constexpr int kBadSerialParam = LG_BAD_SERIAL_PARAM;       // "bad serial parameter"
inline constexpr int kBadSpiCount = LG_BAD_SPI_COUNT;             // "bad SPI count"
inline constexpr int kSerialReadNoData = LG_SERIAL_READ_NO_DATA;  // "ser read no data available"
inline constexpr int kSpiXferFailed = LG_SPI_XFER_FAILED;         // "spi xfer/read/write failed"
inline constexpr int kBadGpioNumber = LG_BAD_GPIO_NUMBER;         // "bad GPIO number"
inline constexpr int kBadRead = LG_BAD_READ;                      // "bad GPIO read"
inline constexpr int kBadWrite = LG_BAD_WRITE;                    // "bad GPIO write"
inline constexpr int kCannotOpenChip = LG_CANNOT_OPEN_CHIP;       // "can not open gpiochip"
inline constexpr int kGpioBusy = LG_GPIO_BUSY;                    // "GPIO busy"
inline constexpr int kGpioNotAllocated = LG_GPIO_NOT_ALLOCATED;   // "GPIO not allocated"
inline constexpr int kUnexpectedError = LG_UNEGPECTED_ERROR;      // "unexpected error"
inline constexpr int kBadPwmMicros = LG_BAD_PWM_MICROS;           // "bad PWM micros"
inline constexpr int kSpiIoctlFailed = LG_SPI_IOCTL_FAILED;       // "SPI iOCTL failed"
inline constexpr int kBadGpiochip = LG_BAD_GPIOCHIP;              // "bad gpiochip"
inline constexpr int kBadPwmFreq = LG_BAD_PWM_FREQ;               // "bad PWM frequency"
inline constexpr int kBadPwmDuty = LG_BAD_PWM_DUTY;               // "bad PWM dutycycle"
inline constexpr int kGpioNotAnOutput = LG_GPIO_NOT_AN_OUTPUT;    // "GPIO not set as an output"
// Not lgpio's: every chip open fails with it when EPD213_SIM_BOARD names no board, and
// lguErrorText gives Config::board_unknown for it. The board core turns it into
// Errc::board_unknown.
inline constexpr int kSimBoardUnknown = -1000;

// The panel's wiring by default (BCM line numbers of the header chip), the README's; a run sets
// another with EPD213_SIM_WIRING (Config::wiring).
inline constexpr int kPinRst = 17;
inline constexpr int kPinDc = 25;
inline constexpr int kPinBusy = 24;

// The header chip's lines the simulated panel is wired to.
struct Wiring {
  int reset = kPinRst;
  int dc = kPinDc;
  int busy = kPinBusy;
  bool has(int gpio) const { return gpio == reset || gpio == dc || gpio == busy; }
};

// The shortest time chip select stays high after an SPI transfer on any board (the rest of the
// transfer call's cost), so that transfers in a row are separate chip-select periods.
inline constexpr uint64_t kSpiGapNs = 1'000;

// lgpio's largest SPI transfer, and the spidev driver's default buffer (spidev.bufsiz): a
// longer transfer fails with "spi xfer/read/write failed".
inline constexpr int kSpiMaxCount = 65536;
inline constexpr int kSpiBufsiz = 4096;

// The wall-clock time at virtual time 0: 2026-01-01 00:00:00 UTC, in ns since the Epoch.
inline constexpr uint64_t kEpochNs = 1'767'225'600ULL * 1'000'000'000ULL;

// The probe pipeline the board layer runs to tell a Pi 5; the simulated board answers it.
inline constexpr const char *kProbeCommand = "cat /proc/cpuinfo | grep 'Pi 5'";

enum class Op : uint8_t {
  chip_open,          // arg0 = device
  claim_input,        // handle, arg0 = flags, arg1 = gpio
  claim_output,       // handle, arg0 = flags, arg1 = gpio, arg2 = level
  line_read,          // handle, arg0 = gpio; result = level or error; repeat = identical reads
  line_write,         // handle, arg0 = gpio, arg1 = level
  spi_open,           // arg0 = device, arg1 = channel, arg2 = baud, arg3 = flags
  spi_write,          // handle, arg0 = count, bytes
  spi_read,           // handle, arg0 = count, bytes = what was returned
  sleep,              // num0 = seconds asked of lguSleep
  pause,              // arg0 = microseconds asked of usleep; repeat = identical pauses in a row
  probe,              // text = the command given to popen; result 0 started, -1 failed
  serial_open,        // text = device, arg0 = baud, arg1 = flags
  serial_write_byte,  // handle, arg0 = value as given
  serial_read_byte,   // handle
  serial_write,       // handle, bytes
  serial_read,        // handle, arg0 = count, bytes = what was returned
  i2c_open,           // arg0 = bus, arg1 = address, arg2 = flags
  tx_pwm,        // handle, arg0 = gpio, arg1 = offset, arg2 = cycles, num0 = Hz, num1 = percent
  chip_close,    // handle
  chip_info,     // handle; text = the label returned
  line_info,     // handle, arg0 = gpio
  line_free,     // handle, arg0 = gpio
  spi_close,     // handle
  spi_xfer,      // handle, arg0 = count, bytes = what was sent
  serial_close,  // handle
  serial_data_available,  // handle
  i2c_close,              // handle
};

const char *op_name(Op op);

struct Call {
  uint64_t t_ns = 0;  // virtual time when the call was made
  Op op{};
  int handle = -1;
  int arg[4] = {0, 0, 0, 0};
  int result = 0;
  uint32_t repeat = 1;
  double num[2] = {0.0, 0.0};
  std::vector<uint8_t> bytes;
  std::string text;
};

// Something wired to the panel's lines and the SPI device: the panel.
class Peer {
 public:
  virtual ~Peer() = default;
  // An output line the program drives changed (or was claimed) at t_ns.
  virtual void line_changed(int gpio, int level, uint64_t t_ns) = 0;
  // The SPI device was opened with this clock and these flags.
  virtual void spi_opened(int baud, int flags) = 0;
  // One transfer (one chip-select period): byte i is clocked in from t_ns + i * ns_per_byte;
  // chip select rises after the last byte and stays high for the rest of the call's cost (at
  // least kSpiGapNs).
  virtual void spi_transfer(const uint8_t *bytes, size_t n, uint64_t t_ns,
                            uint64_t ns_per_byte) = 0;
  // The level the peer drives on a line the program reads at t_ns: 0 or 1, or -1 when the
  // peer leaves the line alone (it then floats to its pull).
  virtual int drive_level(int gpio, uint64_t t_ns) = 0;
};

// What is on the other end of the panel's wires.
enum class PanelState {
  ready,            // a healthy panel
  absent,           // nothing connected: busy floats high under its pull-up, bytes go nowhere
  stuck_busy,       // a panel whose busy line never falls
  busy_unreadable,  // reads of the busy line fail with lgpio's "bad GPIO read"
  no_link,          // powered but its data wires are open: bytes go nowhere, busy stays low
};

// The boards and kernel eras the simulated board can be, as named in EPD213_SIM_BOARD. Each
// has its /dev/gpiochipN set (chips()) and its /proc/cpuinfo "Model" line (cpuinfo_model()).
enum class Board : uint8_t {
  pi3,   // "pi3": Pi 3; gpiochip0 pinctrl-bcm2835 (54), gpiochip1 raspberrypi-exp-gpio (8)
  zero,  // "zero": Pi Zero W; gpiochip0 pinctrl-bcm2835 (54) only
  pi4,   // "pi4", the default: gpiochip0 pinctrl-bcm2711 (58), gpiochip1 raspberrypi-exp-gpio (8)
  pi5_early,  // "pi5-2023": Pi 5 before kernel 6.6.45: gpiochip0-3 gpio-brcmstb, gpiochip4
              // pinctrl-rp1
  pi5,        // "pi5": kernel 6.6.45 and later on Raspberry Pi OS: gpiochip0 pinctrl-rp1, SoC chips
              // gpiochip10-13, and /dev/gpiochip4 a symlink to gpiochip0
  pi5_ubuntu,  // "pi5-ubuntu": as pi5 without the gpiochip4 symlink
  pi5_moved,   // "pi5-moved": numbering moved again: gpiochip0-3 gpio-brcmstb, pinctrl-rp1 at
               // gpiochip10
  cm5,         // "cm5": Compute Module 5, chips as pi5; its Model line lacks "Pi 5"
  other,       // "other": a Linux computer that is no Raspberry Pi: one GPIO chip labelled
               // "gpio-mockup-A" (32 lines), none with a header's label; the panel is on no chip
};

// One /dev/gpiochipN of the simulated board.
struct Chip {
  int number = 0;  // N of /dev/gpiochipN
  const char *label = "";
  int lines = 0;
  int target = -1;  // for a symlink: the chip it points to (which then answers); else -1
};

const char *board_name(Board board);
// The board named `name` (as in EPD213_SIM_BOARD); false for an unknown name.
bool board_from_name(const char *name, Board &board);
// The board's /dev/gpiochip* entries in number order.
std::vector<Chip> chips(Board board);
// The number of the chip whose lines reach the 40-pin header (and so the panel).
int header_chip(Board board);
// The "Model" value of the board's /proc/cpuinfo, e.g. "Raspberry Pi 4 Model B Rev 1.4".
const char *cpuinfo_model(Board board);
bool is_pi5(Board board);  // a Pi 5 or a CM5, whatever its probe text says

// What one call costs on the simulated clock, by board. The figures are estimates from
// published measurements of the kernel interfaces lgpio uses (lgpio adds a mutex and a handle
// lookup); the Pi 3's are taken as the Pi 4's and the Zero's SPI call cost is scaled from its
// line write, since no measurement exists for either.
//
//   board        line write  line read  SPI transfer call  SPI block clock (even divider)
//   pi3          1.5 us      1.5 us     16 us              400 MHz (8 MHz gives 8 MHz)
//   zero         6.7 us      6.5 us     70 us              400 MHz
//   pi4          1.5 us      1.5 us     16 us              500 MHz (8 MHz gives 7.8125 MHz)
//   pi5, cm5...  0.4 us      2.5 us     12.5 us            200 MHz (8 MHz gives 7.69 MHz)
//
// An SPI transfer costs its call cost plus its bytes at the clock the divider gives (the
// requested one rounded down). Every other call (claims, opens, closes, infos, serial, I2C,
// PWM) costs a line write.
struct Cost {
  uint64_t line_write_ns = 0;
  uint64_t line_read_ns = 0;
  uint64_t spi_call_ns = 0;
  uint64_t spi_block_hz = 0;
};
Cost cost_of(Board board);
// The clock an SPI device opened at `requested_hz` runs at on `board`.
uint64_t spi_clock_hz(Board board, int requested_hz);

// A signal the board raises when its virtual clock first reaches a time (EPD213_SIM_SIGNAL).
struct SignalAt {
  int signal = 0;  // SIGINT or SIGTERM
  uint64_t at_ns = 0;
};

// What varies between flex-cable revisions of one glass (Config::revision, EPD213_SIM_REVISION):
// the sources its picture starts at in the controller's RAM (0 or 8; a RAM-window controller's
// only), and the VCOM register byte (0x2C) it takes, -1 where the revision names none (a VCOM
// the host writes then goes unchecked, as does the OTP's own where the host writes none).
struct Revision {
  int x_offset = 0;
  int vcom = -1;
};

struct Config {
  Board board = Board::pi4;
  bool probe_fails = false;  // the probe command cannot be started
  // The simulated /proc/cpuinfo the probe greps; empty: a typical one for the board.
  std::string cpuinfo;
  bool chip_fails = false;   // no /dev/gpiochip* ("can not open gpiochip", errno ENOENT)
  bool chip_denied = false;  // every chip open is refused ("can not open gpiochip", EACCES)
  // Every chip's node opens but refuses GPIO_GET_CHIPINFO_IOCTL ("not a gpiochip", ENOTTY).
  bool chip_info_fails = false;
  int line_held_elsewhere = -1;  // this line is claimed by another program ("GPIO busy")
  Wiring wiring;                 // the panel's lines
  // SPI off: no /dev/spidev* ("can not open SPI device", errno ENOENT), and SPI0's chip selects
  // (GPIO 8 and 7), which its driver holds while SPI is on, are free lines.
  bool spi_fails = false;
  bool spi_denied = false;       // every SPI open is refused ("can not open SPI device", EACCES)
  bool spi_ioctl_fails = false;  // SPI opens but configuring it fails ("SPI iOCTL failed")
  // lgSpiWrite fails ("spi xfer/read/write failed", nothing sent) from its Nth call on
  // (counting from 1; 0: never).
  int spi_write_fails_from = 0;
  bool pull_up_refused = false;   // a kernel before 5.5: claims with a pull flag give -85
  bool usb_serial = false;        // a USB serial adapter is plugged in: /dev/ttyUSB0 exists
  std::vector<SignalAt> signals;  // raised in this order as the virtual clock reaches them
  PanelState panel = PanelState::ready;
  // Not empty: EPD213_SIM_BOARD named no board, and this says so (with the boards there are).
  // Every lgGpiochipOpen fails with kSimBoardUnknown; the probe answers as on `board`.
  std::string board_unknown;
  // The panel on the wires, by its id (epdsim::panel_infos()); empty: the default one
  // (213-ssd1680), which gives way to the panel a driver linked in-process announces as it
  // opens it (announce_panel()). An id no panel has gives the default one.
  std::string panel_id;
  // The glass's flex-cable revision (EPD213_SIM_REVISION): its picture's X offset in RAM and
  // its VCOM.
  Revision revision;
  // Keep every call in recording() and every refresh, busy period and event of the panel model
  // for the test face. Runs set up from the environment turn it off: their files hold the
  // record, and memory stays bounded however long they run.
  bool keep_recording = true;
};

// Config from the environment:
// - EPD213_SIM_BOARD: a board_name() (default pi4);
// - EPD213_SIM_PANEL: the panel's id (default: the one the driver opens, else 213-ssd1680); an
//   unknown id refuses the board as an unknown EPD213_SIM_BOARD does, with the ids there are;
// - EPD213_SIM_WIRING: the panel's lines, reset=N,dc=N,busy=N (default reset=17,dc=25,busy=24);
// - EPD213_SIM_FAULT: a comma-separated list of no-panel, busy-stuck, busy-unreadable,
//   no-link, no-gpiochip, gpiochip-denied, not-a-gpiochip, line-busy[:N] (default the panel's reset
//   line), no-spi,
//   spi-denied, spi-ioctl, spi-write-fails[:N] (from the Nth lgSpiWrite on, default the first),
//   pull-up-refused, no-probe;
// - EPD213_SIM_SIGNAL: a comma-separated list of INT@S or TERM@S, S in virtual seconds (e.g.
//   INT@5,INT@5.001): the signal is raised once, in the first call that takes the clock to S
//   or past it (a usleep then returns early with EINTR, as a real one does when a handler runs;
//   lguSleep sleeps on, as lgpio's does).
// An unknown board is not refused here: it goes into Config::board_unknown, so that opening
// the panel fails with the list of boards (as epd213::Errc::board_unknown) and the program
// decides what to do. An error for an unknown or malformed fault or
// signal entry.
Result<Config> config_from_env();

// The driver opens the panel `panel_id`: unless Config::panel_id fixed one, a controller model
// that has taken nothing yet is replaced by one of that panel. An unknown id changes nothing.
void announce_panel(const char *panel_id);

// A fresh board with the given config: clock 0, nothing open, recording empty.
void reset(const Config &config = {});
const Config &config();

// The peer on the panel's wires; reset() installs the controller model (panel.h) for
// PanelState::ready and a never-ready panel for PanelState::stuck_busy.
void attach(std::shared_ptr<Peer> peer);
std::shared_ptr<Peer> peer();

// The panel's wiring on the board set up (config().wiring).
const Wiring &wiring();
// "reset=17, dc=25, busy=24": the wiring as EPD213_SIM_WIRING spells it, with spaces.
std::string wiring_text(const Wiring &w);

uint64_t now_ns();
// Moves the clock on (raising any signal that falls due).
void advance_ns(uint64_t ns);
// What each call costs on the board set up (cost_of(config().board)).
Cost cost();
// The paths under which serial ports are present on the board set up: /dev/serial0 and
// /dev/ttyAMA0 (and /dev/ttyS0, or /dev/ttyAMA10 on a Pi 5), and /dev/ttyUSB0 when
// Config::usb_serial.
std::vector<std::string> serial_devices();

// Every call so far in order; empty when config().keep_recording is off.
const std::vector<Call> &recording();
// Calls recorded since `mark` (an index into recording(), e.g. a recording().size() taken earlier).
std::vector<Call> recording_since(size_t mark);

// Current level of a line as the board sees it (output level, or what an input would read).
int line_level(int gpio);

}  // namespace epdsim
