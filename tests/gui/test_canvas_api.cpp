// epd213::Canvas: geometry per rotation, the glass it fills, clipping, text, bitmaps, fonts.
#include <gtest/gtest.h>

#include <epd213/canvas.h>
#include <epd213/fonts.h>

#include <climits>
#include <cstring>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <utility>

#include "bits.h"
#include "epd_gui.h"
#include "tables.h"

namespace {

using epd213::Bitmap;
using epd213::Canvas;
using epd213::Color;
using epd213::Fill;
using epd213::Font;
using epd213::Frame;
using epd213::Rect;
using epd213::Rotation;
using epd213::Size;

constexpr Rotation kRotations[] = {Rotation::deg0, Rotation::deg90, Rotation::deg180,
                                   Rotation::deg270};

std::string rotation_name(Rotation r) {
  switch (r) {
    case Rotation::deg0: return "deg0";
    case Rotation::deg90: return "deg90";
    case Rotation::deg180: return "deg180";
    case Rotation::deg270: return "deg270";
  }
  return "?";
}

bool black_at(const Canvas &c, int x, int y) { return c.pixel(x, y) == Color::black; }

// The canvas region x0 <= x < x0 + w, y0 <= y < y0 + h: one line per y, '#' black, '.' white.
std::string picture(const Canvas &c, int x0, int y0, int w, int h) {
  std::string out;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) out += black_at(c, x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

std::string lines(std::initializer_list<const char *> rows) {
  std::string out;
  for (const char *row : rows) (out += row) += '\n';
  return out;
}

// The smallest rectangle around the black pixels of the glass (empty when there are none).
Rect glass_ink(const Frame &f) {
  const InkBox ink = ink_box(0, 0, epd213::kGlassWidth - 1, epd213::kGlassHeight - 1,
                             [&](int x, int y) { return !f.white(x, y); });
  if (ink.empty()) return Rect{};
  return Rect{ink.left, ink.top, ink.right - ink.left + 1, ink.bottom - ink.top + 1};
}

bool glyph_ink(const Font &f, unsigned code, int row, int k) {
  const std::uint8_t *g = epd213::glyph(f, code);
  return bit_at(g, epd213::glyph_row_bytes(f.width), std::size_t(row), std::size_t(k));
}

// ---- Geometry ---------------------------------------------------------------------------------

TEST(CanvasGeometry, SizeAndCornersOnTheGlassPerRotation) {
  struct Case {
    Rotation rotation;
    int width, height;
    // Where canvas (0, 0), (1, 0) and (0, 1) land on the landscape glass.
    int origin_x, origin_y, right_x, right_y, down_x, down_y;
  };
  const Case cases[] = {
      {Rotation::deg0, 250, 122, 0, 0, 1, 0, 0, 1},
      {Rotation::deg90, 122, 250, 249, 0, 249, 1, 248, 0},
      {Rotation::deg180, 250, 122, 249, 121, 248, 121, 249, 120},
      {Rotation::deg270, 122, 250, 0, 121, 0, 120, 1, 121},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(rotation_name(c.rotation));
    Canvas canvas(c.rotation);
    EXPECT_EQ(canvas.rotation(), c.rotation);
    EXPECT_EQ(canvas.width(), c.width);
    EXPECT_EQ(canvas.height(), c.height);
    const struct {
      int x, y, gx, gy;
    } points[] = {
        {0, 0, c.origin_x, c.origin_y}, {1, 0, c.right_x, c.right_y}, {0, 1, c.down_x, c.down_y}};
    for (const auto &p : points) {
      Canvas one(c.rotation);
      one.set_pixel(p.x, p.y, Color::black);
      EXPECT_EQ(glass_ink(one.frame()), (Rect{p.gx, p.gy, 1, 1})) << "canvas " << p.x << "," << p.y;
    }
  }
}

TEST(CanvasGeometry, StartsWhiteAndClears) {
  Canvas canvas;
  EXPECT_EQ(glass_ink(canvas.frame()), Rect{});
  const auto picture = [&] { return std::span(canvas.frame().bytes, Frame::kBytes); };
  for (std::uint8_t byte : picture()) ASSERT_EQ(byte, 0xFF);
  canvas.clear(Color::black);
  for (std::uint8_t byte : picture()) ASSERT_EQ(byte, 0x00);
  EXPECT_EQ(canvas.pixel(249, 121), Color::black);
}

// The landscape canvas fills the frame exactly as the C record of a 122 x 250 buffer with
// rotation 90 and no mirroring does.
TEST(CanvasGeometry, LandscapeIsTheCRecordTurnedNinety) {
  Canvas canvas;
  std::uint8_t buffer[Frame::kBytes];
  Image_Init(buffer, 122, 250, 90, kWhite);
  Gui_SetMirror(kMirrorNone);
  Gui_Clear(kWhite);
  unsigned n = 1;
  for (int i = 0; i < 3000; ++i) {
    n = n * 1103515245u + 12345u;
    const int x = static_cast<int>(n >> 8) % 250;
    const int y = static_cast<int>(n >> 20) % 122;
    canvas.set_pixel(x, y, (n & 0x10) ? Color::white : Color::black);
    Gui_SetPixel(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                 (n & 0x10) ? kWhite : kBlack);
  }
  EXPECT_EQ(std::memcmp(buffer, canvas.frame().bytes, Frame::kBytes), 0);
  Image = GuiImage{};
}

TEST(CanvasGeometry, SetRotationKeepsTheGlass) {
  Canvas canvas;
  canvas.set_pixel(10, 20, Color::black);
  canvas.set_rotation(Rotation::deg180);
  EXPECT_EQ(canvas.width(), 250);
  EXPECT_EQ(glass_ink(canvas.frame()), (Rect{10, 20, 1, 1}));
  EXPECT_EQ(canvas.pixel(239, 101), Color::black);  // the same glass pixel, seen upside down
}

TEST(CanvasGeometry, CopiesDrawOnTheirOwnFrame) {
  Canvas original;
  original.set_pixel(1, 1, Color::black);
  Canvas copy = original;
  copy.set_pixel(2, 2, Color::black);
  Canvas assigned(Rotation::deg90);
  assigned = copy;
  assigned.set_pixel(3, 3, Color::black);
  EXPECT_EQ(glass_ink(original.frame()), (Rect{1, 1, 1, 1}));
  EXPECT_EQ(glass_ink(copy.frame()), (Rect{1, 1, 2, 2}));
  EXPECT_EQ(assigned.rotation(), Rotation::deg0);
  EXPECT_EQ(glass_ink(assigned.frame()), (Rect{1, 1, 3, 3}));
}

TEST(CanvasGeometry, OffCanvasPixelsAreDropped) {
  for (Rotation rotation : kRotations) {
    SCOPED_TRACE(rotation_name(rotation));
    Canvas canvas(rotation);
    const int w = canvas.width();
    const int h = canvas.height();
    const struct {
      int x, y;
    } points[] = {{-1, 0},      {0, -1},      {w, 0},     {0, h},         {w, h},
                  {INT_MIN, 0}, {0, INT_MAX}, {65536, 0}, {0, 65536 + 5}, {-65536, -65536}};
    for (const auto &p : points) {
      canvas.set_pixel(p.x, p.y, Color::black);
      EXPECT_EQ(canvas.pixel(p.x, p.y), Color::white) << p.x << "," << p.y;
    }
    EXPECT_EQ(glass_ink(canvas.frame()), Rect{});
  }
}

TEST(CanvasGeometry, ToGlassPerRotation) {
  struct Case {
    Rotation rotation;
    Rect canvas, glass;
  };
  const Case cases[] = {
      {Rotation::deg0, {10, 20, 30, 5}, {10, 20, 30, 5}},
      {Rotation::deg90, {10, 20, 30, 5}, {225, 10, 5, 30}},
      {Rotation::deg180, {10, 20, 30, 5}, {210, 97, 30, 5}},
      {Rotation::deg270, {10, 20, 30, 5}, {20, 82, 5, 30}},
      // Clipped to the canvas first.
      {Rotation::deg0, {-5, -5, 10, 10}, {0, 0, 5, 5}},
      {Rotation::deg0, {240, 100, 100, 100}, {240, 100, 10, 22}},
      {Rotation::deg90, {-5, 240, 10, 100}, {0, 0, 10, 5}},
      {Rotation::deg270, {0, 0, 122, 250}, {0, 0, 250, 122}},
      // Nothing on the canvas.
      {Rotation::deg0, {250, 0, 5, 5}, {}},
      {Rotation::deg180, {0, 0, 0, 5}, {}},
      {Rotation::deg90, {-10, 0, 10, 5}, {}},
      {Rotation::deg0, {INT_MAX - 2, INT_MAX - 2, INT_MAX, INT_MAX}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << rotation_name(c.rotation) << " " << c.canvas.x << "," << c.canvas.y << " "
                 << c.canvas.width << "x" << c.canvas.height);
    Canvas canvas(c.rotation);
    EXPECT_EQ(canvas.to_glass(c.canvas), c.glass);
    // The glass pixels a solid rectangle paints are exactly that rectangle.
    canvas.rectangle(c.canvas, Color::black, Fill::solid);
    EXPECT_EQ(glass_ink(canvas.frame()), c.glass);
  }
}

// ---- Shapes -----------------------------------------------------------------------------------

TEST(CanvasShapes, PointLineRectangleCircle) {
  Canvas canvas;
  canvas.point(2, 2, Color::black, 2);
  EXPECT_EQ(picture(canvas, 0, 0, 5, 5), lines({".....", ".###.", ".###.", ".###.", "....."}));
  canvas.clear();
  canvas.line(0, 0, 4, 2, Color::black);
  EXPECT_EQ(picture(canvas, 0, 0, 5, 3), lines({"#....", ".##..", "...##"}));
  canvas.clear();
  canvas.line(0, 0, 8, 0, Color::black, 1, epd213::LineStyle::dotted);
  EXPECT_EQ(picture(canvas, 0, 0, 9, 1), lines({"..#..#..#"}));
  canvas.clear();
  canvas.rectangle({1, 1, 4, 3}, Color::black);
  EXPECT_EQ(picture(canvas, 0, 0, 6, 5), lines({"......", ".####.", ".#..#.", ".####.", "......"}));
  canvas.clear();
  // The C circle leaves radius 3's diagonal points blank; the canvas draws them.
  canvas.circle(3, 3, 3, Color::black);
  EXPECT_EQ(picture(canvas, 0, 0, 7, 7),
            lines({"..###..", ".#...#.", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.."}));
  canvas.clear();
  canvas.circle(3, 3, 3, Color::black, Fill::solid);
  EXPECT_EQ(picture(canvas, 0, 0, 7, 7),
            lines({"..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."}));
}

TEST(CanvasShapes, ValuesOutsideTheirRangeDrawNothing) {
  Canvas canvas;
  canvas.point(5, 5, Color::black, 0);
  canvas.point(5, 5, Color::black, epd213::kMaxStroke + 1);
  canvas.line(0, 0, 10, epd213::kMaxCoordinate + 1, Color::black);
  canvas.line(INT_MIN, 5, 10, 5, Color::black);
  canvas.circle(5, 5, -1, Color::black);
  canvas.rectangle({0, 0, INT_MAX, 3}, Color::black, Fill::solid);
  canvas.rectangle({5, 5, 0, 3}, Color::black, Fill::solid);
  EXPECT_EQ(glass_ink(canvas.frame()), Rect{});
  // Shapes mostly off the canvas keep their part on it.
  canvas.line(-1000, 3, 1000, 3, Color::black);
  EXPECT_EQ(glass_ink(canvas.frame()), (Rect{0, 3, 250, 1}));
  canvas.clear();
  // A huge disc whose rim crosses the canvas at x = 5 on the centre's row.
  canvas.circle(-60000, 60, 60005, Color::black, Fill::solid);
  EXPECT_EQ(picture(canvas, 3, 60, 5, 1), lines({"###.."}));
  EXPECT_EQ(glass_ink(canvas.frame()), (Rect{0, 0, 6, 122}));
}

// ---- Bitmaps ----------------------------------------------------------------------------------

// A 10 x 3 bitmap whose every row and column differs: pixel (k, r) is black when (k + 2r) % 3 == 0.
Bitmap pattern() {
  Bitmap b(10, 3);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 10; ++k)
      if ((k + 2 * r) % 3 == 0) b.set(k, r, Color::black);
  return b;
}

TEST(CanvasBitmap, ClippedAtEveryEdge) {
  const Bitmap bitmap = pattern();
  for (Rotation rotation : kRotations) {
    Canvas probe(rotation);
    const int w = probe.width();
    const int h = probe.height();
    const struct {
      const char *where;
      int x, y;
    } cases[] = {
        {"inside", 7, 5},
        {"over the left", -4, 5},
        {"over the right", w - 6, 5},
        {"over the top", 7, -2},
        {"over the bottom", 7, h - 1},
        {"top left corner", -9, -2},
        {"bottom right corner", w - 1, h - 1},
        {"wholly left", -10, 5},
        {"wholly right", w, 5},
        {"wholly above", 7, -3},
        {"wholly below", 7, h},
        {"far out", INT_MIN, INT_MAX},
    };
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << rotation_name(rotation) << " " << c.where);
      Canvas canvas(rotation);
      canvas.clear(Color::black);  // paper is painted white, so every bitmap pixel shows
      canvas.draw(c.x, c.y, bitmap);
      int wrong = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const long long k = 0LL + x - c.x;
          const long long r = 0LL + y - c.y;
          const bool inside = k >= 0 && k < 10 && r >= 0 && r < 3;
          const bool black = !inside || bitmap.black(static_cast<int>(k), static_cast<int>(r));
          wrong += black_at(canvas, x, y) != black ? 1 : 0;
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(CanvasBitmap, InkPaperAndShortBits) {
  const Bitmap bitmap = pattern();
  Canvas canvas;
  canvas.rectangle({0, 0, 10, 3}, Color::black, Fill::solid);
  canvas.draw(0, 0, bitmap, Color::white, std::nullopt);  // set bits white, clear bits untouched
  EXPECT_EQ(picture(canvas, 0, 0, 10, 3), lines({".##.##.##.", "#.##.##.##", "##.##.##.#"}));
  Canvas other;
  Bitmap short_bits = pattern();
  short_bits.bits.pop_back();
  other.draw(0, 0, short_bits);
  other.draw(0, 0, Bitmap(-3, 2));
  EXPECT_EQ(glass_ink(other.frame()), Rect{});
}

// Frame and Bitmap read the same way, whatever their bytes hold: a picture drawn on the canvas
// and copied pixel by pixel into a Bitmap reads back the same from both, and the stored bits are
// opposite (white is a set bit in the Frame, a clear bit in the Bitmap).
TEST(OneBitFormats, FrameAndBitmapReadTheSameWay) {
  Canvas canvas;
  canvas.draw(3, 1, pattern());
  canvas.circle(40, 20, 9, Color::black);
  const Frame &frame = canvas.frame();
  Bitmap copy(epd213::kGlassWidth, epd213::kGlassHeight);
  for (int y = 0; y < epd213::kGlassHeight; ++y)
    for (int x = 0; x < epd213::kGlassWidth; ++x) copy.set(x, y, frame.pixel(x, y));
  int differ = 0;
  int opposite_bits = 0;
  for (int y = 0; y < epd213::kGlassHeight; ++y) {
    for (int x = 0; x < epd213::kGlassWidth; ++x) {
      differ += copy.pixel(x, y) != frame.pixel(x, y) || frame.pixel(x, y) != canvas.pixel(x, y);
      opposite_bits += frame.white(x, y) != copy.black(x, y);  // the stored bits
    }
  }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(opposite_bits, epd213::kGlassWidth * epd213::kGlassHeight);
  EXPECT_EQ(frame.pixel(3, 1), Color::black);  // the pattern's first pixel
  EXPECT_EQ(frame.pixel(4, 1), Color::white);
  EXPECT_EQ(copy.bits[0], 0x00);  // row 0 is white: no bit set
}

// ---- Text -------------------------------------------------------------------------------------

TEST(CanvasText, FollowsTheRotation) {
  for (Rotation rotation : kRotations) {
    SCOPED_TRACE(rotation_name(rotation));
    Canvas canvas(rotation);
    canvas.text(3, 5, "F", epd213::font16);
    int wrong = 0;
    for (int r = 0; r < 16; ++r)
      for (int k = 0; k < 11; ++k)
        wrong += black_at(canvas, 3 + k, 5 + r) != glyph_ink(epd213::font16, 'F', r, k) ? 1 : 0;
    EXPECT_EQ(wrong, 0) << "the glyph reads upright in the canvas's orientation";
  }
  // On the landscape canvas the glass shows the glyph as its table has it.
  Canvas canvas;
  canvas.text(0, 0, "F", epd213::font8);
  std::string glass;
  std::string table;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 5; ++x) {
      glass += canvas.frame().white(x, y) ? '.' : '#';
      table += glyph_ink(epd213::font8, 'F', y, x) ? '#' : '.';
    }
    glass += '\n';
    table += '\n';
  }
  EXPECT_EQ(glass, table);
}

TEST(CanvasText, LinesBackgroundAndCharactersWithoutGlyph) {
  Canvas canvas;
  canvas.text(0, 0, "a\nbc", epd213::font8, Color::black, Color::white);
  Canvas expected;
  expected.text(0, 0, "a", epd213::font8);
  expected.text(0, 8, "b", epd213::font8);
  expected.text(5, 8, "c", epd213::font8);
  EXPECT_EQ(picture(canvas, 0, 0, 12, 16), picture(expected, 0, 0, 12, 16));

  // An unknown character leaves its cell empty (or in the background) and takes one cell.
  for (const char *text : {"A\x01"
                           "B",
                           "A\x7F"
                           "B",
                           "A\xC4\x80"
                           "B",
                           "A\xF0\x9F\x98\x80"
                           "B"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    Canvas drawn;
    drawn.clear(Color::black);
    drawn.text(0, 0, text, epd213::font8, Color::black, Color::white);
    Canvas reference;
    reference.clear(Color::black);
    reference.text(0, 0, "A B", epd213::font8, Color::black, Color::white);
    EXPECT_EQ(picture(drawn, 0, 0, 20, 8), picture(reference, 0, 0, 20, 8));
  }
}

TEST(CanvasText, Measure) {
  struct Case {
    const char *text;
    const Font *font;
    Size size;
  };
  const Case cases[] = {
      {"", &epd213::font8, {0, 0}},
      {"A", &epd213::font8, {5, 8}},
      {"abc", &epd213::font24, {51, 24}},
      {"ab\ncdef", &epd213::font12, {28, 24}},
      {"\n", &epd213::font16, {0, 32}},
      {"21\xC2\xB0"
       "C",
       &epd213::font40,
       {88, 40}},  // the UTF-8 degree sign is one cell
      {"21\xB0"
       "C",
       &epd213::font40,
       {88, 40}},  // a lone byte is one U+FFFD
      {"\xC3\xA9t\xC3\xA9", &epd213::font20, {42, 20}},
      // Malformed UTF-8: one U+FFFD cell per maximal bad subpart, as the text engine reads it.
      {"\xC1\xBF", &epd213::font8, {10, 8}},          // overlong
      {"\xC2\x80", &epd213::font8, {5, 8}},           // the first two-byte code
      {"\xE0\x9F\xBF", &epd213::font8, {15, 8}},      // overlong
      {"\xE0\xA0\x80", &epd213::font8, {5, 8}},       // the first three-byte code
      {"\xED\xA0\x80", &epd213::font8, {15, 8}},      // a surrogate
      {"\xF4\x8F\xBF\xBF", &epd213::font8, {5, 8}},   // U+10FFFF
      {"\xF4\x90\x80\x80", &epd213::font8, {20, 8}},  // past it
      {"\xE1\x80"
       "A",
       &epd213::font8,
       {10, 8}},  // cut short: one for the start, then the A
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(Canvas::measure(c.text, *c.font), c.size);
  }
}

// ---- Fonts ------------------------------------------------------------------------------------

TEST(CanvasFonts, RecordsShareTheCTables) {
  const struct {
    const Font *font;
    const GuiFont *c;
    int width, height;
  } fonts[] = {
      {&epd213::font8, &Font8, 5, 8},     {&epd213::font12, &Font12, 7, 12},
      {&epd213::font16, &Font16, 11, 16}, {&epd213::font20, &Font20, 14, 20},
      {&epd213::font24, &Font24, 17, 24},
  };
  for (const auto &f : fonts) {
    SCOPED_TRACE(f.height);
    EXPECT_EQ(f.font->table, f.c->table);
    EXPECT_EQ(f.font->width, f.width);
    EXPECT_EQ(f.font->height, f.height);
    EXPECT_FALSE(f.font->has_degree);
    // Latin-1's upper half from the font's own table, which the C records do not have.
    const std::size_t glyph_bytes = static_cast<std::size_t>(f.height) * ((f.width + 7) / 8);
    EXPECT_EQ(f.c->latin1, nullptr);
    ASSERT_NE(f.font->latin1, nullptr);
    EXPECT_EQ(epd213::glyph(*f.font, epd213::kDegreeCode),
              f.font->latin1 + (epd213::kDegreeCode - 0xA0) * glyph_bytes);
    EXPECT_EQ(epd213::glyph(*f.font, 0xFF), f.font->latin1 + 95 * glyph_bytes);
    EXPECT_EQ(epd213::glyph(*f.font, 0x9F), nullptr);
    EXPECT_EQ(epd213::glyph(*f.c, epd213::kDegreeCode), nullptr);
    // "é" and "±" in UTF-8 draw the glyphs of 0xE9 and 0xB1.
    for (const auto &[text, code] :
         {std::pair<const char *, unsigned>{"\xC3\xA9", 0xE9}, {"\xC2\xB1", 0xB1}}) {
      Canvas canvas;
      canvas.text(0, 0, text, *f.font);
      int ink = 0;
      for (int r = 0; r < f.height; ++r)
        for (int k = 0; k < f.width; ++k) {
          const bool set = glyph_ink(*f.font, code, r, k);
          ink += set;
          EXPECT_EQ(canvas.pixel(k, r) == Color::black, set);
        }
      EXPECT_GT(ink, 4);
    }
  }
}

// First and last row with ink in a glyph of font40 (-1, -1 for none).
std::pair<int, int> ink_rows(unsigned code) {
  int top = -1, bottom = -1;
  for (int r = 0; r < 40; ++r)
    for (int k = 0; k < 22; ++k)
      if (glyph_ink(epd213::font40, code, r, k)) {
        if (top < 0) top = r;
        bottom = r;
      }
  return {top, bottom};
}

TEST(CanvasFonts, LargeFontMetricsAndDegreeSign) {
  const Font &f = epd213::font40;
  EXPECT_EQ(f.width, 22);
  EXPECT_EQ(f.height, 40);
  EXPECT_TRUE(f.has_degree);
  EXPECT_EQ(sizeof epd213::font40_table, 96u * 40 * 3);
  // The degree sign after '~', and the same glyph in the Latin-1 table.
  EXPECT_EQ(std::memcmp(epd213::glyph(f, epd213::kDegreeCode), epd213::font40_table + 95 * 40 * 3,
                        40 * 3),
            0);
  EXPECT_EQ(epd213::glyph(f, 127), nullptr);
  EXPECT_EQ(epd213::glyph(f, 31), nullptr);
  struct Case {
    char c;
    int top, bottom;
  };
  // Capitals from row 6 to the baseline at 31 (round digits one row over both), lower case from
  // row 13 (round bowls one row above), descenders to 38, the underscore on the last two rows.
  for (const Case c : {Case{'H', 6, 31}, Case{'E', 6, 31}, Case{'0', 5, 32}, Case{'x', 13, 31},
                       Case{'p', 12, 38}, Case{'_', 38, 39}, Case{' ', -1, -1}}) {
    SCOPED_TRACE(c.c);
    EXPECT_EQ(ink_rows(static_cast<unsigned char>(c.c)), std::make_pair(c.top, c.bottom));
  }
  // A small ring high in the cell: above the x-height, narrower than a capital.
  const auto [top, bottom] = ink_rows(epd213::kDegreeCode);
  EXPECT_GE(top, 4);
  EXPECT_LT(bottom, 20);
  // Every pixel of the last row of bits past the width is clear in every glyph.
  for (unsigned g = 0; g < 96; ++g)
    for (int r = 0; r < 40; ++r)
      ASSERT_EQ(epd213::font40_table[(g * 40 + r) * 3 + 2] & 0x03, 0)
          << "glyph " << g << " row " << r;
  // Drawn in UTF-8 it has ink; its Latin-1 byte alone is malformed UTF-8, an empty cell (the
  // paper's, with a background).
  Canvas utf8, latin1, latin1_on_black;
  utf8.text(0, 0, "5\xC2\xB0", f);
  latin1.text(0, 0, "5\xB0", f);
  latin1_on_black.text(0, 0, "5\xB0", f, Color::white, Color::black);
  EXPECT_EQ(picture(utf8, 0, 0, 22, 40), picture(latin1, 0, 0, 22, 40));
  EXPECT_NE(picture(utf8, 22, 0, 22, 40), picture(Canvas(), 22, 0, 22, 40));
  EXPECT_EQ(picture(latin1, 22, 0, 22, 40), picture(Canvas(), 22, 0, 22, 40));
  Canvas black;
  black.rectangle({0, 0, 250, 122}, Color::black, Fill::solid);
  EXPECT_EQ(picture(latin1_on_black, 22, 0, 22, 40), picture(black, 22, 0, 22, 40));
}

}  // namespace

namespace {

// ---- A Frame from a Bitmap ---------------------------------------------------------------------

// Every pixel of the glass against the bitmap: its ink where it covers the glass (and its bits
// hold the row), white elsewhere. The padding bits past a row's width are set, and read as
// nothing.
TEST(FrameOfBitmap, TheBitmapAtTheTopLeftCutAtTheGlassWhiteBeyond) {
  struct Case {
    int width, height;
    std::size_t rows_held;  // rows the bits hold
  };
  const Case cases[] = {
      {250, 122, 122}, {249, 121, 121}, {251, 123, 123}, {300, 130, 130}, {3, 2, 2},
      {8, 9, 9},       {9, 8, 8},       {250, 122, 60},  {250, 122, 0},   {0, 122, 0},
  };
  std::mt19937 rng(29);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", rows " << c.rows_held);
    Bitmap bitmap;
    bitmap.width = c.width;
    bitmap.height = c.height;
    bitmap.bits.resize(c.rows_held * Bitmap::row_bytes_for(c.width));
    for (std::uint8_t &b : bitmap.bits) b = static_cast<std::uint8_t>(rng());
    const Frame frame = epd213::to_frame(bitmap);
    int mismatches = 0;
    for (int y = 0; y < epd213::kGlassHeight; ++y)
      for (int x = 0; x < epd213::kGlassWidth; ++x) {
        const bool covered =
            x < c.width && y < c.height && static_cast<std::size_t>(y) < c.rows_held;
        const Color want = covered ? bitmap.pixel(x, y) : Color::white;
        mismatches += frame.pixel(x, y) != want;
      }
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace
