// Board I/O, the demo's C functions: plain functions over the board core (board/board_core.h,
// the one caller of lgpio), with the lgpio handles kept in process-wide globals so that no
// caller sees a handle, and lgpio's results handed on as they are.
#pragma once

#include <cstdint>

// lgpio handles, or the negative lgpio error an open returned. 0 until first set.
extern int Gpio_handle;
extern int SPI_handle;
extern int UART_handle;
extern int I2C_handle;

// What Lgpio_read_pin returns when lgGpioRead fails: neither level, so a caller can tell
// "cannot read" from "low" and "high". The lgpio error is kept in Lgpio_read_error.
inline constexpr uint8_t LGPIO_READ_ERROR = 0xFF;
// The negative result of the last failed lgGpioRead; 0 when none has failed.
extern int Lgpio_read_error;

// Opens the 40-pin header's GPIO chip into Gpio_handle, found by its label whatever its number
// (pinctrl-rp1 on a Pi 5 and Compute Module 5, pinctrl-bcm2711 on a Pi 4, pinctrl-bcm2835 on
// earlier models; the probe below says which to look for first), and prints "open pi 5
// gpiochip" for pinctrl-rp1, "open pi gpiochip" otherwise. When the probe cannot run or no chip
// opens, prints one line naming the cause and returns -1; 0 on success.
int Lgpio_export(void);
// The board-model decision: `probe_text` is what the first read of the probe pipeline
// "cat /proc/cpuinfo | grep 'Pi 5'" gave (nullptr when it gave nothing). Any text means some
// line of /proc/cpuinfo contains "Pi 5": a Raspberry Pi 5.
bool Lgpio_is_pi5(const char *probe_text);

// Mode 1 claims `pin` as an output driven low; mode 0 as an input with the pull-up; any other
// mode claims nothing. Returns 0, or lgpio's negative error when the claim fails.
int Lgpio_set_pinmode(int pin, int mode);
// The line's level, 0 or 1; LGPIO_READ_ERROR when the line cannot be read.
uint8_t Lgpio_read_pin(int pin);
void Lgpio_write_pin(int pin, int level);

// Opens SPI `dev`.`channel` in mode 0 at `speed` bits per second into SPI_handle.
void LG_SPI_Init(int dev, int channel, int speed);
// One SPI transfer of exactly one byte.
void LG_SPI_writebyte(uint8_t value);
// One SPI transfer of `count` bytes.
void LG_SPI_write_bytes(const uint8_t *bytes, int count);
// One byte read over SPI; 0 when the read fails.
uint8_t LG_SPI_readbyte(void);

// Sleeps once, through lgpio, for `ms` milliseconds.
void delay(uint32_t ms);
// Milliseconds on a monotonic clock (unaffected by the wall clock being set), for time limits.
uint64_t LG_monotonic_ms(void);
// lgpio's text for one of its negative error codes.
const char *Lgpio_error_text(int error);

// Serial, I2C and PWM for other devices on the board. As above, results are not looked at: a
// failed open leaves lgpio's negative error in UART_handle or I2C_handle, and later calls on
// it fail silently.

// Opens the serial device `device` (e.g. "/dev/serial0") at `baud`, flags 0, into UART_handle.
void LG_UART_Init(const char *device, int baud);
void LG_UART_writebyte(uint8_t value);
// The byte read (0-255), or lgpio's negative error, e.g. when no byte is waiting.
int LG_UART_readbyte(void);
void LG_UART_writebytes(const uint8_t *bytes, int count);
// Reads up to `count` waiting bytes into `buffer`. The number read, or lgpio's negative error.
int LG_UART_readbytes(uint8_t *buffer, int count);
// Opens the device at `address` on I2C bus 1, flags 0, into I2C_handle. A second call replaces
// the handle without closing the first device.
void LG_I2C_Init(uint8_t address);
// Starts PWM on `pin` of the GPIO chip in Gpio_handle (Lgpio_export first): `frequency` in Hz,
// `duty` in percent, until changed (no pulse limit).
void LG_PWM(int pin, float frequency, float duty);
