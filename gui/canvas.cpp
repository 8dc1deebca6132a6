// epd213::Canvas: the drawing core's primitives on a Raster over the canvas's own Frame: positions
// are signed, and only pixels off the canvas are dropped.
//
// The Frame is a buffer of a row per gate, the sources across it (the default panel's: 122 x 250).
// Where landscape x runs along the gates, landscape pixel (x, y) is gate x, source H - 1 - y
// (geometry.h): buffer pixel (H - 1 - y, x), which is the core's rotation 90 without mirroring;
// elsewhere it is buffer pixel (x, y), rotation 0. Each canvas rotation adds 90 degrees to that.
// Canvas coordinates are therefore the core's logical coordinates (the primitives count from 1,
// hence the + 1 below). A red plane is drawn by the same operation over it (paint()). What is
// checked here is the API's own ranges, not the canvas's edges.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "epd213/canvas.h"
#include "raster.h"
#include "utf8.h"

namespace epd213 {

namespace {

// Colour 0 is black in the core, any other white.
constexpr std::uint16_t tone(Color color) { return static_cast<std::uint16_t>(color); }

constexpr bool in_range(long long v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; }
constexpr bool size_in_range(long long v) { return v >= 0 && v <= kMaxCoordinate; }
constexpr bool stroke_in_range(int size) { return size >= 1 && size <= kMaxStroke; }

// A coordinate as the pixel sink takes it: a negative one becomes a large value, which it drops.
constexpr std::uint32_t sink(long long v) { return static_cast<std::uint32_t>(v); }

// A character code beyond any font's glyphs: U+FFFD for malformed UTF-8, or past Latin-1.
constexpr unsigned kNoGlyph = 0x100;

// The next character of text from text[at], as a Latin-1 code (or kNoGlyph); moves `at` past it.
unsigned next_char(std::string_view text, std::size_t &at) {
  const char32_t code = detail::next_utf8(text, at);
  return code <= 0xFF ? static_cast<unsigned>(code) : kNoGlyph;
}

constexpr int index(Rotation rotation) { return static_cast<int>(rotation) & 3; }

// The core's record of a frame of `shape` for `rotation`, over `buffer`. Where landscape x runs
// along the gates the frame is the core's rotation 90 without mirroring (landscape (x, y) is
// buffer pixel (H - 1 - y, x)), else rotation 0; each canvas rotation adds 90 degrees to that.
constexpr detail::Raster view(const FrameShape &s, Rotation rotation, std::uint8_t *buffer) {
  const int base = s.x_along_gates ? 90 : 0;
  detail::Raster r{};
  detail::init(
      r, buffer, static_cast<std::uint16_t>(s.sources()), static_cast<std::uint16_t>(s.rows()),
      static_cast<std::uint16_t>((base + 90 * index(rotation)) % 360), 0, tone(Color::white));
  return r;
}

// The default panel's records, derived once over a stand-in buffer: the transform does not
// depend on where the frame lies.
std::uint8_t g_any_frame[1];
constexpr detail::Raster kDefaultViews[] = {
    view({}, Rotation::deg0, g_any_frame), view({}, Rotation::deg90, g_any_frame),
    view({}, Rotation::deg180, g_any_frame), view({}, Rotation::deg270, g_any_frame)};

// The record over plane `plane` of `frame` (which the record only reads where the caller only
// reads).
detail::Raster over(const Frame &frame, Rotation rotation, int plane = 0) {
  auto *buffer =
      const_cast<std::uint8_t *>(frame.bytes);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  buffer += static_cast<std::ptrdiff_t>(plane) * frame.shape.plane_bytes();
  if (frame.shape == FrameShape{}) {
    detail::Raster r = kDefaultViews[index(rotation)];
    r.buffer = buffer;
    return r;
  }
  return view(frame.shape, rotation, buffer);
}

// Draws with draw(raster, plane_tone) on each plane of `frame`, plane_tone(color) giving the bit
// a colour leaves in that plane: on the black/white plane white (and red, over which the red
// plane is set) 1, black 0; on the red plane red 1, the others 0. Without a red plane red is
// black, and the frame is marked when `red` says red is drawn.
template <class Draw>
void paint(Frame &frame, Rotation rotation, bool red, Draw draw) {
  const bool two = frame.shape.planes > 1;
  if (red && !two) frame.red_dropped = true;
  detail::Raster bw = over(frame, rotation, 0);
  draw(bw, [two](Color c) {
    return static_cast<std::uint16_t>(c == Color::white || (two && c == Color::red) ? 1 : 0);
  });
  if (!two) return;
  detail::Raster rp = over(frame, rotation, 1);
  draw(rp, [](Color c) { return static_cast<std::uint16_t>(c == Color::red ? 1 : 0); });
}

bool valid(const FrameShape &s) {
  return s.width >= 1 && s.height >= 1 && (s.planes == 1 || s.planes == 2) &&
         s.bytes() <= Frame::kCapacity && s.sources() <= 0xFFFF && s.rows() <= 0xFFFF;
}

}  // namespace

Canvas::Canvas(Rotation rotation) : frame_{}, rotation_(rotation) { clear(Color::white); }

Canvas::Canvas(const FrameShape &shape, Rotation rotation) : frame_{}, rotation_(rotation) {
  if (valid(shape)) frame_.shape = shape;
  clear(Color::white);
}

int Canvas::width() const {
  return index(rotation_) % 2 == 0 ? frame_.shape.width : frame_.shape.height;
}
int Canvas::height() const {
  return index(rotation_) % 2 == 0 ? frame_.shape.height : frame_.shape.width;
}

void Canvas::set_rotation(Rotation rotation) { rotation_ = rotation; }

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
    case Rotation::deg90: return {frame_.shape.width - (y + h), x, h, w};
    case Rotation::deg180:
      return {frame_.shape.width - (x + w), frame_.shape.height - (y + h), w, h};
    case Rotation::deg270: return {y, frame_.shape.height - (x + w), h, w};
  }
  return {};
}

