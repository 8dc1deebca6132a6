// Drawing layer: canvas, primitives and text. Every pixel ends in Gui_SetPixel.
#include "epd_gui.h"

#include <cstdio>
#include <cstring>

// Static storage and the fields' own initialisers leave the record with a null buffer and zero
// sizes until Image_Init runs.
GuiImage Image;

namespace {

// Coordinates wrap modulo 65536 by design; this narrows an intermediate sum back to 16 bits.
constexpr std::uint16_t Wrap(std::uint32_t value) { return static_cast<std::uint16_t>(value); }

bool IsRotation(std::uint32_t rotate) {
  return rotate == 0 || rotate == 90 || rotate == 180 || rotate == 270;
}

}  // namespace

void Image_Init(std::uint8_t* buffer, std::uint16_t buffer_width, std::uint16_t buffer_height,
                std::uint16_t rotate, std::uint16_t color) {
  Image.buffer = buffer;
  Image.buffer_width = buffer_width;
  Image.buffer_height = buffer_height;
  Image.color = color;
  Image.bytes_per_row = static_cast<std::uint16_t>(GlyphRowBytes(buffer_width));
  Image.rows = buffer_height;
  Image.rotate = rotate;
  Image.mirror = kMirrorX;
  if (rotate == 0 || rotate == 180) {
    Image.width = buffer_width;
    Image.height = buffer_height;
  } else {
    Image.width = buffer_height;
    Image.height = buffer_width;
  }
}

void Gui_SelectImage(std::uint8_t* buffer) { Image.buffer = buffer; }

void Gui_SetRotate(std::uint16_t rotate) {
  if (IsRotation(rotate)) Image.rotate = rotate;
}

void Gui_SetMirror(std::uint8_t mirror) {
  if (mirror <= kMirrorXY) Image.mirror = mirror;
}

void Gui_SetPixel(std::uint16_t x, std::uint16_t y, std::uint16_t color) {
  if (x >= Image.width || y >= Image.height || Image.buffer == nullptr) return;

  const std::uint16_t bw = Image.buffer_width;
  const std::uint16_t bh = Image.buffer_height;
  std::uint16_t bx;
  std::uint16_t by;
  switch (Image.rotate) {
    case 0: bx = x; by = y; break;
    case 90: bx = Wrap(bw - y - 1u); by = x; break;
    case 180: bx = Wrap(bw - x - 1u); by = Wrap(bh - y - 1u); break;
    case 270: bx = y; by = Wrap(bh - x - 1u); break;
    default: return;
  }
  switch (Image.mirror) {
    case kMirrorNone: break;
    case kMirrorX: bx = Wrap(bw - bx - 1u); break;
    case kMirrorY: by = Wrap(bh - by - 1u); break;
    case kMirrorXY: bx = Wrap(bw - bx - 1u); by = Wrap(bh - by - 1u); break;
    default: return;
  }
  // Catches positions that wrapped above because width/height no longer match the rotation.
  if (bx >= bw || by >= bh) return;

  std::uint8_t& byte = Image.buffer[std::uint32_t{by} * Image.bytes_per_row + bx / 8u];
  const auto mask = static_cast<std::uint8_t>(kPixelMsb >> (bx % 8u));
  if (color == kBlack) {
    byte = static_cast<std::uint8_t>(byte & ~mask);
  } else {
    byte = static_cast<std::uint8_t>(byte | mask);
  }
}

void Gui_Clear(std::uint16_t color) {
  if (Image.buffer == nullptr) return;
  std::memset(Image.buffer, color & 0xFF, std::size_t{Image.rows} * Image.bytes_per_row);
}

void Gui_ClearWindows(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                      std::uint16_t y_end, std::uint16_t color) {
  // The ranges never wrap, so stopping at the logical size skips only pixels that
  // Gui_SetPixel would drop.
  const std::uint32_t x_stop = x_end < Image.width ? x_end : Image.width;
  const std::uint32_t y_stop = y_end < Image.height ? y_end : Image.height;
  for (std::uint32_t y = y_start; y < y_stop; ++y) {
    for (std::uint32_t x = x_start; x < x_stop; ++x) Gui_SetPixel(Wrap(x), Wrap(y), color);
  }
}

