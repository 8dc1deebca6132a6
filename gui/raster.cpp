// The drawing core. Every pixel ends in put().
#include "raster.h"

#include <algorithm>

namespace epd213::detail {

namespace {

constexpr bool wraps(Edges e) { return e.mask == kWrapped.mask; }

// Whether a centred dot of `size` at position p (from 1) can put a pixel on an axis of n pixels:
// on an anchored canvas only when p, wrapped, is at most n (the anchor rule); on an open one
// when its square, logical [p - size, p + size - 2], meets [0, n).
bool may_land(Edges e, std::int64_t p, std::uint32_t size, std::uint16_t n) {
  if (e.anchored) return reduce(e, p) <= n;
  return p - size < n && p + size >= 2;
}

}  // namespace

void assign(Raster &r, const Layout &layout) {
  static_cast<Layout &>(r) = layout;
  update_transform(r);
}

void select(Raster &r, std::uint8_t *buffer) {
  r.buffer = buffer;
  update_transform(r);
}

void set_rotate(Raster &r, std::uint16_t rotate) {
  if (!is_rotation(rotate)) return;
  r.rotate = rotate;
  update_transform(r);
}

void set_mirror(Raster &r, std::uint8_t mirror) {
  if (mirror > 3) return;
  r.mirror = mirror;
  update_transform(r);
}

void clear(Raster &r, std::uint8_t byte) {
  if (r.buffer == nullptr) return;
  std::memset(r.buffer, byte, std::size_t{r.rows} * r.bytes_per_row);
}

void copy(Raster &r, const std::uint8_t *source) {
  if (r.buffer == nullptr || source == nullptr) return;
  const std::size_t count = std::size_t{r.rows} * r.bytes_per_row;
  for (std::size_t i = 0; i < count; ++i) r.buffer[i] = source[i];
}

void fill_window(Raster &r, std::int64_t x_start, std::int64_t y_start, std::int64_t x_end,
                 std::int64_t y_end, std::uint16_t color) {
  // Stopping at the logical size skips only pixels that put() drops.
  const std::int64_t x_from = std::max<std::int64_t>(x_start, 0);
  const std::int64_t y_from = std::max<std::int64_t>(y_start, 0);
  const std::int64_t x_stop = std::min<std::int64_t>(x_end, r.width);
  const std::int64_t y_stop = std::min<std::int64_t>(y_end, r.height);
  for (std::int64_t y = y_from; y < y_stop; ++y) {
    for (std::int64_t x = x_from; x < x_stop; ++x)
      put(r, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), color);
  }
}

// ---- Primitives -------------------------------------------------------------------------------

void dot(Raster &r, Edges e, std::int64_t x, std::int64_t y, std::uint16_t color,
         std::uint32_t size, std::uint32_t style) {
  if (size == 0) return;
  if (e.anchored && (reduce(e, x) > r.width || reduce(e, y) > r.height)) return;

  // Square of `side` from logical (x0, y0).
  std::int64_t side;
  std::int64_t x0;
  std::int64_t y0;
  if (style == 1) {
    side = 2 * std::int64_t{size} - 1;
    x0 = x - size;
    y0 = y - size;
  } else {
    side = size;
    x0 = x - 1;
    y0 = y - 1;
  }
  // Wrapped coordinates: a side past 65536 covers the same pixels as 65536.
  if (wraps(e) && side > 65536) side = 65536;
  for (std::int64_t i = 0; i < side; ++i) {
    const std::uint32_t px = reduce(e, x0 + i);
    // A column off the canvas would only have every pixel dropped; skipping it keeps huge dots
    // quick.
    if (px >= r.width) continue;
    for (std::int64_t j = 0; j < side; ++j) put(r, px, reduce(e, y0 + j), color);
  }
}

void line(Raster &r, Edges e, std::int64_t x_start, std::int64_t y_start, std::int64_t x_end,
          std::int64_t y_end, std::uint16_t color, std::uint32_t width, std::uint32_t style) {
  if (style != 0 && style != 1) return;  // such a walk draws no point
  if (!wraps(e) && style == 0 && (x_start == x_end || y_start == y_end)) {
    // A straight solid line on an open canvas: only the stretch whose dots can land is walked
    // (every point is drawn, so the order does not matter).
    const bool across = y_start == y_end;
    const std::int64_t from = across ? std::min(x_start, x_end) : std::min(y_start, y_end);
    const std::int64_t to = across ? std::max(x_start, x_end) : std::max(y_start, y_end);
    const std::int64_t n = across ? r.width : r.height;
    const std::int64_t first = std::max<std::int64_t>(from, 2 - std::int64_t{width});
    const std::int64_t last = std::min<std::int64_t>(to, n + width - 1);
    for (std::int64_t v = first; v <= last; ++v) {
      if (across) {
        dot(r, e, v, y_start, color, width, 1);
      } else {
        dot(r, e, x_start, v, color, width, 1);
      }
    }
    return;
  }
  walk_line(x_start, y_start, x_end, y_end, [&](std::int64_t x, std::int64_t y, std::uint64_t n) {
    if (style == 0 || n % 3 == 0) dot(r, e, x, y, color, width, 1);
  });
}

