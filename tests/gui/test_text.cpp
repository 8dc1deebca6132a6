// Characters, strings, numbers and times. Text runs along y: glyph row r lands on x + r.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "canvas_fixture.h"

namespace {

using CharTest = CanvasTest;

// Font8 "0" read with its rows down the page, as TextPicture shows it.
const std::string kZero8 =
    lines({"..#..", ".#.#.", ".#.#.", ".#.#.", ".#.#.", "..#..", ".....", "....."});

TEST_F(CharTest, TransparentBackgroundPaintsOnlyTheInk) {
  Gui_Draw_Char(10, 20, '0', &Font8, kTransparent, kBlack);
  // The ten ink pixels (10, 22), (11, 21), (11, 23), ... (15, 22), nothing else.
  EXPECT_EQ(text_picture(frame_, 10, 20, 8, 5), kZero8);
  // The cell is 8 rows by 5 columns, 40 pixels: ink is one pixel in each of rows 0 and 5 and two
  // in each of rows 1 to 4, so 1 + 4 * 2 + 1 = 10.
  EXPECT_EQ(count_black(frame_), 10u);
  EXPECT_TRUE(is_black(frame_, 10, 22));
  EXPECT_TRUE(is_black(frame_, 15, 22));
}

TEST_F(CharTest, OpaqueBackgroundPaintsTheWholeCell) {
  // Paper black, ink white: on a black canvas exactly the ten ink pixels turn white, on a white
  // one the other thirty turn black, so every pixel of the 8 x 5 cell was written.
  Gui_Clear(kBlack);
  Gui_Draw_Char(10, 20, '0', &Font8, kBlack, kWhite);
  EXPECT_EQ(count_black(frame_), 122u * 250u - 10u);
  Gui_Clear(kWhite);
  Gui_Draw_Char(10, 20, '0', &Font8, kBlack, kWhite);
  EXPECT_EQ(count_black(frame_), 30u);
  // Rows 6 and 7 of the glyph hold no ink, so x reaches 17 = 10 + 8 - 1 because the paper is
  // painted there too.
  EXPECT_EQ(black_box(frame_), (Box{10, 17, 20, 24}));
  // The first two glyph rows inverted: the paper is what shows black now.
  EXPECT_EQ(text_picture(frame_, 10, 20, 2, 5), lines({"##.##", "#.#.#"}));
}

TEST_F(CharTest, BackgroundOneIsWhiteAndNotTransparent) {
  Gui_Clear(kBlack);
  Gui_Draw_Char(10, 20, '0', &Font8, 1, kBlack);
  // The ink is black on black and leaves no trace, so the 40 - 10 = 30 paper pixels are the whole
  // difference. Had 1 meant transparent, the canvas would still be all black.
  EXPECT_EQ(count_black(frame_), 122u * 250u - 30u);  // the paper of the cell painted white
}

TEST_F(CharTest, SpaceWithTransparentBackgroundChangesNothing) {
  // The fonts draw over one another on the same canvas and are checked once at the end, since ink
  // from any of them would remain.
  for (const GuiFont *font : {&Font8, &Font12, &Font16, &Font20, &Font24})
    Gui_Draw_Char(10, 20, ' ', font, kTransparent, kBlack);
  EXPECT_EQ(count_black(frame_), 0u);
}

TEST_F(CharTest, StartTestAcceptsTheCanvasSizeItself) {
  struct Case {
    std::uint16_t x, y;
  };
  // 123 / 251 are rejected outright, 122 / 250 pass but every pixel is clipped.
  for (const Case c : {Case{123, 0}, Case{0, 251}, Case{122, 0}, Case{0, 250}}) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    // Ink and paper are both black, so any pixel written inside the canvas would be counted,
    // whichever part of the cell it belongs to.
    Gui_Draw_Char(c.x, c.y, '0', &Font8, kBlack, kBlack);
    EXPECT_EQ(count_black(frame_), 0u);
  }
}

TEST_F(CharTest, CellOverTheEdgeIsDrawnInPart) {
  Gui_Draw_Char(118, 248, '0', &Font8, kBlack, kBlack);  // rows 118..121, columns 248..249
  // Four rows times two columns are left of the 40 pixels. With ink equal to paper the count is
  // simply the visible area.
  EXPECT_EQ(count_black(frame_), 8u);
  Gui_Clear(kWhite);
  // These are -2 and -3 in 16 bits. If the start were accepted and the sums wrapped, glyph row 2
  // and column 3 would land on (0, 0) and part of the cell would appear in the corner.
  Gui_Draw_Char(65534, 65533, '0', &Font8, kBlack, kBlack);  // wrapped below 0: start is "large"
  EXPECT_EQ(count_black(frame_), 0u);
}