void Gui_DrawBitMap(const std::uint8_t* source) {
  if (Image.buffer == nullptr || source == nullptr) return;
  const std::size_t count = std::size_t{Image.rows} * Image.bytes_per_row;
  for (std::size_t i = 0; i < count; ++i) Image.buffer[i] = source[i];
}

// ---- Primitives -------------------------------------------------------------------------------

void Gui_Draw_Point(std::uint16_t x, std::uint16_t y, std::uint16_t color, std::uint32_t size,
                    std::uint32_t style) {
  if (x > Image.width || y > Image.height || size == 0) return;

  // Square of `side` from (x0, y0). Coordinates wrap, so a side past 65536 covers the same
  // pixels as 65536.
  std::uint64_t side;
  std::uint16_t x0;
  std::uint16_t y0;
  if (style == kDotCentred) {
    side = 2 * std::uint64_t{size} - 1;
    x0 = Wrap(x - size);
    y0 = Wrap(y - size);
  } else {
    side = size;
    x0 = Wrap(x - 1u);
    y0 = Wrap(y - 1u);
  }
  if (side > 65536) side = 65536;
  for (std::uint32_t i = 0; i < side; ++i) {
    const std::uint16_t px = Wrap(x0 + i);
    // A column off the canvas would only have every pixel dropped; skipping it keeps huge dots
    // quick.
    if (px >= Image.width) continue;
    for (std::uint32_t j = 0; j < side; ++j) Gui_SetPixel(px, Wrap(y0 + j), color);
  }
}

void Gui_Draw_Line(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                   std::uint16_t y_end, std::uint16_t color, std::uint32_t width,
                   std::uint32_t style) {
  if (style != kLineSolid && style != kLineDotted) return;  // such a walk draws no point
  std::uint16_t x = x_start;
  std::uint16_t y = y_start;
  const std::int32_t dx = x_end >= x_start ? x_end - x_start : x_start - x_end;
  const std::int32_t dy = y_end >= y_start ? y_end - y_start : y_start - y_end;
  const std::uint16_t step_x = x_start > x_end ? 0xFFFF : 1;  // -1 modulo 65536
  const std::uint16_t step_y = y_start > y_end ? 0xFFFF : 1;
  std::int32_t err = dx - dy;
  std::uint32_t count = 0;
  for (;;) {
    ++count;
    if (style == kLineSolid || count % 3 == 0) Gui_Draw_Point(x, y, color, width, kDotCentred);
    if (x == x_end && y == y_end) return;
    const std::int32_t e2 = 2 * err;
    if (e2 >= -dy) {
      err -= dy;
      x = Wrap(x + step_x);
    }
    if (e2 <= dx) {
      err += dx;
      y = Wrap(y + step_y);
    }
  }
}

void Gui_Draw_Rectangle(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                        std::uint16_t y_end, std::uint16_t color, std::uint32_t fill,
                        std::uint32_t width) {
  if (x_start > Image.width || y_start > Image.height || x_end > Image.width ||
      y_end > Image.height) {
    return;
  }
  if (fill == kRectFilled) {
    for (std::uint32_t y = y_start; y < y_end; ++y) {
      Gui_Draw_Line(x_start, Wrap(y), x_end, Wrap(y), color, width, kLineSolid);
    }
    return;
  }
  Gui_Draw_Line(x_start, y_start, x_end, y_start, color, width, kLineSolid);
  Gui_Draw_Line(x_start, y_start, x_start, y_end, color, width, kLineSolid);
  Gui_Draw_Line(x_end, y_start, x_end, y_end, color, width, kLineSolid);
  Gui_Draw_Line(x_start, y_end, x_end, y_end, color, width, kLineSolid);
}