void rectangle(Raster &r, Edges e, std::int64_t x_start, std::int64_t y_start, std::int64_t x_end,
               std::int64_t y_end, std::uint16_t color, std::uint32_t fill, std::uint32_t width) {
  if (e.anchored && (reduce(e, x_start) > r.width || reduce(e, y_start) > r.height ||
                     reduce(e, x_end) > r.width || reduce(e, y_end) > r.height)) {
    return;
  }
  if (fill == 1) {
    for (std::int64_t y = y_start; y < y_end; ++y) {
      if (may_land(e, y, width, r.height)) line(r, e, x_start, y, x_end, y, color, width, 0);
    }
    return;
  }
  line(r, e, x_start, y_start, x_end, y_start, color, width, 0);
  line(r, e, x_start, y_start, x_start, y_end, color, width, 0);
  line(r, e, x_end, y_start, x_end, y_end, color, width, 0);
  line(r, e, x_start, y_end, x_end, y_end, color, width, 0);
}

namespace {

// Filled-circle runs longer than this are drawn family by family (see draw_run).
constexpr std::int64_t kLongRun = 512;

// Draws the dots (fixed, centre + sign * s) for s in [lo, hi] (or the transposed points when
// `vary_x`), visiting only the positions whose dots can land: on an anchored canvas
// (centre + sign * s) mod 65536 <= limit, on an open one those whose square meets the canvas. The
// run spans fewer than 65536 values, so each such position belongs to at most one s.
void draw_run(Raster &r, Edges e, bool vary_x, std::int64_t fixed, std::int64_t centre, int sign,
              std::int64_t lo, std::int64_t hi, std::uint16_t color, std::uint32_t width) {
  const std::uint16_t fixed_limit = vary_x ? r.height : r.width;
  const std::int64_t limit = vary_x ? r.width : r.height;
  if (!may_land(e, fixed, width, fixed_limit)) return;  // every dot of the run would be rejected
  const std::int64_t first = e.anchored ? 0 : 2 - std::int64_t{width};
  const std::int64_t last = e.anchored ? limit : limit + width - 1;
  for (std::int64_t v = first; v <= last; ++v) {
    const std::uint32_t s = sign > 0 ? reduce(e, v - centre) : reduce(e, centre - v);
    if (s < lo || s > hi) continue;
    if (vary_x) {
      dot(r, e, v, fixed, color, width, 1);
    } else {
      dot(r, e, fixed, v, color, width, 1);
    }
  }
}

}  // namespace

bool circle(Raster &r, Edges e, std::int64_t x_centre, std::int64_t y_centre, std::uint32_t radius,
            std::uint16_t color, std::uint32_t fill, std::uint32_t width, bool diagonal) {
  if (e.anchored && (reduce(e, x_centre) > r.width || reduce(e, y_centre) > r.height)) return false;
  const std::int64_t xc = x_centre;
  const std::int64_t yc = y_centre;
  auto at = [&](std::int64_t px, std::int64_t py) { dot(r, e, px, py, color, width, 1); };
  // The eight symmetric points of (a, b) around the centre, in the walk's order.
  auto eight = [&](std::int64_t a, std::int64_t b) {
    at(xc + a, yc + b);
    at(xc + b, yc + a);
    at(xc - a, yc + b);
    at(xc - b, yc + a);
    at(xc - a, yc - b);
    at(xc - b, yc - a);
    at(xc + a, yc - b);
    at(xc + b, yc - a);
  };
  walk_circle(radius, diagonal, [&](std::int64_t x, std::int64_t y) {
    if (fill == 0) {
      eight(x, y);
    } else if (fill == 1 && y - x < kLongRun) {
      for (std::int64_t s = x; s <= y; ++s) eight(x, s);
    } else if (fill == 1) {
      // Same dots as the loop above, but a run of up to 65536 points of which at most one
      // canvas length can land: visit only those.
      draw_run(r, e, false, xc + x, yc, +1, x, y, color, width);
      draw_run(r, e, true, yc + x, xc, +1, x, y, color, width);
      draw_run(r, e, false, xc - x, yc, +1, x, y, color, width);
      draw_run(r, e, true, yc + x, xc, -1, x, y, color, width);
      draw_run(r, e, false, xc - x, yc, -1, x, y, color, width);
      draw_run(r, e, true, yc - x, xc, -1, x, y, color, width);
      draw_run(r, e, false, xc + x, yc, -1, x, y, color, width);
      draw_run(r, e, true, yc - x, xc, +1, x, y, color, width);
    }
  });
  return true;
}

