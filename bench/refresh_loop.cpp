// A status display's update loop on the simulated board, for measuring the simulator on long
// runs: N refreshes through the panel driver's C functions, a partial refresh of one window
// with a changing pattern, and every kFullEvery-th a full refresh of the whole frame.
//
//   refresh_loop [N]      N refreshes (default 1000), then deep sleep
//
// The run's files go where EPD213_SIM_OUT says, as for any program on the simulated board.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "2inch13_epd.h"

namespace {

constexpr long kDefaultRefreshes = 1000;
constexpr long kFullEvery = 5;  // the panel maker's advice: a full refresh after five others
constexpr uint32_t kWindowX = 48, kWindowY = 100, kRows = 64, kWidth = 32;

uint8_t frame[FRAME_BYTES];
uint8_t tile[kRows * kWidth / 8];

// A pattern that differs from one refresh to the next: stripes moving with `i`.
void fill(uint8_t *bytes, size_t n, long i) {
  for (size_t k = 0; k < n; ++k)
    bytes[k] = static_cast<uint8_t>(((k / 4 + static_cast<size_t>(i)) % 8) < 4 ? 0xFF : 0x0F);
}

}  // namespace

int main(int argc, char **argv) {
  long refreshes = kDefaultRefreshes;
  if (argc > 1) {
    char *end = nullptr;
    refreshes = std::strtol(argv[1], &end, 10);
    if (*end != '\0' || refreshes < 1) {
      std::fprintf(stderr, "usage: refresh_loop [N]  (N refreshes, from 1)\n");
      return 64;
    }
  }
  EPD_GPIO_Init();
  for (long i = 0; i < refreshes; ++i) {
    if (i % kFullEvery == 0) {
      fill(frame, sizeof frame, i);
      EPD_HW_Init();
      EPD_SetRAMValue_BaseMap(frame);
    } else {
      fill(tile, sizeof tile, i);
      EPD_Dis_Part(kWindowX, kWindowY, tile, kRows, kWidth);
    }
  }
  EPD_DeepSleep();
  return 0;
}
