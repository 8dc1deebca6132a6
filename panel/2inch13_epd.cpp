/*
 * Drives an e-paper panel by bit-level commands over SPI plus three GPIO lines, blocking the
 * caller until each refresh ends. EPD_GPIO_Init has to run first, then one of the initialisations,
 * which set the RAM window, counters and scan direction that the whole-frame writers rely on. A
 * picture then goes into controller RAM through Epaper_Write_Command and Epaper_Write_Data, and
 * update() makes it visible. Failures are not returned: stop() prints one line and ends the
 * process. The state kept here is the busy timeout; the SPI handle is a global shared with the
 * lgpio wrapper.
 */
#include "2inch13_epd.h"

#include <cstdio>
#include <cstdlib>

#include "zv_lgpio.h"

// Applies to each busy wait separately, since Epaper_READBUSY starts its own clock on every call.
uint32_t EPD_busy_timeout_ms = 10000;

namespace {

// Callers depend on this not returning: claim() would carry on without its pin, and the busy loop
// would go on polling. exit() flushes the printed line.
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
  // Four bytes is the longest data any table needs (the Y window). count must not exceed 4, as
  // send() does not check it.
  uint8_t data[4];
  bool busy_after;
};

// N is deduced from the array, so a table needs no terminator, but a plain pointer cannot be
// passed.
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
  // 0xF9 is 249, the gate count minus 1, low byte first.
  const uint8_t data[] = {0xF9, 0x00, 0x00};
  for (uint8_t byte : data) {
    delay(10);
    Epaper_Write_Data(byte);
  }
}

// The start of the full-refresh and drawing-mode initialisations: hardware and software reset,
// each waited for, then driver output control.
void reset_and_drive_250_gates(void) {
  reset_pulse();
  Epaper_READBUSY();
  Epaper_Write_Command(0x12);  // software reset
  Epaper_READBUSY();
  driver_output_slow();
}

// RAM must already hold the picture. 0x22 only selects the sequence; 0x20 starts it, and the busy
// wait then holds the caller until the panel has finished.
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
  // LG_SPI_Init's outcome is read from the global SPI_handle; a negative value is also the error
  // code that goes into the message.
  if (SPI_handle < 0) {
    char message[160];
    snprintf(message, sizeof message,
             "cannot open SPI %d.%d: %s; is SPI enabled (raspi-config, Interface Options)?",
             EPD_SPI_DEVICE, EPD_SPI_CHANNEL, Lgpio_error_text(SPI_handle));
    stop(EPD_EXIT_BOARD, message);
  }
}

// The data/command line is set before the byte is clocked out, because its level tells the
// controller how to take that byte. Both writers set it every time, so neither depends on what was
// sent before.
void Epaper_Write_Command(uint8_t command) {
  Lgpio_write_pin(PIN_DC, 0);
  LG_SPI_writebyte(command);
}

void Epaper_Write_Data(uint8_t data) {
  Lgpio_write_pin(PIN_DC, 1);
  LG_SPI_writebyte(data);
}

// The line is read before the clock is checked, so a ready panel passes even with a timeout of 0.
// Busy is an input with pull-up, so an unconnected line reads high and ends in the timeout
// message.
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
  reset_and_drive_250_gates();
  send(setup);
}

void EPD_Update(void) { update(0xF7); }

void EPD_WhiteScreen_White(void) {
  Epaper_Write_Command(0x24);
  // White is all 1 bits, so these 250 * 16 = 4000 bytes need no column shift.
  for (int i = 0; i < FRAME_BYTES; ++i) Epaper_Write_Data(0xFF);
  EPD_Update();
}

// Mode 0x01 keeps RAM. A fixed delay follows instead of a busy wait; waking the panel takes the
// reset pulse with which each initialisation begins.
void EPD_DeepSleep(void) {
  Epaper_Write_Command(0x10);
  Epaper_Write_Data(0x01);
  delay(100);
}

