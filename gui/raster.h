// The drawing core: the one pixel sink and every drawing operation, for both faces: epd213::Canvas
// (on its own Frame) and the demo's C functions (compat/, on the global record `Image`). Each
// operation works on the Raster it is given and ends every pixel in put(), whose one clipping rule
// drops a position at or past the limits. Operations skip work only where put() would drop every
// pixel of it.
//
// Positions are signed 64-bit and do not wrap: a pixel off the canvas is dropped, the rest of the
// shape is drawn. The primitives (dot, line, rectangle, circle) count positions from 1 (a dot at
// (1, 1) paints logical pixel (0, 0)); fill_window and draw_bits count from 0. Colour 0 is black,
// any other value white.
//
// Lines, rectangles and circles are walks whose points a pen draws as dots (see Pen). The core's
// Pen draws a centred square cut at the canvas's edges; a face whose dots follow rules of their own
// (the C functions) hands the same walks a pen of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "epd213/fonts.h"

namespace epd213::detail {

// A 1-bit buffer's geometry, rotation and mirroring, as set: the record the C functions show as
// `Image`. Buffer pixel (X, Y) is bit kPixelMsb >> (X % 8) of byte Y * bytes_per_row + X / 8.
struct Layout {
  std::uint8_t *buffer;  // the bits drawing writes into (not owned)
  std::uint16_t width;   // logical size: drawing accepts x < width, y < height
  std::uint16_t height;
  std::uint16_t buffer_width;  // the buffer's size in pixels, as stored
  std::uint16_t buffer_height;
  std::uint16_t color;          // stored for the caller only
  std::uint16_t rotate;         // 0, 90, 180 or 270 degrees; any other value draws nothing
  std::uint16_t mirror;         // 0 none, 1 X flipped, 2 Y flipped, 3 both; 4 and up draw nothing
  std::uint16_t bytes_per_row;  // buffer_width / 8, rounded up
  std::uint16_t rows;           // buffer rows (= buffer_height)
};

// A Layout with the pixel transform derived from it. Set it up and change it only through the
// functions below, which keep the derived fields in step.
struct Raster : Layout {
  // Logical (x, y) with x < limit_x and y < limit_y is the buffer pixel at bit
  // origin + step_x * x + step_y * y (modulo 2^64), bits counted from the first byte's top bit
  // with bytes_per_row * 8 bits a row. The limits are 0 when nothing can be drawn.
  std::uint16_t limit_x;
  std::uint16_t limit_y;
  std::uint64_t origin;
  std::uint64_t step_x;
  std::uint64_t step_y;
};

inline constexpr std::uint8_t kPixelMsb = 0x80;  // leftmost pixel of a byte
// The mask of the pixel at place k of a byte (k = 0 is the leftmost pixel), and its complement.
inline constexpr std::uint8_t kBitMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
inline constexpr std::uint8_t kClearMask[8] = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};

constexpr bool is_rotation(std::uint32_t rotate) {
  return rotate == 0 || rotate == 90 || rotate == 180 || rotate == 270;
}

// Derives the transform from the Layout's fields.
constexpr void update_transform(Raster &r) {
  r.limit_x = 0;
  r.limit_y = 0;
  r.origin = 0;
  r.step_x = 0;
  r.step_y = 0;
  if (r.buffer == nullptr || !is_rotation(r.rotate) || r.mirror > 3) return;
  // Which logical axis feeds the buffer's X, and whether X and Y count backwards.
  const bool x_feeds_x = r.rotate == 0 || r.rotate == 180;
  bool reverse_x = r.rotate == 90 || r.rotate == 180;
  bool reverse_y = r.rotate == 180 || r.rotate == 270;
  if (r.mirror & 1u) reverse_x = !reverse_x;
  if (r.mirror & 2u) reverse_y = !reverse_y;
  const auto smaller = [](std::uint16_t a, std::uint16_t b) { return a < b ? a : b; };
  if (x_feeds_x) {
    r.limit_x = smaller(r.width, r.buffer_width);
    r.limit_y = smaller(r.height, r.buffer_height);
  } else {
    r.limit_x = smaller(r.width, r.buffer_height);
    r.limit_y = smaller(r.height, r.buffer_width);
  }
  if (r.limit_x == 0 || r.limit_y == 0) return;

  // Logical (0, 0) lands on buffer pixel (X0, Y0).
  const std::uint64_t row_bits = std::uint64_t{r.bytes_per_row} * 8u;
  const std::uint64_t x0 = reverse_x ? r.buffer_width - 1u : 0u;
  const std::uint64_t y0 = reverse_y ? r.buffer_height - 1u : 0u;
  const std::uint64_t along_x = reverse_x ? 0u - std::uint64_t{1} : 1u;
  const std::uint64_t along_y = reverse_y ? 0u - row_bits : row_bits;
  r.origin = y0 * row_bits + x0;
  r.step_x = x_feeds_x ? along_x : along_y;
  r.step_y = x_feeds_x ? along_y : along_x;
}

