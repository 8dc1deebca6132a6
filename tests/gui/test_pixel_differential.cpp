// Gui_SetPixel against the mapping computed pixel by pixel (a rotation switch, a mirror switch and
// three clip tests per pixel), over every rotation, every mirror mode, several canvas sizes,
// rotations changed after Image_Init, and coordinates far outside the canvas; and the shapes and
// characters against a reference that draws them dot by dot and pixel by pixel on wrapped
// coordinates.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "epd_gui.h"

namespace {

// The reference: the mapping computed pixel by pixel from the record's plain fields.
struct Reference {
  std::uint8_t *buffer;
  std::uint16_t width, height, buffer_width, buffer_height, rotate, mirror, bytes_per_row;

  void set_pixel(std::uint16_t x, std::uint16_t y, std::uint16_t color) const {
    if (x >= width || y >= height || buffer == nullptr) return;
    const std::uint16_t bw = buffer_width;
    const std::uint16_t bh = buffer_height;
    std::uint16_t bx;
    std::uint16_t by;
    switch (rotate) {
      case 0:
        bx = x;
        by = y;
        break;
      case 90:
        bx = static_cast<std::uint16_t>(bw - y - 1u);
        by = x;
        break;
      case 180:
        bx = static_cast<std::uint16_t>(bw - x - 1u);
        by = static_cast<std::uint16_t>(bh - y - 1u);
        break;
      case 270:
        bx = y;
        by = static_cast<std::uint16_t>(bh - x - 1u);
        break;
      default: return;
    }
    switch (mirror) {
      case 0: break;
      case 1: bx = static_cast<std::uint16_t>(bw - bx - 1u); break;
      case 2: by = static_cast<std::uint16_t>(bh - by - 1u); break;
      case 3:
        bx = static_cast<std::uint16_t>(bw - bx - 1u);
        by = static_cast<std::uint16_t>(bh - by - 1u);
        break;
      default: return;
    }
    if (bx >= bw || by >= bh) return;
    std::uint8_t &byte = buffer[std::uint32_t{by} * bytes_per_row + bx / 8u];
    const auto mask = static_cast<std::uint8_t>(0x80u >> (bx % 8u));
    byte = color == 0 ? static_cast<std::uint8_t>(byte & ~mask)
                      : static_cast<std::uint8_t>(byte | mask);
  }
};

struct PixelCase {
  std::uint16_t buffer_width, buffer_height;
  std::uint16_t init_rotate;  // given to Image_Init (may be no rotation at all)
  int set_rotate;             // then Gui_SetRotate with this, or -1 for none
};

// Coordinates along an axis of logical size n: every value up to a little past n, then values
// that wrapped below 0 or lie far out.
std::vector<std::uint16_t> coordinates(std::uint16_t n) {
  std::vector<std::uint16_t> out;
  for (unsigned v = 0; v <= n + 2u; ++v) out.push_back(static_cast<std::uint16_t>(v));
  for (unsigned v : {255u, 256u, 32767u, 32768u, 65280u, 65534u, 65535u}) {
    out.push_back(static_cast<std::uint16_t>(v));
    out.push_back(static_cast<std::uint16_t>(v - n));  // wraps onto the canvas after a rotation
  }
  return out;
}

class PixelDifferential : public testing::TestWithParam<PixelCase> {
 protected:
  void TearDown() override { Image = GuiImage{}; }
};

TEST_P(PixelDifferential, SameBitsAsThePerPixelMapping) {
  const PixelCase s = GetParam();
  const std::size_t bytes = std::size_t{glyph_row_bytes(s.buffer_width)} * s.buffer_height;
  std::vector<std::uint8_t> actual(bytes + 1);
  std::vector<std::uint8_t> expected(bytes + 1);
  for (std::uint8_t mirror = 0; mirror <= 4; ++mirror) {  // 4: ignored, the previous one stays
    SCOPED_TRACE(testing::Message() << "mirror " << int{mirror});
    for (std::size_t i = 0; i < bytes + 1; ++i)
      actual[i] = expected[i] = static_cast<std::uint8_t>(i * 37);
    Image_Init(actual.data(), s.buffer_width, s.buffer_height, s.init_rotate, kWhite);
    if (s.set_rotate >= 0) Gui_SetRotate(static_cast<std::uint16_t>(s.set_rotate));
    Gui_SetMirror(mirror);
    const Reference ref{expected.data(),     Image.width,  Image.height, Image.buffer_width,
                        Image.buffer_height, Image.rotate, Image.mirror, Image.bytes_per_row};
    unsigned n = 0;
    for (const std::uint16_t y : coordinates(Image.height)) {
      for (const std::uint16_t x : coordinates(Image.width)) {
        // Both colours, in a pattern that does not follow the rows.
        const std::uint16_t color = (++n * 2654435761u >> 7) & 1 ? 0 : (n % 3 ? 255 : 0x100);
        Gui_SetPixel(x, y, color);
        ref.set_pixel(x, y, color);
      }
      ASSERT_EQ(actual, expected) << "after row y = " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Canvases, PixelDifferential,
    testing::Values(
        PixelCase{122, 250, 0, -1}, PixelCase{122, 250, 90, -1}, PixelCase{122, 250, 180, -1},
        PixelCase{122, 250, 270, -1},
        // Rotation changed after Image_Init: width and height no longer match it.
        PixelCase{122, 250, 0, 90}, PixelCase{122, 250, 0, 270}, PixelCase{122, 250, 90, 0},
        PixelCase{122, 250, 90, 180},
        // Image_Init with no valid rotation draws nothing until one is set.
        PixelCase{122, 250, 45, -1}, PixelCase{122, 250, 45, 180},
        // Odd sizes: one spare bit, seven, a single row, byte-wide rows, nothing at all.
        PixelCase{9, 2, 0, -1}, PixelCase{9, 2, 90, -1}, PixelCase{9, 2, 180, 270},
        PixelCase{7, 13, 270, -1}, PixelCase{7, 13, 90, 0}, PixelCase{17, 1, 180, -1},
        PixelCase{16, 16, 270, -1}, PixelCase{250, 122, 90, -1}, PixelCase{0, 5, 0, -1},
        PixelCase{5, 0, 90, -1}),
    [](const testing::TestParamInfo<PixelCase> &info) {
      const PixelCase &s = info.param;
      return std::to_string(s.buffer_width) + "x" + std::to_string(s.buffer_height) + "_rotate" +
             std::to_string(s.init_rotate) +
             (s.set_rotate >= 0 ? "_then" + std::to_string(s.set_rotate) : std::string());
    });

// The record keeps drawing right when its buffer changes or when it is set up again.
TEST(PixelDifferentialRecord, SelectImageAndReinitKeepTheMapping) {
  std::vector<std::uint8_t> a(4000, 0xFF), b(4000, 0xFF), ref(4000, 0xFF);
  Image_Init(a.data(), 122, 250, 270, kWhite);
  Gui_SetMirror(kMirrorY);
  Gui_SelectImage(b.data());
  const Reference r{ref.data(),          Image.width,  Image.height, Image.buffer_width,
                    Image.buffer_height, Image.rotate, Image.mirror, Image.bytes_per_row};
  for (std::uint16_t i = 0; i < 300; ++i) {
    Gui_SetPixel(i, static_cast<std::uint16_t>(i / 2), kBlack);
    r.set_pixel(i, static_cast<std::uint16_t>(i / 2), kBlack);
  }
  EXPECT_EQ(b, ref);
  EXPECT_EQ(a, std::vector<std::uint8_t>(4000, 0xFF)) << "the first buffer is no longer drawn";
  Image_Init(nullptr, 122, 250, 0, kWhite);
  Gui_SetPixel(0, 0, kBlack);  // no buffer: nothing to write
  Image = GuiImage{};
}

// ---- Shapes and characters on wrapped coordinates -----------------------------------------------
//
// The reference draws as epd_gui.h states: a walk's points are centred squares, each drawn only
// when its own wrapped centre lies on the canvas (x <= width, y <= height), every pixel at its
// position modulo 65536 (primitives count from 1, so the dot at p covers logical p - w .. p + w -
// 2). Under Rule::converted it draws the same walks on the shape's positions read once as signed
// 16-bit values, without the per-dot anchor and dropping pixels off the canvas: each case below is
// one where that picture differs, which the test checks as well.
enum class Rule : std::uint8_t { wrapped, converted };

struct ShapeReference {
  Reference pixels;
  Rule rule;

  std::int64_t enter(std::uint16_t v) const {
    return rule == Rule::converted ? std::int64_t{static_cast<std::int16_t>(v)} : v;
  }
  void plot(std::int64_t x, std::int64_t y, std::uint16_t color) const {
    if (rule == Rule::converted && (x < 0 || y < 0 || x > 65535 || y > 65535)) return;
    pixels.set_pixel(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), color);
  }
  void dot(std::int64_t x, std::int64_t y, std::uint16_t color, std::int64_t w) const {
    if (rule == Rule::wrapped && ((x & 0xFFFF) > pixels.width || (y & 0xFFFF) > pixels.height))
      return;
    for (std::int64_t i = x - w; i <= x + w - 2; ++i) {
      for (std::int64_t j = y - w; j <= y + w - 2; ++j) plot(i, j, color);
    }
  }
  void line(std::uint16_t x_start, std::uint16_t y_start, std::uint16_t x_end, std::uint16_t y_end,
            std::uint16_t color, std::int64_t w, unsigned style) const {
    std::int64_t x = enter(x_start);
    std::int64_t y = enter(y_start);
    const std::int64_t x1 = enter(x_end);
    const std::int64_t y1 = enter(y_end);
    const std::int64_t dx = x1 > x ? x1 - x : x - x1;
    const std::int64_t dy = y1 > y ? y1 - y : y - y1;
    std::int64_t err = dx - dy;
    for (unsigned n = 1;; ++n) {
      if (style == 0 || n % 3 == 0) dot(x, y, color, w);
      if (x == x1 && y == y1) return;
      const std::int64_t e2 = 2 * err;
      if (e2 >= -dy) {
        err -= dy;
        x += x1 < x ? -1 : 1;
      }
      if (e2 <= dx) {
        err += dx;
        y += y1 < y ? -1 : 1;
      }
    }
  }
  void circle(std::uint16_t x_centre, std::uint16_t y_centre, std::int64_t radius,
              std::uint16_t color, bool filled, std::int64_t w) const {
    const std::int64_t xc = enter(x_centre);
    const std::int64_t yc = enter(y_centre);
    const auto eight = [&](std::int64_t a, std::int64_t b) {
      for (const std::int64_t sa : {a, -a}) {
        for (const std::int64_t sb : {b, -b}) {
          dot(xc + sa, yc + sb, color, w);
          dot(xc + sb, yc + sa, color, w);
        }
      }
    };
    std::int64_t a = 0;
    std::int64_t b = radius;
    std::int64_t d = 1 - radius;
    while (b > a) {  // the C functions' walk leaves out the diagonal
      if (filled) {
        for (std::int64_t s = a; s <= b; ++s) eight(a, s);
      } else {
        eight(a, b);
      }
      if (d < 0) {
        d += 2 * a + 3;
      } else {
        d += 2 * (a - b) + 5;
        --b;
      }
      ++a;
    }
  }
  // A character cell with an opaque background: every pixel of it, rows along x.
  void cell(std::uint16_t x, std::uint16_t y, const GuiFont &font, std::uint16_t color) const {
    if (x > pixels.width || y > pixels.height) return;
    for (std::int64_t row = 0; row < font.height; ++row) {
      for (std::int64_t k = 0; k < font.width; ++k) plot(x + row, y + k, color);
    }
  }
};

enum class Shape : std::uint8_t { line, dotted_line, circle, filled_circle, cell };

struct ShapeCase {
  const char *name;
  std::uint16_t buffer_width, buffer_height, rotate, mirror;
  Shape shape;
  std::uint16_t x0, y0, x1, y1;  // a line's ends; a circle's centre and radius; a cell's corner
  std::uint32_t width;           // of the dots
};

void draw(const ShapeCase &c) {
  switch (c.shape) {
    case Shape::line:
    case Shape::dotted_line:
      Gui_Draw_Line(c.x0, c.y0, c.x1, c.y1, kBlack, c.width,
                    c.shape == Shape::line ? kLineSolid : kLineDotted);
      break;
    case Shape::circle:
    case Shape::filled_circle:
      Gui_Draw_Circle(c.x0, c.y0, c.x1, kBlack,
                      c.shape == Shape::circle ? kCircleOutline : kCircleFilled, c.width);
      break;
    case Shape::cell: Gui_Draw_Char(c.x0, c.y0, 'A', &Font8, kBlack, kBlack); break;
  }
}

void draw(const ShapeCase &c, const ShapeReference &ref) {
  switch (c.shape) {
    case Shape::line:
    case Shape::dotted_line:
      ref.line(c.x0, c.y0, c.x1, c.y1, kBlack, c.width, c.shape == Shape::line ? 0 : 1);
      break;
    case Shape::circle:
    case Shape::filled_circle:
      ref.circle(c.x0, c.y0, c.x1, kBlack, c.shape == Shape::filled_circle, c.width);
      break;
    case Shape::cell: ref.cell(c.x0, c.y0, Font8, kBlack); break;
  }
}

class ShapeDifferential : public testing::TestWithParam<ShapeCase> {
 protected:
  void TearDown() override { Image = GuiImage{}; }
};

TEST_P(ShapeDifferential, SameBitsAsTheDotByDotWalkOnWrappedCoordinates) {
  const ShapeCase c = GetParam();
  const std::size_t bytes = std::size_t{glyph_row_bytes(c.buffer_width)} * c.buffer_height;
  std::vector<std::uint8_t> actual(bytes, 0xFF);
  std::vector<std::uint8_t> expected(bytes, 0xFF);
  std::vector<std::uint8_t> converted(bytes, 0xFF);
  Image_Init(actual.data(), c.buffer_width, c.buffer_height, c.rotate, kWhite);
  Gui_SetMirror(static_cast<std::uint8_t>(c.mirror));
  const auto reference = [&](std::vector<std::uint8_t> &buffer, Rule rule) {
    return ShapeReference{{buffer.data(), Image.width, Image.height, Image.buffer_width,
                           Image.buffer_height, Image.rotate, Image.mirror, Image.bytes_per_row},
                          rule};
  };
  draw(c);
  draw(c, reference(expected, Rule::wrapped));
  draw(c, reference(converted, Rule::converted));
  EXPECT_EQ(actual, expected);
  EXPECT_NE(converted, expected) << "the case does not tell the two rules apart";
}

INSTANTIATE_TEST_SUITE_P(
    WrapEdge, ShapeDifferential,
    testing::Values(
        // A canvas 65535 pixels across: a thick dot at x = 1 also covers x = 65534, one at
        // x = 65535 also x = 0.
        ShapeCase{"thick_line_at_the_left_edge", 65535, 2, 0, 0, Shape::line, 1, 1, 1, 2, 3},
        ShapeCase{"thick_line_at_the_right_edge", 65535, 2, 0, 1, Shape::line, 65535, 1, 65535, 2,
                  3},
        ShapeCase{"thick_diagonal_at_the_left_edge", 65535, 4, 0, 0, Shape::line, 1, 1, 3, 3, 3},
        ShapeCase{"thick_diagonal_at_the_right_edge", 65535, 4, 0, 0, Shape::line, 65535, 1, 65533,
                  3, 3},
        ShapeCase{"thick_line_across_the_wide_canvas", 65535, 3, 0, 0, Shape::line, 65530, 1, 3, 3,
                  2},
        ShapeCase{"thick_circle_over_the_right_edge", 65535, 8, 0, 2, Shape::circle, 65534, 4, 3, 0,
                  2},
        ShapeCase{"filled_circle_over_the_right_edge", 65535, 8, 180, 0, Shape::filled_circle,
                  65534, 4, 3, 0, 1},
        ShapeCase{"cell_over_the_right_edge", 65535, 8, 0, 0, Shape::cell, 65530, 2, 0, 0, 1},
        ShapeCase{"cell_over_the_bottom_edge", 8, 65535, 0, 3, Shape::cell, 0, 65533, 0, 0, 1},
        // The panel canvas: dots whose centres wrapped to large values are left out, even where
        // their squares would reach the canvas (the line short of the edge draws nothing).
        ShapeCase{"thick_line_from_a_wrapped_end", 122, 250, 0, 1, Shape::line, 65533, 3, 6, 12, 3},
        ShapeCase{"thick_line_short_of_the_wrap_edge", 122, 250, 0, 0, Shape::line, 65000, 5, 65535,
                  5, 3},
        ShapeCase{"dotted_thick_line_from_a_wrapped_end", 122, 250, 90, 0, Shape::dotted_line, 20,
                  65530, 40, 20, 2},
        ShapeCase{"thick_circle_over_the_left_edge", 122, 250, 0, 0, Shape::circle, 2, 60, 10, 0,
                  4}),
    [](const testing::TestParamInfo<ShapeCase> &info) { return std::string(info.param.name); });

}  // namespace
