// The drawing core: every operation works on the Raster it is given. The C functions of
// epd_gui.h are these operations on the global record `Image`; epd213::Canvas uses them on its own.
//
// Coordinates are unsigned 16-bit and wrap modulo 65536: a position that goes below 0 becomes a
// large value and is clipped. The primitives count positions from 1 (a dot at (1, 1) paints
// logical pixel (0, 0)); the text operations count from 0. Colour 0 is black, any other value
// white; as a text background 255 (kClearBackground) leaves paper pixels alone.
#pragma once

#include <cstdint>

#include "epd213/canvas.h"
#include "epd213/fonts.h"

namespace epd213::detail {

inline constexpr std::uint16_t kClearBackground = 255;
inline constexpr std::uint8_t kPixelMsb = 0x80;  // leftmost pixel of a byte
// The mask of the pixel at place k of a byte (k = 0 is the leftmost pixel), and its complement.
inline constexpr std::uint8_t kBitMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
inline constexpr std::uint8_t kClearMask[8] = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};

// Sets every field: sizes, bytes per row, rotation (not checked), mirroring, colour. Rotation 0
// or 180 keeps buffer_width x buffer_height as the logical size, any other value swaps them. The
// buffer is not touched.
void init(Raster& r, std::uint8_t* buffer, std::uint16_t buffer_width,
          std::uint16_t buffer_height, std::uint16_t rotate, std::uint16_t mirror,
          std::uint16_t color);
void select(Raster& r, std::uint8_t* buffer);
// set_rotate stores 0/90/180/270 and set_mirror 0..3; anything else changes nothing.
void set_rotate(Raster& r, std::uint16_t rotate);
void set_mirror(Raster& r, std::uint8_t mirror);
// Derives limit_x/limit_y/origin/steps from the other fields.
void update_transform(Raster& r);

// The one pixel sink. Identical to: drop x >= width or y >= height; rotate (0: (x, y);
// 90: (bw - y - 1, x); 180: (bw - x - 1, bh - y - 1); 270: (y, bh - x - 1)); mirror X and/or Y
// (X = bw - X - 1, Y = bh - Y - 1), all modulo 65536; drop X >= bw or Y >= bh; then clear the
// bit for colour 0 and set it otherwise. A wrapped buffer position is out of range exactly when
// its logical coordinate is, so one test of each coordinate against a precomputed limit does it.
// The record is `__restrict` (GCC, Clang): the pixel store never writes the record itself, so a
// loop of calls may keep its fields in registers.
inline void put(Raster& __restrict r, std::uint16_t x, std::uint16_t y, std::uint16_t color) {
  if (x >= r.limit_x || y >= r.limit_y) return;
  const std::uint64_t bit = r.origin + r.step_x * x + r.step_y * y;
  std::uint8_t* byte = r.buffer + (bit >> 3);
  if (color == 0) {
    *byte = static_cast<std::uint8_t>(*byte & kClearMask[bit & 7]);
  } else {
    *byte = static_cast<std::uint8_t>(*byte | kBitMask[bit & 7]);
  }
}

// The bit put() would write, read back: true for white; false also for a dropped position.
inline bool white(const Raster& r, std::uint16_t x, std::uint16_t y) {
  if (x >= r.limit_x || y >= r.limit_y) return false;
  const std::uint64_t bit = r.origin + r.step_x * x + r.step_y * y;
  const std::uint8_t* byte = r.buffer + (bit >> 3);
  return (*byte & kBitMask[bit & 7]) != 0;
}

// Whole-buffer fill with a byte, and copy from a source of rows * bytes_per_row bytes; both
// ignore rotation and mirroring and fill the rows' spare bits too.
void clear(Raster& r, std::uint8_t byte);
void copy(Raster& r, const std::uint8_t* source);
// x_start <= x < x_end, y_start <= y < y_end, pixel by pixel, rows outer.
void fill_window(Raster& r, std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                 std::uint16_t y_end, std::uint16_t color);