namespace {

// Filled-circle runs longer than this are drawn family by family (see DrawRunOnCanvas).
constexpr std::uint32_t kLongRun = 512;

// Draws the dots (fixed, centre + sign * s) for s in [lo, hi] (or the transposed points when
// `vary_x`), visiting only the s whose varying coordinate can pass Gui_Draw_Point's bounds test:
// (centre + sign * s) mod 65536 <= limit. The run spans fewer than 65536 values, so each such
// coordinate belongs to at most one s.
void DrawRunOnCanvas(bool vary_x, std::uint16_t fixed, std::uint16_t centre, int sign,
                     std::uint32_t lo, std::uint32_t hi, std::uint16_t color,
                     std::uint32_t width) {
  const std::uint16_t fixed_limit = vary_x ? Image.height : Image.width;
  const std::uint16_t limit = vary_x ? Image.width : Image.height;
  if (fixed > fixed_limit) return;  // every dot of the run would be rejected
  for (std::uint32_t v = 0; v <= limit; ++v) {
    const std::uint16_t s = sign > 0 ? Wrap(v - centre) : Wrap(centre - v);
    if (s < lo || s > hi) continue;
    if (vary_x) {
      Gui_Draw_Point(Wrap(v), fixed, color, width, kDotCentred);
    } else {
      Gui_Draw_Point(fixed, Wrap(v), color, width, kDotCentred);
    }
  }
}

}  // namespace

void Gui_Draw_Circle(std::uint16_t x_centre, std::uint16_t y_centre, std::uint16_t radius,
                     std::uint16_t color, std::uint32_t fill, std::uint32_t width) {
  if (x_centre > Image.width || y_centre > Image.height) {
    std::puts(kCircleOffCanvasMessage);
    return;
  }
  const std::uint16_t xc = x_centre;
  const std::uint16_t yc = y_centre;
  auto dot = [&](std::uint32_t px, std::uint32_t py) {
    Gui_Draw_Point(Wrap(px), Wrap(py), color, width, kDotCentred);
  };
  // The eight symmetric points of (a, b) around the centre, in the walk's order.
  auto eight = [&](std::uint32_t a, std::uint32_t b) {
    dot(xc + a, yc + b);
    dot(xc + b, yc + a);
    dot(xc - a, yc + b);
    dot(xc - b, yc + a);
    dot(xc - a, yc - b);
    dot(xc - b, yc - a);
    dot(xc + a, yc - b);
    dot(xc + b, yc - a);
  };
  std::uint32_t x = 0;
  std::uint32_t y = radius;
  std::int32_t d = 1 - std::int32_t{radius};
  while (y > x) {
    if (fill == kCircleOutline) {
      eight(x, y);
    } else if (fill == kCircleFilled && y - x < kLongRun) {
      for (std::uint32_t s = x; s <= y; ++s) eight(x, s);
    } else if (fill == kCircleFilled) {
      // Same dots as the loop above, but a run of up to 65536 points of which at most one
      // canvas length can land: visit only those.
      DrawRunOnCanvas(false, Wrap(xc + x), yc, +1, x, y, color, width);
      DrawRunOnCanvas(true, Wrap(yc + x), xc, +1, x, y, color, width);
      DrawRunOnCanvas(false, Wrap(xc - x), yc, +1, x, y, color, width);
      DrawRunOnCanvas(true, Wrap(yc + x), xc, -1, x, y, color, width);
      DrawRunOnCanvas(false, Wrap(xc - x), yc, -1, x, y, color, width);
      DrawRunOnCanvas(true, Wrap(yc - x), xc, -1, x, y, color, width);
      DrawRunOnCanvas(false, Wrap(xc + x), yc, -1, x, y, color, width);
      DrawRunOnCanvas(true, Wrap(yc - x), xc, +1, x, y, color, width);
    }
    if (d < 0) {
      d += 2 * static_cast<std::int32_t>(x) + 3;
    } else {
      d += 2 * (static_cast<std::int32_t>(x) - static_cast<std::int32_t>(y)) + 5;
      --y;
    }
    ++x;
  }
}

