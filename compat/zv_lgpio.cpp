#include "zv_lgpio.h"

#include <lgpio.h>

#include <cstdio>

#include "board_core.h"

int Gpio_handle;
int SPI_handle;
int UART_handle;
int I2C_handle;
int Lgpio_read_error;

bool Lgpio_is_pi5(const char *probe_text) { return probe_text != nullptr && probe_text[0] != '\0'; }

int Lgpio_export(void) {
  epd213::Result<bool> pi5 = epd213::detail::probe_pi5();
  if (!pi5.ok()) {
    puts(pi5.error().message());
    return -1;
  }
  epd213::Result<epd213::detail::HeaderChip> chip = epd213::detail::open_header_chip(
      *pi5 ? epd213::detail::Prefer::pi5 : epd213::detail::Prefer::other);
  if (!chip.ok()) {
    Gpio_handle = LG_CANNOT_OPEN_CHIP;
    // Only the simulated board gives board_unknown here (its EPD213_SIM_BOARD names no board):
    // that is the simulator's complaint, on standard error as its others.
    if (chip.error().code() == epd213::Errc::board_unknown)
      std::fprintf(stderr, "epd213 simulator: %s\n", chip.error().message());
    else
      puts(chip.error().message());
    return -1;
  }
  Gpio_handle = chip->handle;
  puts(chip->rp1 ? "open pi 5 gpiochip" : "open pi gpiochip");
  return 0;
}

int Lgpio_set_pinmode(int pin, int mode) {
  int result = 0;
  if (mode == 1) {
    result = lgGpioClaimOutput(Gpio_handle, 0, pin, 0);
  } else if (mode == 0) {
    result = lgGpioClaimInput(Gpio_handle, LG_SET_PULL_UP, pin);
  }
  return result < 0 ? result : 0;
}

uint8_t Lgpio_read_pin(int pin) {
  const int level = lgGpioRead(Gpio_handle, pin);
  if (level < 0) {
    Lgpio_read_error = level;
    return LGPIO_READ_ERROR;
  }
  return static_cast<uint8_t>(level ? 1 : 0);
}

void Lgpio_write_pin(int pin, int level) { lgGpioWrite(Gpio_handle, pin, level); }

void LG_SPI_Init(int dev, int channel, int speed) {
  SPI_handle = lgSpiOpen(dev, channel, speed, 0);
}

void LG_SPI_writebyte(uint8_t value) {
  char byte = static_cast<char>(value);
  lgSpiWrite(SPI_handle, &byte, 1);
}

void LG_SPI_write_bytes(const uint8_t *bytes, int count) {
  lgSpiWrite(SPI_handle, reinterpret_cast<const char *>(bytes), count);
}

uint8_t LG_SPI_readbyte(void) {
  char byte = 0;
  lgSpiRead(SPI_handle, &byte, 1);
  return static_cast<uint8_t>(byte);
}

void delay(uint32_t ms) { epd213::detail::sleep_ms(ms); }

uint64_t LG_monotonic_ms(void) { return epd213::detail::monotonic_ns() / 1'000'000u; }

const char *Lgpio_error_text(int error) { return lguErrorText(error); }

void LG_UART_Init(const char *device, int baud) { UART_handle = lgSerialOpen(device, baud, 0); }

void LG_UART_writebyte(uint8_t value) { lgSerialWriteByte(UART_handle, value); }

int LG_UART_readbyte(void) { return lgSerialReadByte(UART_handle); }

void LG_UART_writebytes(const uint8_t *bytes, int count) {
  lgSerialWrite(UART_handle, reinterpret_cast<const char *>(bytes), count);
}

int LG_UART_readbytes(uint8_t *buffer, int count) {
  return lgSerialRead(UART_handle, reinterpret_cast<char *>(buffer), count);
}

void LG_I2C_Init(uint8_t address) { I2C_handle = lgI2cOpen(1, address, 0); }

void LG_PWM(int pin, float frequency, float duty) {
  lgTxPwm(Gpio_handle, pin, frequency, duty, 0, 0);
}
