/*
 * Passes pin, bus, PWM and timing calls on to the board core, with the handle an earlier open left
 * in a global. Lgpio_export has to come before the pin and PWM calls, and each bus's Init before
 * its transfers, because no function here checks a handle first.
 */
#include "zv_lgpio.h"

#include <cstdio>

#include "board_core.h"

namespace core = epd213::detail;
namespace lg = epd213::detail::lg;

int Gpio_handle;
int SPI_handle;
int UART_handle;
int I2C_handle;
int Lgpio_read_error;

bool Lgpio_is_pi5(const char *probe_text) { return probe_text != nullptr && probe_text[0] != '\0'; }

int Lgpio_export(void) {
  epd213::Result<bool> pi5 = core::probe_pi5();
  // Returns before Gpio_handle is touched, so a handle from an earlier export stays in place.
  if (!pi5.ok()) {
    puts(pi5.error().message());
    return -1;
  }
  epd213::Result<core::HeaderChip> chip =
      core::open_header_chip(*pi5 ? core::Prefer::pi5 : core::Prefer::other);
  if (!chip.ok()) {
    // Replaces any earlier handle, so later pin calls see the failure.
    Gpio_handle = lg::kCannotOpenChip;
    // board_unknown here is a stand-in's refusal of every chip, passed on as it says.
    if (chip.error().code() == epd213::Errc::board_unknown)
      core::report_stand_in_refusal(chip.error().message());
    else
      puts(chip.error().message());
    return -1;
  }
  Gpio_handle = chip->handle;
  // Goes by the chip that opened, which need not be the one the probe preferred.
  puts(chip->rp1 ? "open pi 5 gpiochip" : "open pi gpiochip");
  return 0;
}

int Lgpio_set_pinmode(int pin, int mode) {
  // Stays 0 for an unknown mode, which therefore reports success.
  int result = 0;
  if (mode == 1) {
    result = lg::claim_output(Gpio_handle, pin, 0);
  } else if (mode == 0) {
    result = lg::claim_input_pull_up(Gpio_handle, pin);
  }
  return result < 0 ? result : 0;
}

uint8_t Lgpio_read_pin(int pin) {
  const int level = lg::read(Gpio_handle, pin);
  if (level < 0) {
    // A later good read does not reset this, so it is current only right after LGPIO_READ_ERROR.
    Lgpio_read_error = level;
    return LGPIO_READ_ERROR;
  }
  return static_cast<uint8_t>(level ? 1 : 0);
}

void Lgpio_write_pin(int pin, int level) { lg::write(Gpio_handle, pin, level); }

void LG_SPI_Init(int dev, int channel, int speed) {
  SPI_handle = lg::spi_open(dev, channel, speed);
}

void LG_SPI_writebyte(uint8_t value) { lg::spi_write(SPI_handle, &value, 1); }

void LG_SPI_write_bytes(const uint8_t *bytes, int count) {
  lg::spi_write(SPI_handle, bytes, count);
}

uint8_t LG_SPI_readbyte(void) {
  // The read's result is dropped; this preset is what a failure returns.
  uint8_t byte = 0;
  lg::spi_read(SPI_handle, &byte, 1);
  return byte;
}

void delay(uint32_t ms) { core::sleep_ms(ms); }

// Division truncates: 1,999,999 ns gives 1.
uint64_t LG_monotonic_ms(void) { return core::monotonic_ns() / 1'000'000u; }

const char *Lgpio_error_text(int error) { return core::lgpio_text(error); }

void LG_UART_Init(const char *device, int baud) { UART_handle = lg::serial_open(device, baud); }

void LG_UART_writebyte(uint8_t value) { lg::serial_write_byte(UART_handle, value); }

int LG_UART_readbyte(void) { return lg::serial_read_byte(UART_handle); }

void LG_UART_writebytes(const uint8_t *bytes, int count) {
  lg::serial_write(UART_handle, bytes, count);
}

int LG_UART_readbytes(uint8_t *buffer, int count) {
  return lg::serial_read(UART_handle, buffer, count);
}

void LG_I2C_Init(uint8_t address) { I2C_handle = lg::i2c_open(1, address); }

// Shares the pin calls' chip handle, so a failed export affects PWM too.
void LG_PWM(int pin, float frequency, float duty) { lg::pwm(Gpio_handle, pin, frequency, duty); }
