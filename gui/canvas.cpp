// epd213::Canvas: the drawing core on a Raster over the canvas's own Frame.
//
// The Frame is a 122 x 250 buffer (a row per gate, the sources across it). Landscape pixel
// (x, y) is buffer pixel (121 - y, x), which is the core's rotation 90 without mirroring; each
// canvas rotation adds 90 degrees to that. Canvas coordinates are therefore the core's logical
// coordinates, so the core clips and transforms every pixel. Signed coordinates are tested here
// first: once a shape is known to overlap the canvas (at most 250 pixels a side), its pixels lie
// within a few cells of it, and the core's 16-bit wrap sends those left of or above the canvas
// far beyond its far edge, where they are dropped.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "epd213/canvas.h"
#include "raster.h"

namespace epd213 {

namespace {

constexpr std::uint16_t kCoreBlack = 0;
constexpr std::uint16_t kCoreWhite = 1;  // not 255, which as a background means "none"

constexpr std::uint16_t core_color(Color color) {
  return color == Color::black ? kCoreBlack : kCoreWhite;
}

constexpr std::uint16_t core_rotation(Rotation rotation) {
  switch (rotation) {
    case Rotation::deg0: return 90;
    case Rotation::deg90: return 180;
    case Rotation::deg180: return 270;
    case Rotation::deg270: return 0;
  }
  return 90;
}

constexpr bool in_range(long long v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; }
constexpr bool size_in_range(long long v) { return v >= 0 && v <= kMaxCoordinate; }
constexpr bool stroke_in_range(int size) { return size >= 1 && size <= kMaxStroke; }

constexpr std::uint16_t narrow(long long v) { return static_cast<std::uint16_t>(v); }

// A character code beyond any font's glyphs: malformed UTF-8 or a code point above Latin-1.
constexpr unsigned kNoGlyph = 0x100;

// The next character of text from text[at], as a Latin-1 code (or kNoGlyph); moves `at` past it.
// A well-formed UTF-8 sequence is one character; a byte that starts none (such as a lone 0xB0)
// is taken as Latin-1.
unsigned next_char(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  int extra = 0;
  if (lead >= 0xF0 && lead <= 0xF7) {
    extra = 3;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
  } else if (lead >= 0xC0 && lead <= 0xDF) {
    extra = 1;
  }
  if (extra == 0) return lead;
  unsigned code = lead & (0x3Fu >> extra);
  for (int n = 0; n < extra; ++n) {
    if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0u) != 0x80u)
      return kNoGlyph;
    code = code << 6 | (static_cast<unsigned char>(text[at]) & 0x3Fu);
    ++at;
  }
  return code <= 0xFF ? code : kNoGlyph;
}

}  // namespace

Canvas::Canvas(Rotation rotation) : frame_{}, rotation_(rotation), raster_{} {
  attach();
  clear(Color::white);
}

Canvas::Canvas(const Canvas& other) : frame_(other.frame_), rotation_(other.rotation_), raster_{} {
  attach();
}

Canvas& Canvas::operator=(const Canvas& other) {
  frame_ = other.frame_;
  rotation_ = other.rotation_;
  attach();
  return *this;
}

void Canvas::attach() {
  detail::init(raster_, frame_.bytes, kGlassHeight, kGlassWidth, core_rotation(rotation_), 0,
               kCoreWhite);
}

int Canvas::width() const { return raster_.width; }
int Canvas::height() const { return raster_.height; }

void Canvas::set_rotation(Rotation rotation) {
  rotation_ = rotation;
  attach();
}

Rect Canvas::to_glass(Rect canvas_rect) const {
  if (canvas_rect.empty()) return {};
  // Clipped in 64 bits: the rectangle's own right and bottom may not fit an int.
  const long long x0 = std::max<long long>(canvas_rect.x, 0);
  const long long y0 = std::max<long long>(canvas_rect.y, 0);
  const long long x1 = std::min<long long>(0LL + canvas_rect.x + canvas_rect.width, width());
  const long long y1 = std::min<long long>(0LL + canvas_rect.y + canvas_rect.height, height());
  if (x1 <= x0 || y1 <= y0) return {};
  const int x = static_cast<int>(x0);
  const int y = static_cast<int>(y0);
  const int w = static_cast<int>(x1 - x0);
  const int h = static_cast<int>(y1 - y0);
  switch (rotation_) {
    case Rotation::deg0: return {x, y, w, h};
    case Rotation::deg90: return {kGlassWidth - (y + h), x, h, w};
    case Rotation::deg180: return {kGlassWidth - (x + w), kGlassHeight - (y + h), w, h};
    case Rotation::deg270: return {y, kGlassHeight - (x + w), h, w};
  }
  return {};
}

void Canvas::clear(Color color) { detail::clear(raster_, color == Color::black ? 0x00 : 0xFF); }

void Canvas::set_pixel(int x, int y, Color color) {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return;
  detail::put(raster_, narrow(x), narrow(y), core_color(color));
}

Color Canvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return Color::white;
  return detail::white(raster_, narrow(x), narrow(y)) ? Color::white : Color::black;
}

void Canvas::span(int x0, int x1, int y, std::uint16_t color) {
  if (y < 0 || y >= height()) return;
  const int from = std::max(x0, 0);
  const int to = std::min(x1, width() - 1);
  for (int x = from; x <= to; ++x) detail::put(raster_, narrow(x), narrow(y), color);
}

void Canvas::dot(int x, int y, std::uint16_t color, int size) {
  const int from = std::max(y - (size - 1), 0);
  const int to = std::min(y + (size - 1), height() - 1);
  for (int row = from; row <= to; ++row) span(x - (size - 1), x + (size - 1), row, color);
}