void Canvas::clear(Color color) {
  frame_.red_dropped = false;
  frame_.fill(color);
}

void Canvas::set_pixel(int x, int y, Color color) {
  paint(frame_, rotation_, color == Color::red,
        [&](detail::Raster &r, auto plane) { detail::put(r, sink(x), sink(y), plane(color)); });
}

Color Canvas::pixel(int x, int y) const {
  const detail::Raster r = over(frame_, rotation_);
  if (!detail::inside(r, sink(x), sink(y))) return Color::white;
  if (frame_.shape.planes > 1 && detail::white(over(frame_, rotation_, 1), sink(x), sink(y)))
    return Color::red;
  return detail::white(r, sink(x), sink(y)) ? Color::white : Color::black;
}

void Canvas::point(int x, int y, Color color, int size) {
  if (!stroke_in_range(size) || !in_range(x) || !in_range(y)) return;
  paint(frame_, rotation_, color == Color::red, [&](detail::Raster &r, auto plane) {
    detail::dot(r, x + 1LL, y + 1LL, plane(color), size);
  });
}

void Canvas::line(int x0, int y0, int x1, int y1, Color color, int size, LineStyle style) {
  if (!stroke_in_range(size) || !in_range(x0) || !in_range(y0) || !in_range(x1) || !in_range(y1)) {
    return;
  }
  paint(frame_, rotation_, color == Color::red, [&](detail::Raster &r, auto plane) {
    detail::line(r, x0 + 1LL, y0 + 1LL, x1 + 1LL, y1 + 1LL, plane(color), size,
                 style == LineStyle::solid ? 0 : 1);
  });
}