void EPD_HW_Init_Fast(void) {
  // Order matters here: the first 0x22/0x20 pair loads a temperature, the 0x1A write then replaces
  // it, and the second pair loads the waveform for the replaced value. Both activations must
  // finish before the next command, hence their busy waits.
  static constexpr Step setup[] = {
      {0x12, 0, {}, true},                         // software reset
      {0x01, 3, {0x27, 0x01, 0x00}, false},        // driver output control
      {0x11, 1, {0x02}, false},                    // data entry: X down, Y up
      {0x44, 2, {0x0F, 0x00}, false},              // X window bytes 15..0
      {0x45, 4, {0x00, 0x00, 0xF9, 0x00}, false},  // Y window rows 0..249
      {0x18, 1, {0x80}, false},                    // internal temperature sensor
      {0x22, 1, {0xB1}, false},                    // load temperature and waveform
      {0x20, 0, {}, true},
      {0x4E, 1, {0x0F}, false},                    // X counter
      {0x4F, 2, {0x00, 0x00}, false},              // Y counter
      {0x1A, 2, {0x64, 0x00}, false},              // temperature register: 100 degrees
      {0x22, 1, {0x91}, false},                    // load the waveform for that temperature
      {0x20, 0, {}, true},
  };
  reset_pulse();
  send(setup);
}

// Displays with the waveform already loaded, so EPD_HW_Init_Fast has to come first.
void EPD_Update_Fast(void) { update(0xC7); }

// Returns byte j of a row moved right by 6 bits, the 128 - 122 spare bits of a RAM row. Six 1 bits
// fill the front and the row's last six bits drop out. With row[0] = 0x80 and row[1] = 0x40, byte
// 0 is 0xFC | 2 = 0xFE and byte 1 is 0x00 | 1 = 0x01.
uint8_t EPD_ColumnShift(const uint8_t *row, int j) {
  if (j == 0) return static_cast<uint8_t>(0xFC | (row[0] >> 6));
  return static_cast<uint8_t>(((row[j - 1] << 2) & 0xFF) | (row[j] >> 6));
}

namespace {

// Shifts each row by itself, so no bits carry into the next row. The picture must hold 4000 bytes.
void send_shifted_frame(const uint8_t *picture) {
  for (int r = 0; r < PANEL_HEIGHT; ++r)
    for (int j = 0; j < ROW_BYTES; ++j) Epaper_Write_Data(EPD_ColumnShift(picture + ROW_BYTES * r, j));
}

void send_window(uint32_t x, uint32_t y, const uint8_t *data, uint32_t rows, uint32_t width,
                 bool from_row_before) {
  const EPD_WindowBytes w = EPD_Window(x, y, rows, width, from_row_before);
  const Step header[] = {
      {0x44, 2, {w.x_range[0], w.x_range[1]}, false},
      {0x45, 4, {w.y_range[0], w.y_range[1], w.y_range[2], w.y_range[3]}, false},
      {0x4E, 1, {w.x_counter}, false},
      {0x4F, 2, {w.y_counter[0], w.y_counter[1]}, false},
  };
  send(header);
  Epaper_Write_Command(0x24);
  // width must be a multiple of 8: 24 rows of 16 pixels take 48 bytes. The bytes go out unshifted.
  const uint32_t count = rows * width / 8;
  for (uint32_t i = 0; i < count; ++i) Epaper_Write_Data(data[i]);
}

// Runs once per partial refresh, so five windows share one pulse and one border setting.
void begin_windows(void) {
  reset_pulse();
  Epaper_Write_Command(0x3C);  // border waveform: keep the border
  Epaper_Write_Data(0x80);
}

}  // namespace

void EPD_WhiteScreen_ALL_Fast(const uint8_t *picture) {
  Epaper_Write_Command(0x24);
  send_shifted_frame(picture);
  EPD_Update_Fast();
}

void EPD_WhiteScreen_ALL(const uint8_t *picture) {
  Epaper_Write_Command(0x24);
  send_shifted_frame(picture);
  EPD_Update();
}

// Fills the old plane with the same picture, giving later partial refreshes a known image to
// compare against.
void EPD_SetRAMValue_BaseMap(const uint8_t *picture) {
  Epaper_Write_Command(0x24);
  send_shifted_frame(picture);
  Epaper_Write_Command(0x26);
  send_shifted_frame(picture);
  EPD_Update();
}

