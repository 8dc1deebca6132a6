// The self-running demonstration: banner, board and panel link, the phases, the closing.
#include <cstdio>

#include "2inch13_epd.h"
#include "demo.h"

int main(void) {
  EPD_Catch_Signals();
  puts("2.13inch epaper demo\r");
  EPD_GPIO_Init();
  demo_picture_phase();
  demo_counter_phase();
  demo_drawing_phase();
  demo_closing();
  puts("end");
  return 0;
}