TEST_F(CharTest, CodesWithoutAGlyphAreSkipped) {
  // 31 and 127 sit just outside the printable range 32 to 126; 128 and 255 turn negative if the
  // code is handled as a signed char. The black paper shows that the cell is skipped whole, not
  // drawn empty.
  for (int code : {0, 31, 127, 128, 255}) {
    SCOPED_TRACE(testing::Message() << "code " << code);
    Gui_Draw_Char(10, 20, static_cast<std::uint8_t>(code), &Font24, kBlack, kBlack);
    EXPECT_EQ(count_black(frame_), 0u);
  }
}

// Draws `text` with Gui_Draw_Str on one canvas and the given characters one by one with
// Gui_Draw_Char on another; the two must agree.
class StrTest : public CanvasTest {
 protected:
  // One character and the corner of its cell: x is its first row, y its first column.
  struct Placed {
    char c;
    std::uint16_t x, y;
  };
  // Draws on frame_ without clearing it, so the canvas must be white on entry, like the reference.
  // The background is transparent, so only ink is compared.
  void expect_layout(std::uint16_t x, std::uint16_t y, const char *text, const GuiFont *font,
                     const std::vector<Placed> &expected) {
    Gui_Draw_Str(x, y, text, font, kTransparent, kBlack);
    Frame reference;
    reference.fill(0xFF);
    Gui_SelectImage(reference.data());
    for (const Placed &p : expected) Gui_Draw_Char(p.x, p.y, p.c, font, kTransparent, kBlack);
    // The reference is local to this call. The fixture's frame has to be selected again before
    // returning, or later drawing would go to memory that is gone.
    Gui_SelectImage(frame_.data());
    // Two blank canvases would also be equal, so the reference must hold some ink.
    EXPECT_GT(count_black(reference), 0u);
    EXPECT_EQ(frame_, reference);
  }
};

TEST_F(StrTest, WrapsIntoNewLines) {
  // Font24 cells are 17 columns by 24 rows. The second ends at 217 + 17 = 234; a third would end
  // at 251, past 250, so it moves down to x 24 and back to y 200.
  expect_layout(0, 200, "12345", &Font24,
                {{'1', 0, 200}, {'2', 0, 217}, {'3', 24, 200}, {'4', 24, 217}, {'5', 48, 200}});
}

TEST_F(StrTest, CellEndingOnTheLastColumnStillFits) {
  // The second cell ends at 233 + 17 = 250, exactly the canvas width, so the limit itself must not
  // cause a wrap.
  expect_layout(0, 216, "12", &Font24, {{'1', 0, 216}, {'2', 0, 233}});
}

TEST_F(StrTest, NewLineBeforeEveryCharacterIncludingTheFirst) {
  // 240 + 17 = 257 is too wide on every line, so each character moves down once and is then drawn
  // there although it still does not fit. The starting row stays empty.
  expect_layout(0, 240, "123", &Font24, {{'1', 24, 240}, {'2', 48, 240}, {'3', 72, 240}});
  // Each is cut after 10 of its 17 columns.
  EXPECT_EQ(black_box(frame_).y_max, 249u);
}

TEST_F(StrTest, CellEndingOnTheLastRowStillFits) {
  // 98 + 24 = 122 is exactly the number of rows.
  expect_layout(98, 0, "12", &Font24, {{'1', 98, 0}, {'2', 98, 17}});
}

TEST_F(StrTest, OutOfLinesGoesOnAlongTheFirstLine) {
  // 100 + 24 = 124 leaves no room for the line. Each character is expected one 17-column cell
  // further on and then advances by its own: 17, 17 + 34 = 51, 51 + 34 = 85.
  expect_layout(100, 0, "123", &Font24, {{'1', 100, 17}, {'2', 100, 51}, {'3', 100, 85}});
}

TEST_F(StrTest, DemoLineNeedsNoWrapping) {
  std::vector<Placed> expected;
  expected.reserve(12);
  const char *text = "ABCabc012345";
  for (int i = 0; i < 12; ++i)
    expected.push_back({text[i], 50, static_cast<std::uint16_t>(100 + 11 * i)});
  expect_layout(50, 100, text, &Font16, expected);
  // The twelfth character starts at 100 + 11 * 11 = 221 and is 11 columns wide, so it ends at 231.
  EXPECT_LE(black_box(frame_).y_max, 231u);
}

TEST_F(StrTest, EmptyOrMissingStringDrawsNothing) {
  Gui_Draw_Str(10, 10, "", &Font16, kBlack, kBlack);
  Gui_Draw_Str(10, 10, nullptr, &Font16, kBlack, kBlack);
  Gui_Draw_Str(10, 10, "x", nullptr, kBlack, kBlack);
  EXPECT_EQ(count_black(frame_), 0u);
}

TEST_F(StrTest, SkippedCodeStillTakesItsCell) {
  // The literal is split because a hex escape takes every hex digit that follows, and B is one.
  // Code 1 has no glyph, but B still starts at 10 + 2 * 7 = 24.
  expect_layout(10, 10,
                "A\x01"
                "B",
                &Font12, {{'A', 10, 10}, {'B', 10, 24}});
}

