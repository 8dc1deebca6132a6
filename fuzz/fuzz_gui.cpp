// The drawing layer: every C operation with arbitrary arguments on a canvas of arbitrary size,
// then every epd213::Canvas operation with arbitrary signed arguments. The C buffer is allocated
// to its exact size, so AddressSanitizer catches any write outside it; the rows' spare bits must
// stay as they were unless a whole-buffer fill ran. The Canvas must never touch the spare bits of
// its frame (clear() aside) and must stay quick for any value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <epd213/canvas.h>
#include <epd213/fonts.h>

#include "epd_gui.h"
#include "fonts.h"
#include "input.h"

namespace {

const GuiFont *const kFonts[] = {&Font8, &Font12, &Font16, &Font20, &Font24};
const epd213::Font *const kCanvasFonts[] = {&epd213::font8,  &epd213::font12, &epd213::font16,
                                            &epd213::font20, &epd213::font24, &epd213::font40};

// Small values most of the time, so that shapes meet the canvas; any value now and then.
int coordinate(Input &in) {
  const uint8_t kind = in.u8();
  if (kind < 200) return static_cast<int>(in.u16() % 400) - 100;
  return static_cast<int>(in.u32());
}

void canvas_ops(Input &in) {
  epd213::Canvas canvas(static_cast<epd213::Rotation>(in.u8() % 4));
  const epd213::Color ink = in.u8() & 1 ? epd213::Color::black : epd213::Color::white;
  const epd213::Fill fill = in.u8() & 1 ? epd213::Fill::solid : epd213::Fill::outline;
  int ops = 0;
  while (in.size && ops++ < 32) {
    const int x = coordinate(in), y = coordinate(in), a = coordinate(in), b = coordinate(in);
    const int size = in.u8() % 8;
    switch (in.u8() % 10) {
      case 0: canvas.set_pixel(x, y, ink); break;
      case 1: (void)canvas.pixel(x, y); break;
      case 2: canvas.point(x, y, ink, size); break;
      case 3:
        canvas.line(x, y, a, b, ink, size,
                    in.u8() & 1 ? epd213::LineStyle::dotted : epd213::LineStyle::solid);
        break;
      case 4: canvas.rectangle({x, y, a, b}, ink, fill, size); break;
      case 5: canvas.circle(x, y, a, ink, fill, size); break;
      case 6: {
        char text[32];
        const size_t n = in.u8() % sizeof text;
        size_t i = 0;
        for (; i < n && in.size; ++i) text[i] = static_cast<char>(in.u8());
        const epd213::Font &font = *kCanvasFonts[in.u8() % 6];
        canvas.text(
            x, y, std::string_view(text, i), font, ink,
            in.u8() & 1 ? std::optional<epd213::Color>(epd213::Color::white) : std::nullopt);
        (void)epd213::Canvas::measure(std::string_view(text, i), font);
        break;
      }
      case 7: {
        epd213::Bitmap bitmap(in.u8() % 40, in.u8() % 40);
        for (auto &byte : bitmap.bits) byte = in.u8();
        if (in.u8() % 8 == 0 && !bitmap.bits.empty()) bitmap.bits.pop_back();
        canvas.draw(x, y, bitmap, ink,
                    in.u8() & 1 ? std::optional<epd213::Color>() : epd213::Color::white);
        break;
      }
      case 8: (void)canvas.to_glass({x, y, a, b}); break;
      default: canvas.set_rotation(static_cast<epd213::Rotation>(in.u8() % 4)); break;
    }
  }
  // Sources 122-127 (the low six bits of each row's last byte) are not on the glass.
  for (int row = 0; row < epd213::Frame::kRows; ++row)
    if ((canvas.frame().bytes[row * epd213::Frame::kRowBytes + 15] & 0x3F) != 0x3F) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The circle's complaint goes to standard output; keep the fuzzer's output readable.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size};
  const uint16_t width = in.u16() % 300;
  const uint16_t height = in.u16() % 300;
  const uint16_t rotate = in.u8() & 1 ? static_cast<uint16_t>(90 * (in.u8() % 4)) : in.u16();
  const size_t bytes_per_row = width / 8 + (width % 8 ? 1 : 0);
  const size_t bytes = bytes_per_row * height;
  // Exact-size heap blocks (at least one byte, so the pointer is valid) for ASan to guard.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes ? bytes : 1]);
  std::unique_ptr<uint8_t[]> other(new uint8_t[bytes ? bytes : 1]);
  std::memset(buffer.get(), 0x5A, bytes);
  std::memset(other.get(), 0xA5, bytes);
  Image_Init(buffer.get(), width, height, rotate, in.u16());

