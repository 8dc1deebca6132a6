#include "2inch13_epd.h"

#include <cstdio>
#include <cstdlib>

#include "zv_lgpio.h"

uint32_t EPD_busy_timeout_ms = 10000;

namespace {

[[noreturn]] void stop(int status, const char *message) {
  puts(message);
  exit(status);
}

void claim(int pin, int mode, const char *role) {
  const int result = Lgpio_set_pinmode(pin, mode);
  if (result < 0) {
    char message[160];
    snprintf(message, sizeof message,
             "cannot claim GPIO %d (%s): %s; is another program using the line?", pin, role,
             Lgpio_error_text(result));
    stop(EPD_EXIT_BOARD, message);
  }
}

// One step of a fixed sequence: a command, its data bytes, then a busy wait if asked.
struct Step {
  uint8_t command;
  uint8_t count;
  uint8_t data[4];
  bool busy_after;
};

template <size_t N>
void send(const Step (&steps)[N]) {
  for (const Step &step : steps) {
    Epaper_Write_Command(step.command);
    for (uint8_t i = 0; i < step.count; ++i) Epaper_Write_Data(step.data[i]);
    if (step.busy_after) Epaper_READBUSY();
  }
}

void reset_pulse(void) {
  Lgpio_write_pin(PIN_RST, 0);
  delay(10);
  Lgpio_write_pin(PIN_RST, 1);
  delay(10);
}

// Driver output control for 250 gates, with 10 ms before each data byte.
void driver_output_slow(void) {
  Epaper_Write_Command(0x01);
  const uint8_t data[] = {0xF9, 0x00, 0x00};
  for (uint8_t byte : data) {
    delay(10);
    Epaper_Write_Data(byte);
  }
}

void update(uint8_t option) {
  Epaper_Write_Command(0x22);
  Epaper_Write_Data(option);
  Epaper_Write_Command(0x20);
  Epaper_READBUSY();
}

}  // namespace

void EPD_GPIO_Init(void) {
  if (Lgpio_export() < 0) exit(EPD_EXIT_BOARD);  // Lgpio_export has said why
  claim(PIN_RST, 1, "panel reset");
  claim(PIN_DC, 1, "panel data/command");
  claim(PIN_BUSY, 0, "panel busy");
  LG_SPI_Init(EPD_SPI_DEVICE, EPD_SPI_CHANNEL, EPD_SPI_SPEED);
  if (SPI_handle < 0) {
    char message[160];
    snprintf(message, sizeof message,
             "cannot open SPI %d.%d: %s; is SPI enabled (raspi-config, Interface Options)?",
             EPD_SPI_DEVICE, EPD_SPI_CHANNEL, Lgpio_error_text(SPI_handle));
    stop(EPD_EXIT_BOARD, message);
  }
}

void Epaper_Write_Command(uint8_t command) {
  Lgpio_write_pin(PIN_DC, 0);
  LG_SPI_writebyte(command);
}

void Epaper_Write_Data(uint8_t data) {
  Lgpio_write_pin(PIN_DC, 1);
  LG_SPI_writebyte(data);
}

void Epaper_READBUSY(void) {
  const uint64_t start = LG_monotonic_ms();
  for (;;) {
    const uint8_t level = Lgpio_read_pin(PIN_BUSY);
    if (level == 0) return;
    if (level == LGPIO_READ_ERROR) {
      char message[160];
      snprintf(message, sizeof message,
               "cannot read the panel's busy line (GPIO %d): %s; check the wiring of BUSY",
               PIN_BUSY, Lgpio_error_text(Lgpio_read_error));
      stop(EPD_EXIT_PANEL, message);
    }
    if (LG_monotonic_ms() - start >= EPD_busy_timeout_ms) {
      char message[160];
      snprintf(message, sizeof message,
               "panel not ready: busy line (GPIO %d) still high after %g s; is the panel "
               "connected and powered?",
               PIN_BUSY, EPD_busy_timeout_ms / 1000.0);
      stop(EPD_EXIT_PANEL, message);
    }
  }
}

void EPD_HW_Init(void) {
  static constexpr Step setup[] = {
      {0x11, 1, {0x02}, false},                    // data entry: X down, Y up
      {0x44, 2, {0x0F, 0x00}, false},              // X window bytes 15..0
      {0x45, 4, {0x00, 0x00, 0xF9, 0x00}, false},  // Y window rows 0..249
      {0x4E, 1, {0x0F}, false},                    // X counter
      {0x4F, 2, {0x00, 0x00}, false},              // Y counter
      {0x3C, 1, {0x05}, false},                    // border waveform
      {0x21, 2, {0x00, 0x80}, false},              // display update control 1
      {0x18, 1, {0x80}, true},                     // internal temperature sensor
  };
  reset_pulse();
  Epaper_READBUSY();
  Epaper_Write_Command(0x12);  // software reset
  Epaper_READBUSY();
  driver_output_slow();
  send(setup);
}

void EPD_Update(void) { update(0xF7); }

void EPD_WhiteScreen_White(void) {
  Epaper_Write_Command(0x24);
  for (int i = 0; i < FRAME_BYTES; ++i) Epaper_Write_Data(0xFF);
  EPD_Update();
}

void EPD_DeepSleep(void) {
  Epaper_Write_Command(0x10);
  Epaper_Write_Data(0x01);
  delay(100);
}