// The walk of a straight line from (x0, y0) to (x1, y1), both included: visit(x, y, n) for the
// n-th point (from 1).
template <class Visit>
void walk_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Visit visit) {
  std::int32_t x = x0;
  std::int32_t y = y0;
  const std::int32_t dx = x1 >= x0 ? x1 - x0 : x0 - x1;
  const std::int32_t dy = y1 >= y0 ? y1 - y0 : y0 - y1;
  const std::int32_t step_x = x0 > x1 ? -1 : 1;
  const std::int32_t step_y = y0 > y1 ? -1 : 1;
  std::int32_t err = dx - dy;
  for (std::uint32_t n = 1;; ++n) {
    visit(x, y, n);
    if (x == x1 && y == y1) return;
    const std::int32_t e2 = 2 * err;
    if (e2 >= -dy) {
      err -= dy;
      x += step_x;
    }
    if (e2 <= dx) {
      err += dx;
      y += step_y;
    }
  }
}

// The midpoint walk over one eighth of a circle: visit(a, b) for each step, a from 0 up, b from
// radius down, while b > a; with `diagonal`, also the step where they meet (b == a).
template <class Visit>
void walk_circle(std::int32_t radius, bool diagonal, Visit visit) {
  std::int32_t a = 0;
  std::int32_t b = radius;
  std::int32_t d = 1 - radius;
  while (b > a || (diagonal && b == a)) {
    visit(a, b);
    if (d < 0) {
      d += 2 * a + 3;
    } else {
      d += 2 * (a - b) + 5;
      --b;
    }
    ++a;
  }
}

// Primitives, positions counted from 1. Dot style 1 is a centred square of side 2 * size - 1,
// any other a corner square of side size; line style 0 solid, 1 dotted (every third point), any
// other nothing; rectangle fill 1 filled (rows y_start <= y < y_end), any other the outline
// (including row y_end); circle fill 0 outline, 1 filled, any other nothing. circle() returns
// false, drawing nothing, when the centre lies beyond the canvas.
void dot(Raster& r, std::uint16_t x, std::uint16_t y, std::uint16_t color, std::uint32_t size,
         std::uint32_t style);
void line(Raster& r, std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
          std::uint16_t y_end, std::uint16_t color, std::uint32_t width, std::uint32_t style);
void rectangle(Raster& r, std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
               std::uint16_t y_end, std::uint16_t color, std::uint32_t fill, std::uint32_t width);
bool circle(Raster& r, std::uint16_t x_centre, std::uint16_t y_centre, std::uint16_t radius,
            std::uint16_t color, std::uint32_t fill, std::uint32_t width);

// How a glyph lies on the raster: glyph row r and column k at (x + r, y + k) (rows_along_x, the
// layout of the C functions' text) or at (x + k, y + r) (columns_along_x, the canvas's).
enum class GlyphLayout : std::uint8_t { rows_along_x, columns_along_x };

// One glyph cell with its corner at (x, y): ink in foreground, paper in background unless it is
// kClearBackground. No bounds test of its own.
void draw_glyph(Raster& r, std::uint16_t x, std::uint16_t y, const std::uint8_t* glyph,
                const Font& font, std::uint16_t background, std::uint16_t foreground,
                GlyphLayout layout);
// Text of the C functions: glyph rows along x, lines along y (see epd_gui.h for the rules).
void draw_char(Raster& r, std::uint16_t x, std::uint16_t y, std::uint8_t character,
               const Font& font, std::uint16_t background, std::uint16_t foreground);
void draw_str(Raster& r, std::uint16_t x_start, std::uint16_t y_start, const char* text,
              const Font& font, std::uint16_t background, std::uint16_t foreground);
void draw_num(Raster& r, std::uint16_t x, std::uint16_t y, std::int32_t number, const Font& font,
              std::uint16_t background, std::uint16_t foreground);
void draw_time(Raster& r, std::uint16_t x, std::uint16_t y, std::uint8_t hour,
               std::uint8_t minute, std::uint8_t second, const Font& font,
               std::uint16_t background, std::uint16_t foreground);

}  // namespace epd213::detail
