// The drawing core. Every pixel ends in put().
#include "raster.h"

#include <cstring>

namespace epd213::detail {

namespace {

// Coordinates wrap modulo 65536 by design; this narrows an intermediate sum back to 16 bits.
constexpr std::uint16_t wrap(std::uint32_t value) { return static_cast<std::uint16_t>(value); }

constexpr bool is_rotation(std::uint32_t rotate) {
  return rotate == 0 || rotate == 90 || rotate == 180 || rotate == 270;
}

constexpr std::uint16_t smaller(std::uint16_t a, std::uint16_t b) { return a < b ? a : b; }

}  // namespace

void update_transform(Raster& r) {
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

void init(Raster& r, std::uint8_t* buffer, std::uint16_t buffer_width,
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

void select(Raster& r, std::uint8_t* buffer) {
  r.buffer = buffer;
  update_transform(r);
}

void set_rotate(Raster& r, std::uint16_t rotate) {
  if (!is_rotation(rotate)) return;
  r.rotate = rotate;
  update_transform(r);
}

void set_mirror(Raster& r, std::uint8_t mirror) {
  if (mirror > 3) return;
  r.mirror = mirror;
  update_transform(r);
}

void clear(Raster& r, std::uint8_t byte) {
  if (r.buffer == nullptr) return;
  std::memset(r.buffer, byte, std::size_t{r.rows} * r.bytes_per_row);
}

void copy(Raster& r, const std::uint8_t* source) {
  if (r.buffer == nullptr || source == nullptr) return;
  const std::size_t count = std::size_t{r.rows} * r.bytes_per_row;
  for (std::size_t i = 0; i < count; ++i) r.buffer[i] = source[i];
}

void fill_window(Raster& r, std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                 std::uint16_t y_end, std::uint16_t color) {
  // The ranges never wrap, so stopping at the logical size skips only pixels that put() drops.
  const std::uint32_t x_stop = x_end < r.width ? x_end : r.width;
  const std::uint32_t y_stop = y_end < r.height ? y_end : r.height;
  for (std::uint32_t y = y_start; y < y_stop; ++y) {
    for (std::uint32_t x = x_start; x < x_stop; ++x) put(r, wrap(x), wrap(y), color);
  }
}

// ---- Primitives -------------------------------------------------------------------------------

void dot(Raster& r, std::uint16_t x, std::uint16_t y, std::uint16_t color, std::uint32_t size,
         std::uint32_t style) {
  if (x > r.width || y > r.height || size == 0) return;

  // Square of `side` from (x0, y0). Coordinates wrap, so a side past 65536 covers the same
  // pixels as 65536.
  std::uint64_t side;
  std::uint16_t x0;
  std::uint16_t y0;
  if (style == 1) {
    side = 2 * std::uint64_t{size} - 1;
    x0 = wrap(x - size);
    y0 = wrap(y - size);
  } else {
    side = size;
    x0 = wrap(x - 1u);
    y0 = wrap(y - 1u);
  }
  if (side > 65536) side = 65536;
  for (std::uint32_t i = 0; i < side; ++i) {
    const std::uint16_t px = wrap(x0 + i);
    // A column off the canvas would only have every pixel dropped; skipping it keeps huge dots
    // quick.
    if (px >= r.width) continue;
    for (std::uint32_t j = 0; j < side; ++j) put(r, px, wrap(y0 + j), color);
  }
}

void line(Raster& r, std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
          std::uint16_t y_end, std::uint16_t color, std::uint32_t width, std::uint32_t style) {
  if (style != 0 && style != 1) return;  // such a walk draws no point
  // The walk runs between two 16-bit values, so its points never leave 0..65535.
  walk_line(x_start, y_start, x_end, y_end, [&](std::int32_t x, std::int32_t y, std::uint32_t n) {
    if (style == 0 || n % 3 == 0)
      dot(r, wrap(static_cast<std::uint32_t>(x)), wrap(static_cast<std::uint32_t>(y)), color,
          width, 1);
  });
}

void rectangle(Raster& r, std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
               std::uint16_t y_end, std::uint16_t color, std::uint32_t fill,
               std::uint32_t width) {
  if (x_start > r.width || y_start > r.height || x_end > r.width || y_end > r.height) return;
  if (fill == 1) {
    for (std::uint32_t y = y_start; y < y_end; ++y)
      line(r, x_start, wrap(y), x_end, wrap(y), color, width, 0);
    return;
  }
  line(r, x_start, y_start, x_end, y_start, color, width, 0);
  line(r, x_start, y_start, x_start, y_end, color, width, 0);
  line(r, x_end, y_start, x_end, y_end, color, width, 0);
  line(r, x_start, y_end, x_end, y_end, color, width, 0);
}

namespace {

// Filled-circle runs longer than this are drawn family by family (see draw_run_on_canvas).
constexpr std::uint32_t kLongRun = 512;

// Draws the dots (fixed, centre + sign * s) for s in [lo, hi] (or the transposed points when
// `vary_x`), visiting only the s whose varying coordinate can pass dot()'s bounds test:
// (centre + sign * s) mod 65536 <= limit. The run spans fewer than 65536 values, so each such
// coordinate belongs to at most one s.
void draw_run_on_canvas(Raster& r, bool vary_x, std::uint16_t fixed, std::uint16_t centre,
                        int sign, std::uint32_t lo, std::uint32_t hi, std::uint16_t color,
                        std::uint32_t width) {
  const std::uint16_t fixed_limit = vary_x ? r.height : r.width;
  const std::uint16_t limit = vary_x ? r.width : r.height;
  if (fixed > fixed_limit) return;  // every dot of the run would be rejected
  for (std::uint32_t v = 0; v <= limit; ++v) {
    const std::uint16_t s = sign > 0 ? wrap(v - centre) : wrap(centre - v);
    if (s < lo || s > hi) continue;
    if (vary_x) {
      dot(r, wrap(v), fixed, color, width, 1);
    } else {
      dot(r, fixed, wrap(v), color, width, 1);
    }
  }
}

}  // namespace

bool circle(Raster& r, std::uint16_t x_centre, std::uint16_t y_centre, std::uint16_t radius,
            std::uint16_t color, std::uint32_t fill, std::uint32_t width) {
  if (x_centre > r.width || y_centre > r.height) return false;
  const std::uint16_t xc = x_centre;
  const std::uint16_t yc = y_centre;
  auto at = [&](std::uint32_t px, std::uint32_t py) {
    dot(r, wrap(px), wrap(py), color, width, 1);
  };
  // The eight symmetric points of (a, b) around the centre, in the walk's order.
  auto eight = [&](std::uint32_t a, std::uint32_t b) {
    at(xc + a, yc + b);
    at(xc + b, yc + a);
    at(xc - a, yc + b);
    at(xc - b, yc + a);
    at(xc - a, yc - b);
    at(xc - b, yc - a);
    at(xc + a, yc - b);
    at(xc + b, yc - a);
  };
  walk_circle(radius, false, [&](std::int32_t a, std::int32_t b) {
    const auto x = static_cast<std::uint32_t>(a);
    const auto y = static_cast<std::uint32_t>(b);
    if (fill == 0) {
      eight(x, y);
    } else if (fill == 1 && y - x < kLongRun) {
      for (std::uint32_t s = x; s <= y; ++s) eight(x, s);
    } else if (fill == 1) {
      // Same dots as the loop above, but a run of up to 65536 points of which at most one
      // canvas length can land: visit only those.
      draw_run_on_canvas(r, false, wrap(xc + x), yc, +1, x, y, color, width);
      draw_run_on_canvas(r, true, wrap(yc + x), xc, +1, x, y, color, width);
      draw_run_on_canvas(r, false, wrap(xc - x), yc, +1, x, y, color, width);
      draw_run_on_canvas(r, true, wrap(yc + x), xc, -1, x, y, color, width);
      draw_run_on_canvas(r, false, wrap(xc - x), yc, -1, x, y, color, width);
      draw_run_on_canvas(r, true, wrap(yc - x), xc, -1, x, y, color, width);
      draw_run_on_canvas(r, false, wrap(xc + x), yc, -1, x, y, color, width);
      draw_run_on_canvas(r, true, wrap(yc - x), xc, +1, x, y, color, width);
    }
  });
  return true;
}

// ---- Text -------------------------------------------------------------------------------------

void draw_glyph(Raster& r, std::uint16_t x, std::uint16_t y, const std::uint8_t* glyph,
                const Font& font, std::uint16_t background, std::uint16_t foreground,
                GlyphLayout layout) {
  const std::uint32_t row_bytes = glyph_row_bytes(font.width);
  const bool rows_along_x = layout == GlyphLayout::rows_along_x;
  for (std::uint32_t row = 0; row < font.height; ++row) {
    const std::uint8_t* bits = glyph + row * row_bytes;
    for (std::uint32_t k = 0; k < font.width; ++k) {
      const bool ink = (bits[k / 8] & (kPixelMsb >> (k % 8))) != 0;
      if (!ink && background == kClearBackground) continue;
      const std::uint16_t px = wrap(x + (rows_along_x ? row : k));
      const std::uint16_t py = wrap(y + (rows_along_x ? k : row));
      put(r, px, py, ink ? foreground : background);
    }
  }
}

void draw_char(Raster& r, std::uint16_t x, std::uint16_t y, std::uint8_t character,
               const Font& font, std::uint16_t background, std::uint16_t foreground) {
  if (x > r.width || y > r.height) return;
  // Only 32..126: a C font record carries no degree sign.
  if (character < kFontFirstCode || character > kFontLastCode) return;  // no glyph: skipped
  draw_glyph(r, x, y, glyph(font, character), font, background, foreground,
             GlyphLayout::rows_along_x);
}

void draw_str(Raster& r, std::uint16_t x_start, std::uint16_t y_start, const char* text,
              const Font& font, std::uint16_t background, std::uint16_t foreground) {
  if (text == nullptr) return;
  std::uint16_t x = x_start;
  std::uint16_t y = y_start;
  for (; *text != '\0'; ++text) {
    // The sums are compared in full, without the 16-bit wrap.
    if (std::uint32_t{y} + font.width > r.height) {
      x = wrap(x + font.height);
      y = y_start;
    }
    if (std::uint32_t{x} + font.height > r.width) {
      x = x_start;
      y = wrap(y + font.width);
    }
    draw_char(r, x, y, static_cast<std::uint8_t>(*text), font, background, foreground);
    y = wrap(y + font.width);
  }
}

void draw_num(Raster& r, std::uint16_t x, std::uint16_t y, std::int32_t number, const Font& font,
              std::uint16_t background, std::uint16_t foreground) {
  if (x > r.width || y > r.height) return;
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
  draw_str(r, x, y, text + at, font, background, foreground);
}

void draw_time(Raster& r, std::uint16_t x, std::uint16_t y, std::uint8_t hour,
               std::uint8_t minute, std::uint8_t second, const Font& font,
               std::uint16_t background, std::uint16_t foreground) {
  static constexpr char kDigits[] = "0123456789";
  const std::uint32_t d = font.width;
  hour = static_cast<std::uint8_t>(hour % 100);
  minute = static_cast<std::uint8_t>(minute % 100);
  second = static_cast<std::uint8_t>(second % 100);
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
    draw_char(r, x, wrap(y + cell.offset), static_cast<std::uint8_t>(cell.character), font,
              background, foreground);
  }
}

}  // namespace epd213::detail