// Sets every field: sizes, bytes per row, rotation (not checked), mirroring, colour. Rotation 0
// or 180 keeps buffer_width x buffer_height as the logical size, any other value swaps them. The
// buffer is not touched.
constexpr void init(Raster &r, std::uint8_t *buffer, std::uint16_t buffer_width,
                    std::uint16_t buffer_height, std::uint16_t rotate, std::uint16_t mirror,
                    std::uint16_t color) {
  r.buffer = buffer;
  r.buffer_width = buffer_width;
  r.buffer_height = buffer_height;
  r.color = color;
  r.bytes_per_row = static_cast<std::uint16_t>(glyph_row_bytes(buffer_width));
  r.rows = buffer_height;
  r.rotate = rotate;
  r.mirror = mirror;
  if (rotate == 0 || rotate == 180) {
    r.width = buffer_width;
    r.height = buffer_height;
  } else {
    r.width = buffer_height;
    r.height = buffer_width;
  }
  update_transform(r);
}
// Takes every field of `layout` as it is and derives the transform from it.
void assign(Raster &r, const Layout &layout);
void select(Raster &r, std::uint8_t *buffer);
// set_rotate stores 0/90/180/270 and set_mirror 0..3; anything else changes nothing.
void set_rotate(Raster &r, std::uint16_t rotate);
void set_mirror(Raster &r, std::uint8_t mirror);

// The one pixel sink. Identical to: drop x >= width or y >= height; rotate (0: (x, y);
// 90: (bw - y - 1, x); 180: (bw - x - 1, bh - y - 1); 270: (y, bh - x - 1)); mirror X and/or Y
// (X = bw - X - 1, Y = bh - Y - 1), all modulo 65536; drop X >= bw or Y >= bh; then clear the
// bit for colour 0 and set it otherwise. A wrapped buffer position is out of range exactly when
// its logical coordinate is, so one test of each coordinate against a precomputed limit does it.
// The record is `__restrict` (GCC, Clang): the pixel store never writes the record itself, so a
// loop of calls may keep its fields in registers.
inline void put(Raster &__restrict r, std::uint32_t x, std::uint32_t y, std::uint16_t color) {
  if (x >= r.limit_x || y >= r.limit_y) return;
  const std::uint64_t bit = r.origin + r.step_x * x + r.step_y * y;
  std::uint8_t *byte = r.buffer + (bit >> 3);
  if (color == 0) {
    *byte = static_cast<std::uint8_t>(*byte & kClearMask[bit & 7]);
  } else {
    *byte = static_cast<std::uint8_t>(*byte | kBitMask[bit & 7]);
  }
}

// Whether put() keeps logical (x, y), and the bit it would write, read back (true for white;
// false also for a dropped position).
inline bool inside(const Raster &r, std::uint32_t x, std::uint32_t y) {
  return x < r.limit_x && y < r.limit_y;
}
inline bool white(const Raster &r, std::uint32_t x, std::uint32_t y) {
  if (!inside(r, x, y)) return false;
  const std::uint64_t bit = r.origin + r.step_x * x + r.step_y * y;
  const std::uint8_t *byte = r.buffer + (bit >> 3);
  return (*byte & kBitMask[bit & 7]) != 0;
}

