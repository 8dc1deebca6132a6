#include "2inch13_epd.h"

#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "epd213/panel.h"
#include "panel_core.h"
#include "zv_lgpio.h"

using epd213::Errc;
using epd213::Error;
namespace core = epd213::detail;
using core::Command;
using core::UpdateOption;

namespace {

// The demo's link sends every data byte in a transfer of its own, after its own write of the
// data/command line.
core::Link demo_link() {
  core::Link l;
  l.transfer_bytes = 1;
  return l;
}

core::Link g_link = demo_link();

// The link over the board layer's handles, which callers may have set themselves.
core::Link &link() {
  g_link.chip = Gpio_handle;
  g_link.spi = SPI_handle;
  return g_link;
}

// A failure after bring-up ends the run with its line; a stop request ends it asleep.
void check(const Error &e) {
  if (e.ok()) return;
  if (e.code() == Errc::interrupted) EPD_Stop();
  puts(e.message());
  exit(EPD_EXIT_PANEL);
}

// SIGINT and SIGTERM as stop requests, for the rest of the run.
const epd213::StopSignals &stop_signals() {
  static epd213::StopSignals signals;
  return signals;
}

void reset_pulse(void) { check(core::reset_pulse(link())); }

void update(UpdateOption option) { check(core::update(link(), option)); }

void write_command(Command c) { check(core::command(link(), c)); }

template <typename ByteAt>
void send_data(size_t count, ByteAt byte_at) {
  check(core::send_data(link(), count, byte_at));
}

}  // namespace

void EPD_Catch_Signals(void) {
  // Each line goes out as it is printed, so that a run ended at once keeps what it said.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  stop_signals();
}

bool EPD_Stop_Requested(void) { return epd213::stop_requested(); }

void EPD_Stop(void) {
  core::shut_down(link());
  Gpio_handle = -1;
  SPI_handle = -1;
  const int signal = stop_signals().signal();
  exit(128 + (signal != 0 ? signal : SIGINT));
}

void EPD_GPIO_Init(void) {
  if (Lgpio_export() < 0) exit(EPD_EXIT_BOARD);  // Lgpio_export has said why
  core::Link &l = link();
  const Error e = core::open_lines_and_spi(l, EPD_SPI_DEVICE, EPD_SPI_CHANNEL, EPD_SPI_SPEED);
  Gpio_handle = l.chip;
  SPI_handle = l.spi;
  if (!e.ok()) {
    puts(e.message());
    exit(EPD_EXIT_BOARD);
  }
}

void Epaper_Write_Command(uint8_t command) { check(core::command(link(), command)); }

void Epaper_Write_Data(uint8_t data) { check(core::data(link(), data)); }

void Epaper_READBUSY(void) { check(core::busy_wait(link())); }

void EPD_HW_Init(void) { check(core::init_full(link())); }

void EPD_Update(void) { update(UpdateOption::full); }

void EPD_WhiteScreen_White(void) {
  write_command(Command::write_bw_ram);
  send_data(FRAME_BYTES, [](size_t) { return uint8_t{0xFF}; });
  EPD_Update();
}

void EPD_DeepSleep(void) { check(core::deep_sleep(link())); }

void EPD_HW_Init_Fast(void) { check(core::init_fast(link())); }

void EPD_Update_Fast(void) { update(UpdateOption::fast); }

uint8_t EPD_ColumnShift(const uint8_t *row, int j) {
  if (j == 0) return static_cast<uint8_t>(0xFC | (row[0] >> 6));
  return static_cast<uint8_t>(((row[j - 1] << 2) & 0xFF) | (row[j] >> 6));
}