void Canvas::rectangle(Rect rect, Color color, Fill fill, int size) {
  if (rect.empty() || !in_range(rect.x) || !in_range(rect.y) ||
      !in_range(0LL + rect.x + rect.width - 1) || !in_range(0LL + rect.y + rect.height - 1)) {
    return;
  }
  const long long left = rect.x + 1LL;
  const long long top = rect.y + 1LL;
  const long long right = left + rect.width - 1;
  const long long bottom = top + rect.height - 1;
  if (fill == Fill::solid) {
    // The core's filled rectangle is the rows top <= y < its bottom: one past ours.
    paint(frame_, rotation_, color == Color::red, [&](detail::Raster &r, auto plane) {
      detail::rectangle(r, left, top, right, bottom + 1, plane(color), 1, 1);
    });
    return;
  }
  if (!stroke_in_range(size)) return;
  paint(frame_, rotation_, color == Color::red, [&](detail::Raster &r, auto plane) {
    detail::rectangle(r, left, top, right, bottom, plane(color), 0, size);
  });
}

void Canvas::circle(int cx, int cy, int radius, Color color, Fill fill, int size) {
  if (!size_in_range(radius) || !stroke_in_range(size) || !in_range(cx) || !in_range(cy)) {
    return;
  }
  // Filled: the core's fill of dots of size 1, which with the diagonal covers the same pixels as
  // rows of the disc.
  const bool solid = fill == Fill::solid;
  paint(frame_, rotation_, color == Color::red, [&](detail::Raster &r, auto plane) {
    detail::circle(r, cx + 1LL, cy + 1LL, static_cast<std::uint32_t>(radius), plane(color),
                   solid ? 1 : 0, solid ? 1 : size, true);
  });
}

void Canvas::text(int x, int y, std::string_view text, const Font &font, Color ink,
                  std::optional<Color> background) {
  if (!in_range(x) || !in_range(y) || font.table == nullptr) return;
  const bool red = ink == Color::red || background == Color::red;
  const int w = width();
  const int h = height();
  paint(frame_, rotation_, red, [&](detail::Raster &r, auto plane) {
    const detail::Tones tones{plane(ink), plane(background.value_or(Color::white)), !background};
    long long cell_x = x;
    long long cell_y = y;
    for (std::size_t at = 0; at < text.size();) {
      const unsigned code = next_char(text, at);
      if (code == '\n') {
        cell_x = x;
        cell_y += font.height;
        continue;
      }
      const bool on_canvas =
          cell_x < w && cell_x + font.width > 0 && cell_y < h && cell_y + font.height > 0;
      if (on_canvas) {
        const std::uint8_t *bits = glyph(font, code);
        if (bits != nullptr) {
          detail::draw_bits(r, cell_x, cell_y, bits, font.width, font.height, tones,
                            detail::GlyphLayout::columns_along_x);
        } else if (background) {
          detail::fill_window(r, cell_x, cell_y, cell_x + font.width, cell_y + font.height,
                              tones.paper);
        }
      }
      cell_x += font.width;
    }
  });
}

Size Canvas::measure(std::string_view text, const Font &font) {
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

void Canvas::draw(int x, int y, const Bitmap &bitmap, Color ink, std::optional<Color> paper) {
  if (bitmap.width <= 0 || bitmap.height <= 0 || !in_range(x) || !in_range(y)) return;
  const std::size_t row_bytes = (static_cast<std::size_t>(bitmap.width) + 7) / 8;
  if (bitmap.bits.size() / row_bytes < static_cast<std::size_t>(bitmap.height)) return;
  paint(frame_, rotation_, ink == Color::red || paper == Color::red,
        [&](detail::Raster &r, auto plane) {
          const detail::Tones tones{plane(ink), plane(paper.value_or(Color::white)), !paper};
          detail::draw_bits(r, x, y, bitmap.bits.data(), static_cast<std::uint32_t>(bitmap.width),
                            static_cast<std::uint32_t>(bitmap.height), tones,
                            detail::GlyphLayout::columns_along_x);
        });
}

}  // namespace epd213