EPD_WindowBytes EPD_Window(uint32_t x, uint32_t y, uint32_t rows, uint32_t width, bool from_row_before) {
  const uint32_t xb = x / 8;
  // Only the start moves: y = 50 with 10 rows gives 49..59 instead of 50..59. The arithmetic is
  // unsigned, so y = 0 wraps here.
  const uint32_t start = from_row_before ? y - 1 : y;
  const uint32_t end = y + rows - 1;
  const uint8_t start_low = static_cast<uint8_t>(start);
  // The five-window form decides the high byte from y itself, not from the row before it.
  const uint8_t start_high = from_row_before && y <= 255 ? 0 : static_cast<uint8_t>(start >> 8);
  const uint8_t end_low = static_cast<uint8_t>(end);
  const uint8_t end_high = static_cast<uint8_t>(end >> 8);
  auto mirrored = [](uint8_t b) { return static_cast<uint8_t>(249 - b); };
  EPD_WindowBytes w{};
  // X counts down from byte 15, so the start is the larger number: x = 8 and width = 16 give bytes
  // 14 and 13. x is rounded down to a multiple of 8, and x + width must stay within 128.
  w.x_range[0] = static_cast<uint8_t>(15 - xb);
  w.x_range[1] = static_cast<uint8_t>(16 - xb - width / 8);
  w.y_range[0] = mirrored(start_low);
  w.y_range[1] = mirrored(start_high);
  w.y_range[2] = mirrored(end_low);
  w.y_range[3] = mirrored(end_high);
  w.x_counter = w.x_range[0];
  w.y_counter[0] = start_low;
  w.y_counter[1] = start_high;
  return w;
}

void EPD_Dis_Part(uint32_t x, uint32_t y, const uint8_t *data, uint32_t rows, uint32_t width) {
  begin_windows();
  send_window(x, y, data, rows, width, false);
  EPD_Part_Update();
}

void EPD_Dis_Part_myself(uint32_t x1, uint32_t y1, const uint8_t *data1,
                         uint32_t x2, uint32_t y2, const uint8_t *data2,
                         uint32_t x3, uint32_t y3, const uint8_t *data3,
                         uint32_t x4, uint32_t y4, const uint8_t *data4,
                         uint32_t x5, uint32_t y5, const uint8_t *data5,
                         uint32_t rows, uint32_t width) {
  // All five windows, equal in size, are in RAM before the single update, so they appear in one
  // refresh.
  begin_windows();
  send_window(x1, y1, data1, rows, width, true);
  send_window(x2, y2, data2, rows, width, true);
  send_window(x3, y3, data3, rows, width, true);
  send_window(x4, y4, data4, rows, width, true);
  send_window(x5, y5, data5, rows, width, true);
  EPD_Part_Update();
}

void EPD_Part_Update(void) { update(0xFF); }

void EPD_HW_Init_GUI(void) {
  static constexpr Step setup[] = {
      {0x11, 1, {0x03}, false},                    // data entry: X up, Y up
      {0x44, 2, {0x00, 0x0F}, false},              // X window bytes 0..15
      {0x45, 4, {0x00, 0x00, 0xF9, 0x00}, false},  // Y window rows 0..249
      {0x3C, 1, {0x05}, false},                    // border waveform
      {0x18, 1, {0x80}, false},                    // internal temperature sensor
      {0x4E, 1, {0x00}, false},                    // X counter
      {0x4F, 2, {0x00, 0x00}, true},               // Y counter
  };
  reset_and_drive_250_gates();
  send(setup);
}

// Belongs with EPD_HW_Init_GUI, whose X address counts up: the 4000 bytes go out as they are,
// without the column shift.
void EPD_Display(const uint8_t *buffer) {
  Epaper_Write_Command(0x24);
  for (int i = 0; i < FRAME_BYTES; ++i) Epaper_Write_Data(buffer[i]);
  EPD_Update();
}