void Canvas::point(int x, int y, Color color, int size) {
  if (!stroke_in_range(size) || !in_range(x) || !in_range(y)) return;
  dot(x, y, core_color(color), size);
}

void Canvas::line(int x0, int y0, int x1, int y1, Color color, int size, LineStyle style) {
  if (!stroke_in_range(size) || !in_range(x0) || !in_range(y0) || !in_range(x1) ||
      !in_range(y1)) {
    return;
  }
  const std::uint16_t c = core_color(color);
  detail::walk_line(x0, y0, x1, y1, [&](std::int32_t x, std::int32_t y, std::uint32_t n) {
    if (style == LineStyle::solid || n % 3 == 0) dot(x, y, c, size);
  });
}

void Canvas::rectangle(Rect rect, Color color, Fill fill, int size) {
  if (rect.empty() || !in_range(rect.x) || !in_range(rect.y) ||
      !in_range(0LL + rect.x + rect.width - 1) || !in_range(0LL + rect.y + rect.height - 1)) {
    return;
  }
  const int right = rect.x + rect.width - 1;
  const int bottom = rect.y + rect.height - 1;
  if (fill == Fill::solid) {
    const std::uint16_t c = core_color(color);
    for (int y = std::max(rect.y, 0); y <= std::min(bottom, height() - 1); ++y)
      span(rect.x, right, y, c);
    return;
  }
  line(rect.x, rect.y, right, rect.y, color, size);
  line(rect.x, bottom, right, bottom, color, size);
  line(rect.x, rect.y, rect.x, bottom, color, size);
  line(right, rect.y, right, bottom, color, size);
}

void Canvas::circle(int cx, int cy, int radius, Color color, Fill fill, int size) {
  if (!size_in_range(radius) || !stroke_in_range(size) || !in_range(cx) ||
      !in_range(cy)) {
    return;
  }
  const std::uint16_t c = core_color(color);
  detail::walk_circle(radius, true, [&](std::int32_t a, std::int32_t b) {
    if (fill == Fill::solid) {
      span(cx - a, cx + a, cy + b, c);
      span(cx - a, cx + a, cy - b, c);
      span(cx - b, cx + b, cy + a, c);
      span(cx - b, cx + b, cy - a, c);
      return;
    }
    dot(cx + a, cy + b, c, size);
    dot(cx + b, cy + a, c, size);
    dot(cx - a, cy + b, c, size);
    dot(cx - b, cy + a, c, size);
    dot(cx - a, cy - b, c, size);
    dot(cx - b, cy - a, c, size);
    dot(cx + a, cy - b, c, size);
    dot(cx + b, cy - a, c, size);
  });
}

void Canvas::text(int x, int y, std::string_view text, const Font& font, Color ink,
                  std::optional<Color> background) {
  if (!in_range(x) || !in_range(y) || font.table == nullptr) return;
  const std::uint16_t fg = core_color(ink);
  const std::uint16_t bg = background ? core_color(*background) : detail::kClearBackground;
  long long cell_x = x;
  long long cell_y = y;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned code = next_char(text, at);
    if (code == '\n') {
      cell_x = x;
      cell_y += font.height;
      continue;
    }
    const bool on_canvas = cell_x < width() && cell_x + font.width > 0 && cell_y < height() &&
                           cell_y + font.height > 0;
    if (on_canvas) {
      const std::uint8_t* bits = glyph(font, code);
      if (bits != nullptr) {
        detail::draw_glyph(raster_, narrow(cell_x), narrow(cell_y), bits, font, bg, fg,
                           detail::GlyphLayout::columns_along_x);
      } else if (background) {
        for (long long row = cell_y; row < cell_y + font.height; ++row)
          span(static_cast<int>(cell_x), static_cast<int>(cell_x + font.width - 1),
               static_cast<int>(row), bg);
      }
    }
    cell_x += font.width;
  }
}

Size Canvas::measure(std::string_view text, const Font& font) {
  if (text.empty()) return {};
  long long longest = 0;
  long long line = 0;
  long long lines = 1;
  for (std::size_t at = 0; at < text.size();) {
    if (next_char(text, at) == '\n') {
      ++lines;
      line = 0;
    } else {
      longest = std::max(longest, ++line);
    }
  }
  const auto clamp = [](long long v) { return static_cast<int>(std::min<long long>(v, INT_MAX)); };
  return {clamp(longest * font.width), clamp(lines * font.height)};
}

void Canvas::draw(int x, int y, const Bitmap& bitmap, Color ink, std::optional<Color> paper) {
  if (bitmap.width <= 0 || bitmap.height <= 0 || !in_range(x) || !in_range(y)) return;
  const std::size_t row_bytes = (static_cast<std::size_t>(bitmap.width) + 7) / 8;
  if (bitmap.bits.size() / row_bytes < static_cast<std::size_t>(bitmap.height)) return;
  const std::uint16_t fg = core_color(ink);
  // Only the part of the bitmap that lands on the canvas.
  const long long first_row = std::max<long long>(0, -static_cast<long long>(y));
  const long long last_row = std::min<long long>(bitmap.height, 0LL + height() - y);
  const long long first_col = std::max<long long>(0, -static_cast<long long>(x));
  const long long last_col = std::min<long long>(bitmap.width, 0LL + width() - x);
  for (long long r = first_row; r < last_row; ++r) {
    const std::uint8_t* bits = bitmap.bits.data() + static_cast<std::size_t>(r) * row_bytes;
    for (long long k = first_col; k < last_col; ++k) {
      const bool set = (bits[k / 8] & (detail::kPixelMsb >> (k % 8))) != 0;
      if (!set && !paper) continue;
      detail::put(raster_, narrow(x + k), narrow(y + r), set ? fg : core_color(*paper));
    }
  }
}

}  // namespace epd213
