#include "demo.h"

#include <unistd.h>

#include <cstdio>

#include "2inch13_epd.h"
#include "pictures.h"

void delay_ms(uint32_t ms) {
  while (ms) {
    usleep(1000);
    --ms;
  }
}

void demo_closing(void) {
  EPD_HW_Init();
  EPD_WhiteScreen_White();
  EPD_DeepSleep();
}

void demo_picture_phase(void) {
  EPD_HW_Init_Fast();
  EPD_WhiteScreen_ALL_Fast(gImage_0);
  EPD_DeepSleep();
  delay_ms(2000);

  EPD_HW_Init_Fast();
  EPD_WhiteScreen_ALL_Fast(gImage_1);
  EPD_DeepSleep();
  delay_ms(2000);
}

namespace {

// One partial refresh per step of a minutes:seconds face from 00:00, up to and including 00:10.
void count(void) {
  // The face's windows: x across the panel, y along it, one 32-row, 64-pixel tile each.
  constexpr uint32_t x = 40, rows = 32, width = 64;
  constexpr uint32_t y_second_units = 188, y_second_tens = 156, y_colon = 114;
  constexpr uint32_t y_minute_units = 74, y_minute_tens = 42;
  auto tile = [](uint8_t digit) { return Num + 256 * digit; };

  for (uint8_t minute_tens = 0; minute_tens <= 5; ++minute_tens) {
    for (uint8_t minute_units = 0; minute_units <= 9; ++minute_units) {
      for (uint8_t second_tens = 0; second_tens <= 5; ++second_tens) {
        for (uint8_t second_units = 0; second_units <= 9; ++second_units) {
          EPD_Dis_Part_myself(x, y_second_units, tile(second_units),
                              x, y_second_tens, tile(second_tens),
                              x, y_colon, gImage_numdot,
                              x, y_minute_units, tile(minute_units),
                              x, y_minute_tens, tile(minute_tens),
                              rows, width);
          delay_ms(500);
          if (minute_units == 0 && second_tens == 1 && second_units == 0) return;
        }
      }
    }
  }
}

}  // namespace

void demo_counter_phase(void) {
  EPD_HW_Init();
  EPD_WhiteScreen_White();
  EPD_SetRAMValue_BaseMap(gImage_basemap);
  count();
  puts("out of counting");
  EPD_HW_Init();
  EPD_WhiteScreen_White();
  EPD_DeepSleep();
  delay_ms(2000);
}