// Whole-buffer fill with a byte, and copy from a source of rows * bytes_per_row bytes; both
// ignore rotation and mirroring and fill the rows' spare bits too.
void clear(Raster &r, std::uint8_t byte);
void copy(Raster &r, const std::uint8_t *source);
// x_start <= x < x_end, y_start <= y < y_end, pixel by pixel, rows outer.
inline void fill_window(Raster &r, std::int64_t x_start, std::int64_t y_start, std::int64_t x_end,
                        std::int64_t y_end, std::uint16_t color) {
  // Stopping at the logical size skips only pixels that put() drops.
  const std::int64_t x_from = x_start > 0 ? x_start : 0;
  const std::int64_t y_from = y_start > 0 ? y_start : 0;
  const std::int64_t x_stop = x_end < r.width ? x_end : r.width;
  const std::int64_t y_stop = y_end < r.height ? y_end : r.height;
  for (std::int64_t y = y_from; y < y_stop; ++y) {
    for (std::int64_t x = x_from; x < x_stop; ++x)
      put(r, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), color);
  }
}

// Positions from..to along one axis, both included (from <= to).
struct Span {
  std::int64_t from;
  std::int64_t to;
};
constexpr Span span(std::int64_t a, std::int64_t b) { return a <= b ? Span{a, b} : Span{b, a}; }

// A pen draws the dots of one shape: pen.dots(x, y) draws the dot at every position of the block
// x.from..x.to by y.from..y.to, in any order (a shape has one colour, so the order of its dots
// never shows). The core's pen: a square of side 2 * width - 1 centred on the position, cut at
// the canvas's edges (width 0 draws nothing).
struct Pen {
  Raster &raster;
  std::uint16_t color;
  std::uint32_t width;

  void dots(Span x, Span y) const {
    if (width == 0) return;
    // The dot at p (from 1) covers logical p - width .. p + width - 2: a block's squares make one
    // rectangle.
    fill_window(raster, x.from - width, y.from - width, x.to + width - 1, y.to + width - 1, color);
  }
};

