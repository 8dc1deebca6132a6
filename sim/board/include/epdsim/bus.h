// The simulated board's serial port, I2C bus 1 and PWM: their test face.
//
// They answer lgpio's lgSerial*, lgI2cOpen and lgTxPwm calls by lgpio's rules, and every call
// is recorded like the others (board.h). A test feeds the bytes the serial port's far end
// sends, reads back what the program wrote, and looks at which I2C devices were opened and
// which PWM each line carries. reset() (board.h) empties all of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace epdsim {

// The board's serial port is present under the paths serial_devices() (board.h) names; every
// handle opened on any of them reaches the same port. Any other path does not open ("can not
// open serial device", errno ENOENT).

// The baud rates lgpio accepts; any other is refused ("bad serial baud rate").
inline constexpr int kSerialBauds[] = {50,   75,   110,  134,  150,   200,   300,   600,    1200,
                                       1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

// Bytes the far end sends, queued behind those not yet read. lgSerialReadByte takes one
// ("ser read no data available" when none is queued); lgSerialRead takes up to its count
// (0 when none is queued).
void serial_feed(std::initializer_list<uint8_t> bytes);
void serial_feed(std::string_view text);
// Fed bytes the program has not read yet.
size_t serial_pending();
// Every byte the program has written to the port, in order, whichever handle wrote it.
const std::vector<uint8_t> &serial_written();
// Unplugs (false) or plugs back (true) the serial port: while unplugged every open fails with
// "can not open serial device". Handles already open stay usable.
void serial_present(bool present);

struct I2cDevice {
  int handle = -1;
  int bus = 0;
  int address = 0;
};
// The I2C devices open, in the order they were opened (lgI2cClose removes one).
const std::vector<I2cDevice> &i2c_devices();

// lgTxPwm's result: the entries left free in the line's transmit queue of kTxQueueEntries,
// kPwmStarted when it starts a PWM (which takes one) and kTxQueueEntries when it stops one.
// Stopping a line that carries none gives -86 ("bad PWM micros"); a line held by another
// program -104 ("GPIO not set as an output"). Starting or stopping claims the line as an output.
inline constexpr int kTxQueueEntries = 10;
inline constexpr int kPwmStarted = kTxQueueEntries - 1;

struct Pwm {
  int gpio = 0;
  float frequency_hz = 0;
  float duty_percent = 0;
  int offset_us = 0;
  int cycles = 0;         // 0: no limit
  uint64_t start_ns = 0;  // virtual time of the call that started it
};
// The PWM last started on `gpio`; none when it never was or a frequency of 0 stopped it.
std::optional<Pwm> pwm(int gpio);
// Whether `gpio` is still pulsing at the board's current virtual time: a PWM without a cycle
// limit runs until replaced or stopped, one with a limit for that many periods.
bool pwm_running(int gpio);

}  // namespace epdsim
