#include "demo.h"

#include <unistd.h>

#include "2inch13_epd.h"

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