// ---- Pictures and text ------------------------------------------------------------------------

void draw_bits(Raster &r, Edges e, std::int64_t x, std::int64_t y, const std::uint8_t *bits,
               std::uint32_t width, std::uint32_t height, Tones tones, GlyphLayout layout) {
  const std::size_t row_bytes = glyph_row_bytes(width);
  const bool rows_along_x = layout == GlyphLayout::rows_along_x;
  std::int64_t first_row = 0;
  std::int64_t last_row = height;
  std::int64_t first_col = 0;
  std::int64_t last_col = width;
  if (!wraps(e)) {
    // Positions do not wrap: only the rows and columns that land on the canvas are visited.
    const std::int64_t row_at = rows_along_x ? x : y;
    const std::int64_t col_at = rows_along_x ? y : x;
    const std::int64_t row_room = rows_along_x ? r.width : r.height;
    const std::int64_t col_room = rows_along_x ? r.height : r.width;
    first_row = std::max<std::int64_t>(first_row, -row_at);
    last_row = std::min<std::int64_t>(last_row, row_room - row_at);
    first_col = std::max<std::int64_t>(first_col, -col_at);
    last_col = std::min<std::int64_t>(last_col, col_room - col_at);
  }
  for (std::int64_t row = first_row; row < last_row; ++row) {
    const std::uint8_t *line = bits + static_cast<std::size_t>(row) * row_bytes;
    for (std::int64_t k = first_col; k < last_col; ++k) {
      const bool ink = (line[k / 8] & (kPixelMsb >> (k % 8))) != 0;
      if (!ink && tones.transparent) continue;
      plot(r, e, x + (rows_along_x ? row : k), y + (rows_along_x ? k : row),
           ink ? tones.ink : tones.paper);
    }
  }
}

void draw_char(Raster &r, std::uint16_t x, std::uint16_t y, std::uint8_t character,
               const Font &font, Tones tones) {
  if (x > r.width || y > r.height) return;
  // Only 32..126: a C font record carries no degree sign.
  if (character < kFontFirstCode || character > kFontLastCode) return;  // no glyph: skipped
  draw_bits(r, kWrapped, x, y, glyph(font, character), font.width, font.height, tones,
            GlyphLayout::rows_along_x);
}

void draw_str(Raster &r, std::uint16_t x_start, std::uint16_t y_start, const char *text,
              const Font &font, Tones tones) {
  if (text == nullptr) return;
  std::uint16_t x = x_start;
  std::uint16_t y = y_start;
  for (; *text != '\0'; ++text) {
    // The sums are compared in full, without the 16-bit wrap.
    if (std::uint32_t{y} + font.width > r.height) {
      x = static_cast<std::uint16_t>(x + font.height);
      y = y_start;
    }
    if (std::uint32_t{x} + font.height > r.width) {
      x = x_start;
      y = static_cast<std::uint16_t>(y + font.width);
    }
    draw_char(r, x, y, static_cast<std::uint8_t>(*text), font, tones);
    y = static_cast<std::uint16_t>(y + font.width);
  }
}

void draw_num(Raster &r, std::uint16_t x, std::uint16_t y, std::int32_t number, const Font &font,
              Tones tones) {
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
  draw_str(r, x, y, text + at, font, tones);
}

void draw_time(Raster &r, std::uint16_t x, std::uint16_t y, std::uint8_t hour, std::uint8_t minute,
               std::uint8_t second, const Font &font, Tones tones) {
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
  for (const auto &cell : cells) {
    draw_char(r, x, static_cast<std::uint16_t>(y + cell.offset),
              static_cast<std::uint8_t>(cell.character), font, tones);
  }
}

}  // namespace epd213::detail
