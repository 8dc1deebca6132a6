// Panel driver for the 2.13-inch 122 x 250 black/white e-paper panel: byte framing, busy wait,
// initialisations, RAM writes, update triggers and deep sleep.
#pragma once

#include <cstdint>

inline constexpr int PANEL_WIDTH = 122;   // pixels across the short side
inline constexpr int PANEL_HEIGHT = 250;  // gate rows
inline constexpr int ROW_BYTES = 16;      // bytes of one RAM row (128 bits, 122 shown)
inline constexpr int FRAME_BYTES = PANEL_HEIGHT * ROW_BYTES;

// Wiring (BCM line numbers) and link.
inline constexpr int PIN_RST = 17;   // reset, active low
inline constexpr int PIN_DC = 25;    // 0 = command byte, 1 = data byte
inline constexpr int PIN_BUSY = 24;  // 1 = panel busy
inline constexpr int EPD_SPI_DEVICE = 0;
inline constexpr int EPD_SPI_CHANNEL = 0;
inline constexpr int EPD_SPI_SPEED = 8000000;

// Exit statuses of a run that cannot go on. Each is preceded by one line on standard output
// that says what happened.
inline constexpr int EPD_EXIT_BOARD = 2;  // GPIO chip, a panel line or SPI could not be opened
inline constexpr int EPD_EXIT_PANEL = 3;  // the panel never became ready, or busy is unreadable

// Longest wait for the panel to become ready, in milliseconds of a monotonic clock. The
// slowest refresh takes about 3 s; tests shorten it.
extern uint32_t EPD_busy_timeout_ms;

// Opens the GPIO chip, claims reset and data/command as outputs (low) and busy as an input
// with pull-up, opens SPI. Stops the program when any of them fails.
void EPD_GPIO_Init(void);

void Epaper_Write_Command(uint8_t command);
void Epaper_Write_Data(uint8_t data);
// Returns once the busy line reads 0. Stops the program when it stays high for
// EPD_busy_timeout_ms or cannot be read.
void Epaper_READBUSY(void);

// Full refresh.
void EPD_HW_Init(void);
void EPD_Update(void);
void EPD_WhiteScreen_White(void);
void EPD_DeepSleep(void);
