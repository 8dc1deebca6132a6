// The C drawing functions: the drawing core applied to the global record `Image`, with 255 as a
// text background meaning transparent. Every call starts from current(), which takes Image as it
// is. The core's positions do not wrap; the 16-bit wrap and the anchor rule of these functions
// (epd_gui.h) live here: the shapes' walks are the core's, drawn with a pen of wrapped dots, and
// the text is laid out here and drawn as the core's pictures.
#include "epd_gui.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace core = epd213::detail;

GuiImage Image;

namespace gui_detail {

core::Raster sink;

// Image and the core's record are laid out alike, so that current() compares them as bytes.
static_assert(offsetof(GuiImage, buffer) == offsetof(core::Layout, buffer) &&
              offsetof(GuiImage, width) == offsetof(core::Layout, width) &&
              offsetof(GuiImage, height) == offsetof(core::Layout, height) &&
              offsetof(GuiImage, buffer_width) == offsetof(core::Layout, buffer_width) &&
              offsetof(GuiImage, buffer_height) == offsetof(core::Layout, buffer_height) &&
              offsetof(GuiImage, color) == offsetof(core::Layout, color) &&
              offsetof(GuiImage, rotate) == offsetof(core::Layout, rotate) &&
              offsetof(GuiImage, mirror) == offsetof(core::Layout, mirror) &&
              offsetof(GuiImage, bytes_per_row) == offsetof(core::Layout, bytes_per_row) &&
              offsetof(GuiImage, rows) == offsetof(core::Layout, rows) &&
              sizeof(GuiImage) == sizeof(core::Layout));

void rederive() {
  core::Layout layout;
  std::memcpy(&layout, &Image, sizeof layout);
  core::assign(sink, layout);
}

}  // namespace gui_detail

namespace {

using gui_detail::current;
using gui_detail::sink;

// Shows the record the core has made as Image.
void publish() {
  std::memcpy(&Image, static_cast<const core::Layout *>(&sink), gui_detail::kRecordBytes);
}

core::Tones tones(std::uint16_t background, std::uint16_t foreground) {
  return {foreground, background, background == kTransparent};
}

// The 16-bit coordinates' period: every position is taken modulo this.
constexpr std::int64_t kPeriod = 65536;

constexpr std::int64_t wrapped(std::int64_t v) { return v & (kPeriod - 1); }

// Positions along one axis, as up to four stretches within the period (they may overlap).
struct Stretches {
  core::Span part[4];
  int count = 0;

  // The positions p..q (p <= q) taken modulo the period, those up to `last`.
  void add_wrapped(std::int64_t p, std::int64_t q, std::int64_t last) {
    if (q - p >= kPeriod - 1) {
      keep(0, kPeriod - 1, last);
      return;
    }
    const std::int64_t from = wrapped(p);
    const std::int64_t to = from + (q - p);
    keep(from, std::min(to, kPeriod - 1), last);
    if (to >= kPeriod) keep(0, to - kPeriod, last);
  }

 private:
  void keep(std::int64_t from, std::int64_t to, std::int64_t last) {
    to = std::min(to, last);
    if (from <= to) part[count++] = {from, to};
  }
};

// Along an axis of n pixels: the pixels a block of dots covers. A dot is anchored on its wrapped
// centre, which must be at most n, and covers `side` positions from its centre - `offset`,
// wrapped.
Stretches squares_along(core::Span centres, std::uint16_t n, std::int64_t offset,
                        std::int64_t side) {
  Stretches anchors;
  anchors.add_wrapped(centres.from, centres.to, n);
  Stretches out;
  for (int i = 0; i < anchors.count; ++i) {
    // The dots of centres p..q cover p - offset .. q - offset + side - 1.
    const core::Span c = anchors.part[i];
    out.add_wrapped(c.from - offset, c.to - offset + side - 1, std::int64_t{n} - 1);
  }
  return out;
}

// The dots at every centre of the block x by y, each a square of `side` from its centre
// - `offset` on both axes, in 16-bit coordinates.
void wrapped_squares(core::Raster &r, core::Span x, core::Span y, std::int64_t offset,
                     std::int64_t side, std::uint16_t color) {
  if (side <= 0) return;
  if (x.from == x.to && y.from == y.to) {
    // One dot. When neither axis's square has a copy a period away that reaches the canvas (all
    // but huge dots on huge canvases), it is drawn as it is.
    const std::int64_t cx = wrapped(x.from);
    const std::int64_t cy = wrapped(y.from);
    if (cx > r.width || cy > r.height) return;
    const std::int64_t x0 = cx - offset;
    const std::int64_t y0 = cy - offset;
    if (x0 >= r.width - kPeriod && x0 + side <= kPeriod && y0 >= r.height - kPeriod &&
        y0 + side <= kPeriod) {
      core::fill_window(r, x0, y0, x0 + side, y0 + side, color);
      return;
    }
  }
  const Stretches across = squares_along(x, r.width, offset, side);
  if (across.count == 0) return;
  const Stretches down = squares_along(y, r.height, offset, side);
  for (int j = 0; j < down.count; ++j) {
    for (int i = 0; i < across.count; ++i) {
      core::fill_window(r, across.part[i].from, down.part[j].from, across.part[i].to + 1,
                        down.part[j].to + 1, color);
    }
  }
}

// The pen of the shapes: centred dots of `width` on wrapped coordinates, each drawn only when its
// own wrapped centre lies on the canvas.
struct WrappedPen {
  core::Raster &raster;
  std::uint16_t color;
  std::uint32_t width;