class NumTest : public StrTest {
 protected:
  // Gui_Draw_Num must draw exactly what Gui_Draw_Str draws for `text`.
  void expect_number(std::uint16_t x, std::uint16_t y, std::int32_t number, const char *text) {
    // Needs a white frame_ on entry, since the whole frame is compared with a fresh reference.
    Gui_Draw_Num(x, y, number, &Font12, kTransparent, kBlack);
    Frame reference;
    reference.fill(0xFF);
    Gui_SelectImage(reference.data());
    Gui_Draw_Str(x, y, text, &Font12, kTransparent, kBlack);
    Gui_SelectImage(frame_.data());
    EXPECT_EQ(frame_, reference);
  }
};

TEST_F(NumTest, DrawsTheDecimalDigits) {
  struct Case {
    std::int32_t number;
    const char *text;
  };
  // Zero must still give one digit, and the magnitude of INT_MIN, 2147483648, does not fit in an
  // int32_t, so plain negation would overflow.
  const Case cases[] = {{7, "7"}, {123, "123"}, {1000000, "1000000"}, {2147483647, "2147483647"},
                        {0, "0"}, {-5, "-5"},   {-1000, "-1000"},     {INT_MIN, "-2147483648"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Without this, the digits of the previous case would stay in frame_ and break the comparison.
    Gui_Clear(kWhite);
    expect_number(10, 20, c.number, c.text);
    EXPECT_GT(count_black(frame_), 0u);
  }
}

TEST_F(NumTest, StartBeyondTheCanvasDrawsNothing) {
  for (auto [x, y] : {std::pair<std::uint16_t, std::uint16_t>{123, 20}, {10, 251}}) {
    Gui_Draw_Num(x, y, 5, &Font12, kBlack, kBlack);
    EXPECT_EQ(count_black(frame_), 0u);
  }
}

using TimeTest = StrTest;

TEST_F(TimeTest, StepsAlongYLikeAString) {
  struct Case {
    const char *name;
    const GuiFont *font;
    // Column offsets of the eight characters. With Font24 the second digit starts at 17 and is 17
    // wide, yet the colon starts at 29, inside that digit's cell; hence the transparent background
    // here.
    std::uint16_t offsets[8];
  };
  const Case cases[] = {
      {"Font8", &Font8, {0, 5, 8, 12, 17, 21, 25, 30}},
      {"Font12", &Font12, {0, 7, 11, 17, 24, 30, 35, 42}},
      {"Font16", &Font16, {0, 11, 18, 27, 38, 47, 55, 66}},
      {"Font20", &Font20, {0, 14, 24, 35, 49, 60, 70, 84}},
      {"Font24", &Font24, {0, 17, 29, 42, 59, 72, 85, 102}},
  };
  const GuiTime time{2024, 1, 2, 9, 5, 30};
  const char digits[] = "09:05:30";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Gui_Clear(kWhite);
    Gui_draw_time(3, 10, &time, c.font, kTransparent, kBlack);
    Frame reference;
    reference.fill(0xFF);
    Gui_SelectImage(reference.data());
    for (int i = 0; i < 8; ++i)
      Gui_Draw_Char(3, static_cast<std::uint16_t>(10 + c.offsets[i]), digits[i], c.font,
                    kTransparent, kBlack);
    Gui_SelectImage(frame_.data());
    EXPECT_EQ(frame_, reference);
  }
}

TEST_F(TimeTest, NeighbouringDigitsDoNotOverlap) {
  // With an opaque background each character repaints its whole cell: overlapping cells would
  // cut into the previous digit.
  const GuiTime time{0, 0, 0, 88, 88, 88};
  Gui_draw_time(0, 0, &time, &Font24, kWhite, kBlack);
  Frame reference;
  reference.fill(0xFF);
  Gui_SelectImage(reference.data());
  Gui_Draw_Char(0, 0, '8', &Font24, kWhite, kBlack);
  Gui_SelectImage(frame_.data());
  // Compares the first digit's cell, columns 0 to 16; the second digit starts at column 17 and
  // must leave it whole.
  EXPECT_EQ(text_picture(frame_, 0, 0, 24, 17), text_picture(reference, 0, 0, 24, 17));
}

TEST_F(TimeTest, ValuesOfAHundredOrMoreShowTheirLastTwoDigits) {
  // 123, 200 and 255 must show as 23, 00 and 55. The tens need reducing as well: 123 / 10 is 12,
  // which is not a digit.
  const GuiTime wide{0, 0, 0, 123, 200, 255};
  const GuiTime narrow{0, 0, 0, 23, 0, 55};
  Gui_draw_time(3, 10, &wide, &Font16, kTransparent, kBlack);
  Frame reference;
  reference.fill(0xFF);
  Gui_SelectImage(reference.data());
  Gui_draw_time(3, 10, &narrow, &Font16, kTransparent, kBlack);
  Gui_SelectImage(frame_.data());
  EXPECT_GT(count_black(frame_), 0u);
  EXPECT_EQ(frame_, reference);
}

}  // namespace
