// Panel driver for the 2.13-inch 122 x 250 black/white e-paper panel, the demo's C functions over
// the panel core (panel/panel_core.h): byte framing, busy wait, initialisations, RAM writes,
// update triggers and deep sleep. Every data byte goes out in an SPI transfer of its own.
#pragma once

#include <cstdint>

#include "protocol.h"

// The glass: 122 pixels across the short side, 250 gate rows; a RAM row is 16 bytes (128
// bits, 122 shown).
inline constexpr int PANEL_WIDTH = epd213::kGlassHeight;
inline constexpr int PANEL_HEIGHT = epd213::detail::kGates;
inline constexpr int ROW_BYTES = epd213::detail::kRowBytes;
inline constexpr int FRAME_BYTES = epd213::detail::kFrameBytes;

// Wiring (BCM line numbers) and link: the driver's defaults (epd213::PanelConfig's). Reset is
// active low; data/command is 0 for a command byte, 1 for a data byte; busy is 1 while the
// panel is busy.
inline constexpr int PIN_RST = epd213::detail::kDefaults.reset_pin;
inline constexpr int PIN_DC = epd213::detail::kDefaults.dc_pin;
inline constexpr int PIN_BUSY = epd213::detail::kDefaults.busy_pin;
inline constexpr int EPD_SPI_DEVICE = epd213::detail::kDefaults.spi_device;
inline constexpr int EPD_SPI_CHANNEL = epd213::detail::kDefaults.spi_channel;
inline constexpr int EPD_SPI_SPEED = epd213::detail::kDefaults.spi_hz;

// Exit statuses of a run that cannot go on. Each is preceded by one line on standard output
// that says what happened.
inline constexpr int EPD_EXIT_BOARD = 2;  // GPIO chip, a panel line or SPI could not be opened
// The link failed after bring-up: the panel never became ready, busy is unreadable, a refresh
// did not start (nothing reaches the panel), or an SPI write failed.
inline constexpr int EPD_EXIT_PANEL = 3;

// Catches SIGINT and SIGTERM: the run stops at the driver's next safe point (after the current
// busy wait, between two bytes of a frame, in a pause) with the panel in deep sleep, the lines
// and SPI released, and exits 130 or 143. A second signal ends the run at once.
void EPD_Catch_Signals(void);
// Whether a stop was asked for; EPD_Stop carries it out: deep sleep when the panel is awake,
// lines and SPI released, exit 128 + the signal's number.
bool EPD_Stop_Requested(void);
[[noreturn]] void EPD_Stop(void);

// Opens the GPIO chip, claims reset and data/command as outputs (low) and busy as an input
// with pull-up, opens SPI. Stops the program when any of them fails.
void EPD_GPIO_Init(void);

void Epaper_Write_Command(uint8_t command);
void Epaper_Write_Data(uint8_t data);
// Returns once the busy line reads 0. Stops the program when it stays high for the driver's
// busy limit (epd213::PanelConfig's default, 10 s; the slowest refresh takes about 3 s) or
// cannot be read. The update triggers also stop it when the busy line
// does not rise within 50 ms of the refresh start (nothing reaches the panel), and every
// command and data byte when its SPI write fails.
void Epaper_READBUSY(void);

// Full refresh.
void EPD_HW_Init(void);
void EPD_Update(void);
void EPD_WhiteScreen_White(void);
void EPD_DeepSleep(void);

// Fast refresh and full-frame pictures. A full-frame picture is FRAME_BYTES bytes: 250 stored
// rows of 16 bytes, MSB first, 1 = white; pixels 122-127 of a row are padding. It is a landscape
// picture stored column by column: stored row r is column r from the left, pixel p of a row is
// pixel row p from the top.
void EPD_HW_Init_Fast(void);
void EPD_Update_Fast(void);
void EPD_WhiteScreen_ALL_Fast(const uint8_t *picture);
void EPD_WhiteScreen_ALL(const uint8_t *picture);
// Byte `j` (0-15) sent for one stored row of 16 bytes: the row moved six pixels towards its
// end with white fill in front, the six padding pixels dropped.
uint8_t EPD_ColumnShift(const uint8_t *row, int j);

// Partial refresh. A window is x, y, rows, width (unsigned 32-bit): only x / 8 and width / 8
// are used across the rows; its data are (rows * width) / 8 bytes sent unchanged.
void EPD_SetRAMValue_BaseMap(const uint8_t *picture);
void EPD_Dis_Part(uint32_t x, uint32_t y, const uint8_t *data, uint32_t rows, uint32_t width);
void EPD_Dis_Part_myself(uint32_t x1, uint32_t y1, const uint8_t *data1, uint32_t x2, uint32_t y2,
                         const uint8_t *data2, uint32_t x3, uint32_t y3, const uint8_t *data3,
                         uint32_t x4, uint32_t y4, const uint8_t *data4, uint32_t x5, uint32_t y5,
                         const uint8_t *data5, uint32_t rows, uint32_t width);
void EPD_Part_Update(void);

// The address bytes of one window: data of 0x44 (X range), 0x45 (Y range, each byte sent as
// 249 minus itself), 0x4E (X counter) and 0x4F (Y counter). `from_row_before` gives the
// five-window form, which starts one row above y.
struct EPD_WindowBytes {
  uint8_t x_range[2];
  uint8_t y_range[4];
  uint8_t x_counter;
  uint8_t y_counter[2];
};
EPD_WindowBytes EPD_Window(uint32_t x, uint32_t y, uint32_t rows, uint32_t width,
                           bool from_row_before);

// Drawing mode: X counts up from byte 0, so a canvas buffer lands in RAM unchanged.
void EPD_HW_Init_GUI(void);
void EPD_Display(const uint8_t *buffer);