// ---- Text -------------------------------------------------------------------------------------

void Gui_Draw_Char(std::uint16_t x, std::uint16_t y, std::uint8_t character, const GuiFont* font,
                   std::uint16_t background, std::uint16_t foreground) {
  if (x > Image.width || y > Image.height || font == nullptr) return;
  if (character < kFirstGlyph || character > kLastGlyph) return;  // no glyph: skipped

  const std::uint32_t row_bytes = GlyphRowBytes(font->width);
  const std::uint8_t* glyph =
      font->table + (std::uint32_t{character} - kFirstGlyph) * font->height * row_bytes;
  for (std::uint32_t r = 0; r < font->height; ++r) {
    const std::uint8_t* row = glyph + r * row_bytes;
    for (std::uint32_t k = 0; k < font->width; ++k) {
      const bool ink = (row[k / 8] & (kPixelMsb >> (k % 8))) != 0;
      if (ink) {
        Gui_SetPixel(Wrap(x + r), Wrap(y + k), foreground);
      } else if (background != kTransparent) {
        Gui_SetPixel(Wrap(x + r), Wrap(y + k), background);
      }
    }
  }
}

void Gui_Draw_Str(std::uint16_t x_start, std::uint16_t y_start, const char* text,
                  const GuiFont* font, std::uint16_t background, std::uint16_t foreground) {
  if (text == nullptr || font == nullptr) return;
  std::uint16_t x = x_start;
  std::uint16_t y = y_start;
  for (; *text != '\0'; ++text) {
    // The sums are compared in full, without the 16-bit wrap.
    if (std::uint32_t{y} + font->width > Image.height) {
      x = Wrap(x + font->height);
      y = y_start;
    }
    if (std::uint32_t{x} + font->height > Image.width) {
      x = x_start;
      y = Wrap(y + font->width);
    }
    Gui_Draw_Char(x, y, static_cast<std::uint8_t>(*text), font, background, foreground);
    y = Wrap(y + font->width);
  }
}

void Gui_Draw_Num(std::uint16_t x, std::uint16_t y, std::int32_t number, const GuiFont* font,
                  std::uint16_t background, std::uint16_t foreground) {
  if (x > Image.width || y > Image.height) return;
  // Sign, 10 digits and the terminating zero, filled from the end.
  char text[12];
  std::memset(text, 0, sizeof text);
  std::size_t at = sizeof text - 1;
  // The magnitude in unsigned arithmetic, so INT32_MIN needs no negation of itself.
  std::uint32_t magnitude = static_cast<std::uint32_t>(number);
  if (number < 0) magnitude = 0u - magnitude;
  do {
    text[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) text[--at] = '-';
  Gui_Draw_Str(x, y, text + at, font, background, foreground);
}

void Gui_draw_time(std::uint16_t x, std::uint16_t y, const GuiTime* time, const GuiFont* font,
                   std::uint16_t background, std::uint16_t foreground) {
  if (time == nullptr || font == nullptr) return;
  static constexpr char kDigits[] = "0123456789";
  const std::uint32_t d = font->width;
  const std::uint8_t hour = time->hour % 100;
  const std::uint8_t minute = time->minute % 100;
  const std::uint8_t second = time->second % 100;
  const struct {
    std::uint32_t offset;
    char character;
  } cells[] = {
      {0, kDigits[hour / 10]},
      {d, kDigits[hour % 10]},
      {d + d / 4 + d / 2, ':'},
      {2 * d + d / 2, kDigits[minute / 10]},
      {3 * d + d / 2, kDigits[minute % 10]},
      {4 * d + d / 2 - d / 4, ':'},
      {5 * d, kDigits[second / 10]},
      {6 * d, kDigits[second % 10]},
  };
  for (const auto& cell : cells) {
    Gui_Draw_Char(x, Wrap(y + cell.offset), static_cast<std::uint8_t>(cell.character), font,
                  background, foreground);
  }
}