// The walk of a straight line from (x0, y0) to (x1, y1), both included: visit(x, y, n) for the
// n-th point (from 1).
template <class Visit>
void walk_line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, Visit visit) {
  std::int64_t x = x0;
  std::int64_t y = y0;
  const std::int64_t dx = x1 >= x0 ? x1 - x0 : x0 - x1;
  const std::int64_t dy = y1 >= y0 ? y1 - y0 : y0 - y1;
  const std::int64_t step_x = x0 > x1 ? -1 : 1;
  const std::int64_t step_y = y0 > y1 ? -1 : 1;
  std::int64_t err = dx - dy;
  for (std::uint64_t n = 1;; ++n) {
    visit(x, y, n);
    if (x == x1 && y == y1) return;
    const std::int64_t e2 = 2 * err;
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
void walk_circle(std::int64_t radius, bool diagonal, Visit visit) {
  std::int64_t a = 0;
  std::int64_t b = radius;
  std::int64_t d = 1 - radius;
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

// The shapes as dots of a pen. Line style 0 is solid, 1 dotted (every third point of the walk),
// any other nothing. Rectangle fill 1 is the lines y_start <= y < y_end, any other the outline
// (including row y_end). Circle fill 0 is the outline, 1 filled, any other nothing; the walk
// includes the diagonal step only with `diagonal`.
template <class P>
void draw_line(const P &pen, std::int64_t x_start, std::int64_t y_start, std::int64_t x_end,
               std::int64_t y_end, std::uint32_t style) {
  if (style == 0 && (x_start == x_end || y_start == y_end)) {
    // Straight and solid: the walk's points are every position between the ends.
    pen.dots(span(x_start, x_end), span(y_start, y_end));
    return;
  }
  if (style != 0 && style != 1) return;  // such a walk draws no point
  walk_line(x_start, y_start, x_end, y_end, [&](std::int64_t x, std::int64_t y, std::uint64_t n) {
    if (style == 0 || n % 3 == 0) pen.dots({x, x}, {y, y});
  });
}

template <class P>
void draw_rectangle(const P &pen, std::int64_t x_start, std::int64_t y_start, std::int64_t x_end,
                    std::int64_t y_end, std::uint32_t fill) {
  if (fill == 1) {
    if (y_start < y_end) pen.dots(span(x_start, x_end), {y_start, y_end - 1});
    return;
  }
  draw_line(pen, x_start, y_start, x_end, y_start, 0);
  draw_line(pen, x_start, y_start, x_start, y_end, 0);
  draw_line(pen, x_end, y_start, x_end, y_end, 0);
  draw_line(pen, x_start, y_end, x_end, y_end, 0);
}

template <class P>
void draw_circle(const P &pen, std::int64_t xc, std::int64_t yc, std::uint32_t radius,
                 std::uint32_t fill, bool diagonal) {
  if (fill != 0 && fill != 1) return;
  walk_circle(radius, diagonal, [&](std::int64_t a, std::int64_t b) {
    if (fill == 0) {
      // The eight symmetric points of (a, b) around the centre.
      for (const std::int64_t sy : {b, -b}) {
        pen.dots({xc + a, xc + a}, {yc + sy, yc + sy});
        pen.dots({xc - a, xc - a}, {yc + sy, yc + sy});
      }
      for (const std::int64_t sx : {b, -b}) {
        pen.dots({xc + sx, xc + sx}, {yc + a, yc + a});
        pen.dots({xc + sx, xc + sx}, {yc - a, yc - a});
      }
      return;
    }
    // Filled: the eight points of (a, s) for every s from a to b, as eight runs.
    pen.dots({xc + a, xc + a}, {yc + a, yc + b});
    pen.dots({xc - a, xc - a}, {yc + a, yc + b});
    pen.dots({xc + a, xc + a}, {yc - b, yc - a});
    pen.dots({xc - a, xc - a}, {yc - b, yc - a});
    pen.dots({xc + a, xc + b}, {yc + a, yc + a});
    pen.dots({xc - b, xc - a}, {yc + a, yc + a});
    pen.dots({xc + a, xc + b}, {yc - a, yc - a});
    pen.dots({xc - b, xc - a}, {yc - a, yc - a});
  });
}

// The shapes with the core's pen (see draw_line ...); a dot is the core's pen's dot of `size`.
inline void dot(Raster &r, std::int64_t x, std::int64_t y, std::uint16_t color,
                std::uint32_t size) {
  Pen{r, color, size}.dots({x, x}, {y, y});
}
inline void line(Raster &r, std::int64_t x_start, std::int64_t y_start, std::int64_t x_end,
                 std::int64_t y_end, std::uint16_t color, std::uint32_t width,
                 std::uint32_t style) {
  draw_line(Pen{r, color, width}, x_start, y_start, x_end, y_end, style);
}
inline void rectangle(Raster &r, std::int64_t x_start, std::int64_t y_start, std::int64_t x_end,
                      std::int64_t y_end, std::uint16_t color, std::uint32_t fill,
                      std::uint32_t width) {
  draw_rectangle(Pen{r, color, width}, x_start, y_start, x_end, y_end, fill);
}
inline void circle(Raster &r, std::int64_t x_centre, std::int64_t y_centre, std::uint32_t radius,
                   std::uint16_t color, std::uint32_t fill, std::uint32_t width, bool diagonal) {
  draw_circle(Pen{r, color, width}, x_centre, y_centre, radius, fill, diagonal);
}

// The two colours of a 1-bit picture drawn onto the raster: set bits in `ink`, clear bits in
// `paper`, or left alone when `transparent`.
struct Tones {
  std::uint16_t ink;
  std::uint16_t paper;
  bool transparent;
};

// How a picture lies on the raster: its row r and column k at (x + r, y + k) (rows_along_x, the
// layout of the C functions' text) or at (x + k, y + r) (columns_along_x, the canvas's).
enum class GlyphLayout : std::uint8_t { rows_along_x, columns_along_x };

// A picture of width x height bits with its corner at (x, y): rows of (width + 7) / 8 bytes, most
// significant bit first (a glyph, a Bitmap).
void draw_bits(Raster &r, std::int64_t x, std::int64_t y, const std::uint8_t *bits,
               std::uint32_t width, std::uint32_t height, Tones tones, GlyphLayout layout);

}  // namespace epd213::detail