  void dots(core::Span x, core::Span y) const {
    if (width == 0) return;
    wrapped_squares(raster, x, y, width, 2 * std::int64_t{width} - 1, color);
  }
};

bool beyond(const core::Raster &r, std::uint16_t x, std::uint16_t y) {
  return x > r.width || y > r.height;
}

// A character with its cell's corner at (x, y): glyph rows along x, its columns along y. A glyph
// that runs past 65535 goes on from 0.
void draw_char(core::Raster &r, std::uint16_t x, std::uint16_t y, std::uint8_t character,
               const GuiFont &font, core::Tones tones) {
  if (beyond(r, x, y)) return;
  // Only 32..126: a C font record carries no degree sign.
  if (character < kFirstGlyph || character > kLastGlyph) return;  // no glyph: skipped
  const std::uint8_t *bits = epd213::glyph(font, character);
  const auto at = [&](std::int64_t cell_x, std::int64_t cell_y) {
    core::draw_bits(r, cell_x, cell_y, bits, font.width, font.height, tones,
                    core::GlyphLayout::rows_along_x);
  };
  at(x, y);
  // The part of a cell that runs past 65535, from 0.
  const bool wraps_x = x + std::int64_t{font.height} > kPeriod;
  const bool wraps_y = y + std::int64_t{font.width} > kPeriod;
  if (wraps_x) at(x - kPeriod, y);
  if (wraps_y) at(x, y - kPeriod);
  if (wraps_x && wraps_y) at(x - kPeriod, y - kPeriod);
}

void draw_str(core::Raster &r, std::uint16_t x_start, std::uint16_t y_start, const char *text,
              const GuiFont &font, core::Tones tones) {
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

}  // namespace

void Image_Init(std::uint8_t *buffer, std::uint16_t buffer_width, std::uint16_t buffer_height,
                std::uint16_t rotate, std::uint16_t color) {
  core::init(sink, buffer, buffer_width, buffer_height, rotate, kMirrorX, color);
  publish();
}

// The setters change the record through the core, which checks what it stores.
void Gui_SelectImage(std::uint8_t *buffer) {
  core::select(current(), buffer);
  publish();
}
void Gui_SetRotate(std::uint16_t rotate) {
  core::set_rotate(current(), rotate);
  publish();
}
void Gui_SetMirror(std::uint8_t mirror) {
  core::set_mirror(current(), mirror);
  publish();
}

void Gui_Clear(std::uint16_t color) {
  core::clear(current(), static_cast<std::uint8_t>(color & 0xFF));
}

void Gui_ClearWindows(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                      std::uint16_t y_end, std::uint16_t color) {
  core::fill_window(current(), x_start, y_start, x_end, y_end, color);
}

void Gui_DrawBitMap(const std::uint8_t *source) { core::copy(current(), source); }

void Gui_Draw_Point(std::uint16_t x, std::uint16_t y, std::uint16_t color, std::uint32_t size,
                    std::uint32_t style) {
  if (size == 0) return;
  const bool centred = style == kDotCentred;
  wrapped_squares(current(), {x, x}, {y, y}, centred ? size : 1,
                  centred ? 2 * std::int64_t{size} - 1 : size, color);
}

void Gui_Draw_Line(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                   std::uint16_t y_end, std::uint16_t color, std::uint32_t width,
                   std::uint32_t style) {
  core::draw_line(WrappedPen{current(), color, width}, x_start, y_start, x_end, y_end, style);
}

void Gui_Draw_Rectangle(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end,
                        std::uint16_t y_end, std::uint16_t color, std::uint32_t fill,
                        std::uint32_t width) {
  core::Raster &r = current();
  if (beyond(r, x_start, y_start) || beyond(r, x_end, y_end)) return;
  core::draw_rectangle(WrappedPen{r, color, width}, x_start, y_start, x_end, y_end, fill);
}

void Gui_Draw_Circle(std::uint16_t x_centre, std::uint16_t y_centre, std::uint16_t radius,
                     std::uint16_t color, std::uint32_t fill, std::uint32_t width) {
  core::Raster &r = current();
  if (beyond(r, x_centre, y_centre)) {
    std::puts(kCircleOffCanvasMessage);
    return;
  }
  core::draw_circle(WrappedPen{r, color, width}, x_centre, y_centre, radius, fill, false);
}

void Gui_Draw_Char(std::uint16_t x, std::uint16_t y, std::uint8_t character, const GuiFont *font,
                   std::uint16_t background, std::uint16_t foreground) {
  if (font != nullptr) draw_char(current(), x, y, character, *font, tones(background, foreground));
}

void Gui_Draw_Str(std::uint16_t x_start, std::uint16_t y_start, const char *text,
                  const GuiFont *font, std::uint16_t background, std::uint16_t foreground) {
  if (font != nullptr)
    draw_str(current(), x_start, y_start, text, *font, tones(background, foreground));
}

void Gui_Draw_Num(std::uint16_t x, std::uint16_t y, std::int32_t number, const GuiFont *font,
                  std::uint16_t background, std::uint16_t foreground) {
  core::Raster &r = current();
  if (font == nullptr || beyond(r, x, y)) return;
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
  draw_str(r, x, y, text + at, *font, tones(background, foreground));
}

void Gui_draw_time(std::uint16_t x, std::uint16_t y, const GuiTime *time, const GuiFont *font,
                   std::uint16_t background, std::uint16_t foreground) {
  if (time == nullptr || font == nullptr) return;
  static constexpr char kDigits[] = "0123456789";
  const std::uint32_t d = font->width;
  const unsigned hour = time->hour % 100u;
  const unsigned minute = time->minute % 100u;
  const unsigned second = time->second % 100u;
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
  core::Raster &r = current();
  for (const auto &cell : cells) {
    draw_char(r, x, static_cast<std::uint16_t>(y + cell.offset),
              static_cast<std::uint8_t>(cell.character), *font, tones(background, foreground));
  }
}
