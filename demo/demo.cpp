#include "demo.h"

#include <unistd.h>

#include <cstdio>

#include "2inch13_epd.h"
#include "epd_gui.h"
#include "fonts.h"
#include "pictures.h"

void delay_ms(uint32_t ms) {
  while (ms) {
    usleep(1000);
    --ms;
    if (EPD_Stop_Requested()) EPD_Stop();
  }
}

uint8_t image[FRAME_BYTES];

void demo_drawing_phase(void) {
  Image_Init(image, PANEL_WIDTH, PANEL_HEIGHT, 0, kWhite);
  EPD_HW_Init_GUI();
  Gui_Clear(kWhite);
  // Dots of sizes 1 to 4, centred.
  Gui_Draw_Point(1, 1, kBlack, 1, kDotCentred);
  Gui_Draw_Point(15, 3, kBlack, 2, kDotCentred);
  Gui_Draw_Point(40, 5, kBlack, 3, kDotCentred);
  Gui_Draw_Point(55, 5, kBlack, 4, kDotCentred);
  // A steep line and a straight one.
  Gui_Draw_Line(5, 5, 110, 30, kBlack, kOnePixel, kLineSolid);
  Gui_Draw_Line(30, 5, 30, 45, kBlack, kOnePixel, kLineSolid);
  // An outline square and a filled rectangle.
  Gui_Draw_Rectangle(5, 15, 45, 55, kBlack, kRectOutline, kOnePixel);
  Gui_Draw_Rectangle(5, 75, 45, 110, kBlack, kRectFilled, kOnePixel);
  // An outline circle and a filled one.
  Gui_Draw_Circle(25, 150, 18, kBlack, kCircleOutline, kOnePixel);
  Gui_Draw_Circle(25, 216, 18, kBlack, kCircleFilled, kOnePixel);
  // Black text on the white page; a transparent background leaves paper pixels alone.
  Gui_Draw_Str(50, 30, "abcdefg", &Font12, kTransparent, kBlack);
  Gui_Draw_Str(50, 100, "ABCabc012345", &Font16, kTransparent, kBlack);
  Gui_Draw_Str(70, 40, "2.13\" E-Paper", &Font20, kTransparent, kBlack);
  Gui_Draw_Str(94, 45, "ZENTRAVOL", &Font24, kTransparent, kBlack);
  EPD_Display(image);
  EPD_DeepSleep();
  delay_ms(3000);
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