  bool filled = false;  // a whole-buffer operation may set the spare bits
  int ops = 0;
  while (in.size && ops++ < 64) {
    const uint16_t x = in.u16(), y = in.u16(), x2 = in.u16(), y2 = in.u16();
    const uint16_t colour = in.u8() & 1 ? in.u16() : 0;
    switch (in.u8() % 16) {
      case 0: Gui_SetPixel(x, y, colour); break;
      case 1:
        Gui_Clear(colour);
        filled = true;
        break;
      case 2:
        Gui_ClearWindows(x, y, static_cast<uint16_t>(x % 400), static_cast<uint16_t>(y % 400),
                         colour);
        break;
      case 3:
        Gui_DrawBitMap(other.get());
        filled = true;
        break;
      case 4: Gui_SetRotate(in.u16()); break;
      case 5: Gui_SetMirror(in.u8()); break;
      case 6: Gui_Draw_Point(x, y, colour, in.u32() % 40, in.u32()); break;
      case 7:
        Gui_Draw_Line(x, y, static_cast<uint16_t>(x2 % 600), static_cast<uint16_t>(y2 % 600),
                      colour, in.u32() % 6, in.u32() % 3);
        break;
      case 8: Gui_Draw_Rectangle(x, y, x2, y2, colour, in.u32() % 3, in.u32() % 6); break;
      case 9:
        Gui_Draw_Circle(x, y, static_cast<uint16_t>(in.u16() % 300), colour, in.u32() % 3,
                        in.u32() % 4);
        break;
      case 10: Gui_Draw_Char(x, y, in.u8(), kFonts[in.u8() % 5], in.u16(), colour); break;
      case 11: {
        char text[48];
        const size_t n = in.u8() % sizeof text;
        size_t i = 0;
        for (; i < n && in.size; ++i) text[i] = static_cast<char>(in.u8());
        text[i] = '\0';
        Gui_Draw_Str(x, y, text, kFonts[in.u8() % 5], in.u16(), colour);
        break;
      }
      case 12:
        Gui_Draw_Num(x, y, static_cast<int32_t>(in.u32()), kFonts[in.u8() % 5], in.u16(), colour);
        break;
      case 13: {
        GuiTime time{};
        std::memset(&time, in.u8(), sizeof time);
        time.hour = in.u8();
        time.minute = in.u8();
        time.second = in.u8();
        Gui_draw_time(x, y, &time, kFonts[in.u8() % 5], in.u16(), colour);
        break;
      }
      case 14:
        Gui_SelectImage(in.u8() & 1 ? other.get() : buffer.get());
        filled = true;
        break;
      default: Image_Init(buffer.get(), width, height, in.u16(), colour); break;
    }
  }
  canvas_ops(in);
  // Gui_SetPixel never addresses the spare bits of a row.
  if (!filled && width % 8) {
    const uint8_t spare = static_cast<uint8_t>(0xFF >> (width % 8));
    for (size_t row = 0; row < height; ++row)
      if ((buffer[row * bytes_per_row + bytes_per_row - 1] & spare) != (0x5A & spare)) std::abort();
  }
  return 0;
}