namespace {

// Each byte computed from the picture as it is sent.
void send_shifted_frame(const uint8_t *picture) {
  send_data(FRAME_BYTES, [picture](size_t i) {
    return EPD_ColumnShift(picture + ROW_BYTES * (i / ROW_BYTES), static_cast<int>(i % ROW_BYTES));
  });
}

// The demo's RAM range of a window: X counting down from byte 15 - x / 8, rows y to
// y + rows - 1 (the five-window form from one row above y, but with the high byte of y itself),
// and then its quirk: each byte of the Y range sent as 249 minus itself.
core::RamRange demo_range(uint32_t x, uint32_t y, uint32_t rows, uint32_t width,
                          bool from_row_before) {
  const uint32_t xb = x / 8;
  const uint32_t start = from_row_before ? y - 1 : y;
  const uint32_t first = from_row_before && y <= 255 ? start & 0xFF : start;
  core::RamRange r =
      core::ram_range(core::kLastXByte - xb, core::kRowBytes - xb - width / 8, first, y + rows - 1);
  const auto mirrored = [](uint16_t v) {
    return static_cast<uint16_t>(core::low(core::kLastGate - core::high(v)) << 8 |
                                 core::low(core::kLastGate - core::low(v)));
  };
  r.y_start = mirrored(r.y_start);
  r.y_end = mirrored(r.y_end);
  return r;
}

void send_window(uint32_t x, uint32_t y, const uint8_t *data, uint32_t rows, uint32_t width,
                 bool from_row_before) {
  check(
      core::send(link(), core::range_steps(demo_range(x, y, rows, width, from_row_before)).steps));
  write_command(Command::write_bw_ram);
  send_data(rows * width / 8, [data](size_t i) { return data[i]; });
}

void begin_windows(void) {
  reset_pulse();
  check(core::send(link(), core::border_step(epd213::Refresh::partial)));  // keep the border
}

}  // namespace

void EPD_WhiteScreen_ALL_Fast(const uint8_t *picture) {
  write_command(Command::write_bw_ram);
  send_shifted_frame(picture);
  EPD_Update_Fast();
}

void EPD_WhiteScreen_ALL(const uint8_t *picture) {
  write_command(Command::write_bw_ram);
  send_shifted_frame(picture);
  EPD_Update();
}

void EPD_SetRAMValue_BaseMap(const uint8_t *picture) {
  write_command(Command::write_bw_ram);
  send_shifted_frame(picture);
  write_command(Command::write_old_ram);
  send_shifted_frame(picture);
  EPD_Update();
}

EPD_WindowBytes EPD_Window(uint32_t x, uint32_t y, uint32_t rows, uint32_t width,
                           bool from_row_before) {
  const core::RangeSteps s = core::range_steps(demo_range(x, y, rows, width, from_row_before));
  EPD_WindowBytes w{};
  std::copy_n(s.steps[0].data, 2, w.x_range);
  std::copy_n(s.steps[1].data, 4, w.y_range);
  w.x_counter = s.steps[2].data[0];
  std::copy_n(s.steps[3].data, 2, w.y_counter);
  return w;
}

void EPD_Dis_Part(uint32_t x, uint32_t y, const uint8_t *data, uint32_t rows, uint32_t width) {
  begin_windows();
  send_window(x, y, data, rows, width, false);
  EPD_Part_Update();
}

void EPD_Dis_Part_myself(uint32_t x1, uint32_t y1, const uint8_t *data1, uint32_t x2, uint32_t y2,
                         const uint8_t *data2, uint32_t x3, uint32_t y3, const uint8_t *data3,
                         uint32_t x4, uint32_t y4, const uint8_t *data4, uint32_t x5, uint32_t y5,
                         const uint8_t *data5, uint32_t rows, uint32_t width) {
  begin_windows();
  send_window(x1, y1, data1, rows, width, true);
  send_window(x2, y2, data2, rows, width, true);
  send_window(x3, y3, data3, rows, width, true);
  send_window(x4, y4, data4, rows, width, true);
  send_window(x5, y5, data5, rows, width, true);
  EPD_Part_Update();
}

void EPD_Part_Update(void) { update(UpdateOption::partial); }

void EPD_HW_Init_GUI(void) { check(core::init_drawing(link())); }

void EPD_Display(const uint8_t *buffer) {
  write_command(Command::write_bw_ram);
  send_data(FRAME_BYTES, [buffer](size_t i) { return buffer[i]; });
  EPD_Update();
}
