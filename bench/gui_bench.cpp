// Drawing-layer speed on the 122 x 250 panel canvas (rotation 0, mirror 1, as the demo draws).
// BM_SetPixel and BM_DirectBits set the same 30500 bits, one through the pixel sink and one
// straight into the buffer, so their ratio is the cost of the sink's rules.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include <epd213/canvas.h>
#include <epd213/fonts.h>

#include "epd_gui.h"

namespace {

std::array<std::uint8_t, 4000> frame;

void panel_canvas() {
  Image_Init(frame.data(), 122, 250, 0, kWhite);
  Gui_Clear(kWhite);
}

void BM_SetPixel(benchmark::State &state) {
  panel_canvas();
  for (auto _ : state) {
    for (std::uint16_t y = 0; y < 250; ++y)
      for (std::uint16_t x = 0; x < 122; ++x) Gui_SetPixel(x, y, kBlack);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 122 * 250);
}
BENCHMARK(BM_SetPixel);

// The same bits as BM_SetPixel (mirror 1: X = 121 - x), cleared directly.
void BM_DirectBits(benchmark::State &state) {
  panel_canvas();
  std::uint8_t *buffer = frame.data();
  benchmark::DoNotOptimize(buffer);
  for (auto _ : state) {
    for (unsigned y = 0; y < 250; ++y) {
      for (unsigned x = 0; x < 122; ++x) {
        const unsigned bx = 121 - x;
        buffer[y * 16 + bx / 8] &= static_cast<std::uint8_t>(~(0x80u >> (bx % 8)));
      }
    }
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 122 * 250);
}
BENCHMARK(BM_DirectBits);

void BM_LongLine(benchmark::State &state) {
  panel_canvas();
  for (auto _ : state) {
    Gui_Draw_Line(1, 1, 122, 250, kBlack, 1, kLineSolid);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 250);
}
BENCHMARK(BM_LongLine);

void BM_FilledCircle60(benchmark::State &state) {
  panel_canvas();
  for (auto _ : state) {
    Gui_Draw_Circle(61, 125, 60, kBlack, kCircleFilled, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FilledCircle60);

// A full line of Font24 along the 250-pixel side: 14 cells of 17 pixels.
void BM_Font24Line(benchmark::State &state) {
  panel_canvas();
  for (auto _ : state) {
    Gui_Draw_Str(0, 0, "ZENTRAVOL 2.13", &Font24, kTransparent, kBlack);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 14);
}
BENCHMARK(BM_Font24Line);

// The same number of pixels through epd213::Canvas (an out-of-line call, signed clipping).
void BM_CanvasSetPixel(benchmark::State &state) {
  epd213::Canvas canvas;
  for (auto _ : state) {
    for (int y = 0; y < 122; ++y)
      for (int x = 0; x < 250; ++x) canvas.set_pixel(x, y, epd213::Color::black);
    const unsigned char *bytes = canvas.frame().bytes;  // benchmark 1.8 deprecates a const ref
    benchmark::DoNotOptimize(bytes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 122 * 250);
}
BENCHMARK(BM_CanvasSetPixel);

// A title line in the large font: 11 cells of 22 x 40.
void BM_Font40Line(benchmark::State &state) {
  epd213::Canvas canvas;
  for (auto _ : state) {
    canvas.text(0, 0,
                "21.5\xC2\xB0"
                "C 1013h",
                epd213::font40);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 11);
}
BENCHMARK(BM_Font40Line);

}  // namespace
