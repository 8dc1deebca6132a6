// Dots, lines, rectangles and circles. Positions handed to them count from 1.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "canvas_fixture.h"

namespace {

using PointTest = CanvasTest;

// A dot at p with size w covers pixels p - w to p + w - 2, so size 1 paints the single pixel p -
// 1. Positions run from 1 to 122 and from 1 to 250; the cases take both ends and one step past
// each.
TEST_F(PointTest, AnchorsOnePixelUpAndLeft) {
  struct Case {
    std::uint16_t x, y;
    unsigned count;
    // Inclusive and counted from 0, in the order left, right, top, bottom: the dot at (122, 250)
    // gives {121, 121, 249, 249}.
    Box box;
  };
  const Case cases[] = {
      {1, 1, 1, {0, 0, 0, 0}},
      {0, 0, 0, {}},  // the pixel wraps to (65535, 65535)
      {122, 250, 1, {121, 121, 249, 249}},
      {123, 0, 0, {}},
      {1, 251, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "dot at (" << c.x << ", " << c.y << ")");
    Gui_Clear(kWhite);
    Gui_Draw_Point(c.x, c.y, kBlack, 1, kDotCentred);
    EXPECT_EQ(count_black(frame_), c.count);
    // The cases that paint nothing hold an empty Box only to fill the field, so there is no box to
    // compare.
    if (c.count != 0) {
      EXPECT_EQ(black_box(frame_), c.box);
    }
  }
}

// Columns 15 - 2 to 15 + 2 - 2 are 13 to 15, and rows 1 to 3. The picture starts at column 12, row
// 0, which leaves a white margin that would show any spill.
TEST_F(PointTest, CentredSquareOfSizeTwo) {
  Gui_Draw_Point(15, 3, kBlack, 2, kDotCentred);
  EXPECT_EQ(picture(frame_, 12, 0, 5, 5), lines({".....", ".###.", ".###.", ".###.", "....."}));
}

// Here the square starts at the anchor pixel p - 1 and grows right and down by the size itself:
// (15, 3) with size 2 covers columns 14 and 15, rows 2 and 3. Any style value that is not
// kDotCentred must land here.
TEST_F(PointTest, CornerSquareForAnyOtherStyle) {
  for (std::uint32_t style : {0u, 7u, 2u}) {
    SCOPED_TRACE(testing::Message() << "style " << style);
    Gui_Clear(kWhite);
    Gui_Draw_Point(15, 3, kBlack, 2, style);
    EXPECT_EQ(picture(frame_, 12, 0, 5, 5), lines({".....", ".....", "..##.", "..##.", "....."}));
  }
}

// Size 3 at x = 40 spans 37 to 41, a side of 5 and 25 pixels; size 4 at x = 55 spans 51 to 57, a
// side of 7 and 49 pixels.
TEST_F(PointTest, CentredSideIsTwiceTheSizeLessOne) {
  struct Case {
    std::uint16_t x, y;
    std::uint32_t size;
    Box box;
    unsigned count;
  };
  for (const Case c : {Case{40, 5, 3, {37, 41, 2, 6}, 25}, Case{55, 5, 4, {51, 57, 1, 7}, 49}}) {
    SCOPED_TRACE(testing::Message() << "size " << c.size);
    Gui_Clear(kWhite);
    Gui_Draw_Point(c.x, c.y, kBlack, c.size, kDotCentred);
    EXPECT_EQ(black_box(frame_), c.box);
    EXPECT_EQ(count_black(frame_), c.count);
  }
}

TEST_F(PointTest, ClipsTheSquareAtTheEdges) {
  Gui_Draw_Point(1, 1, kBlack, 3, kDotCentred);  // columns and rows -2..2, the negatives wrap
  EXPECT_EQ(picture(frame_, 0, 0, 4, 4), lines({"###.", "###.", "###.", "...."}));
  EXPECT_EQ(count_black(frame_), 9u);
}

// With size 0 the centred range p to p - 2 is empty. Lines, rectangles and circles are made of
// such dots, so they must stay blank too. The canvas is not cleared in between, so a stray pixel
// from one call also fails the later checks.
TEST_F(PointTest, SizeZeroPaintsNothingInEitherStyle) {
  for (std::uint32_t style : {kDotCentred, 0u}) {
    Gui_Draw_Point(20, 20, kBlack, 0, style);
    EXPECT_EQ(count_black(frame_), 0u) << "style " << style;
  }
  Gui_Draw_Line(5, 5, 50, 30, kBlack, 0, kLineSolid);
  Gui_Draw_Rectangle(5, 5, 50, 30, kBlack, kRectFilled, 0);
  Gui_Draw_Circle(60, 60, 20, kBlack, kCircleFilled, 0);
  EXPECT_EQ(count_black(frame_), 0u);
}

// Twice 0x80000000 no longer fits in 32 bits, so a side worked out in that width would overflow.
// The time limit catches a loop that visits each position of the square instead of limiting itself
// to the canvas. The second dot paints white, so a count of 0 shows that it too covered
// everything.
TEST_F(PointTest, HugeDotCoversTheCanvasAndEnds) {
  const auto start = std::chrono::steady_clock::now();
  Gui_Draw_Point(61, 125, kBlack, 0x80000000u, kDotCentred);
  EXPECT_EQ(count_black(frame_), 122u * 250u);
  Gui_Draw_Point(61, 125, kWhite, 0xFFFFFFFFu, 0);
  EXPECT_EQ(count_black(frame_), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Centred, size 32768 is a side of 65535: one position of the period is left out, which a canvas
// wider than 32768 shows; size 32769 covers it all.
TEST(WidePoint, SideOneShortOfThePeriodLeavesOnePixelOut) {
  constexpr std::uint16_t wide = 40000;
  std::vector<std::uint8_t> row(glyph_row_bytes(wide));
  Image_Init(row.data(), wide, 1, 0, kWhite);
  Gui_SetMirror(kMirrorNone);
  // A set bit is white, with the leftmost pixel in the top bit of each byte. Listing the white
  // columns shows which pixel was missed, not just how many.
  const auto white_pixels = [&] {
    std::vector<unsigned> out;
    for (unsigned x = 0; x < wide; ++x) {
      if (row[x / 8] & (0x80u >> (x % 8))) out.push_back(x);
    }
    return out;
  };
  Gui_Clear(kWhite);
  Gui_Draw_Point(1, 1, kBlack, 32768, kDotCentred);  // x from 1 - 32768: all but 1 + 32767
  EXPECT_EQ(white_pixels(), std::vector<unsigned>{32768});
  Gui_Clear(kWhite);
  Gui_Draw_Point(1, 1, kBlack, 32769, kDotCentred);
  EXPECT_EQ(white_pixels(), std::vector<unsigned>{});
  // The global record still points into row, which is destroyed when the test ends, so it is reset
  // here.
  Image = GuiImage{};
}

using LineTest = CanvasTest;

// From (10,10) to (13,12) the walk visits (11,11) and (12,11) in between, which are pixels (10,10)
// and (11,10). The same line drawn backwards visits the same points, so the first two pictures are
// equal.
TEST_F(LineTest, ShortWalksInBothDirections) {
  struct Case {
    const char *label;
    std::uint16_t xs, ys, xe, ye;
    const char *picture;  // columns 8..13, rows 8..13
  };
  const Case cases[] = {
      {"(10,10) to (13,12)", 10, 10, 13, 12, "......\n.#....\n..##..\n....#.\n......\n......\n"},
      {"(13,12) to (10,10)", 13, 12, 10, 10, "......\n.#....\n..##..\n....#.\n......\n......\n"},
      {"(10,10) to (12,14)", 10, 10, 12, 14, "......\n.#....\n..#...\n..#...\n...#..\n...#..\n"},
      {"(13,11) to (10,11)", 13, 11, 10, 11, "......\n......\n.####.\n......\n......\n......\n"},
      {"(11,13) to (11,9)", 11, 13, 11, 9, "..#...\n..#...\n..#...\n..#...\n..#...\n......\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Gui_Clear(kWhite);
    Gui_Draw_Line(c.xs, c.ys, c.xe, c.ye, kBlack, 1, kLineSolid);
    EXPECT_EQ(picture(frame_, 8, 8, 6, 6), c.picture);
  }
}

// x runs from 5 to 110 and y only from 5 to 30, so there is one point per column: 110 - 5 + 1 =
// 106.
TEST_F(LineTest, WorkedExampleVisitsOnePointPerColumn) {
  Gui_Draw_Line(5, 5, 110, 30, kBlack, 1, kLineSolid);
  EXPECT_EQ(count_black(frame_), 106u);
  EXPECT_EQ(black_box(frame_), (Box{4, 109, 4, 29}));
  // y steps at the points whose x is 8, 12, 16, ...: pixel columns 7, 11, 15 start a new row.
  EXPECT_EQ(picture(frame_, 4, 4, 9, 3), lines({"###......", "...####..", ".......##"}));
  // With dx = 105 and dy = 25 the error starts at 80 and falls by 25 per column. y steps once
  // twice the error is at most 105: 160 and 110 are too large, 60 is not, so the third move, to x
  // = 8, is the first step.
  const unsigned steps[] = {8,  12, 16, 20, 24, 29, 33, 37, 41, 45,  50,  54, 58,
                            62, 66, 71, 75, 79, 83, 87, 92, 96, 100, 104, 108};
  unsigned row = 4;
  std::size_t next = 0;
  for (unsigned x = 5; x <= 110; ++x) {
    if (next < std::size(steps) && x == steps[next]) {
      ++row;
      ++next;
    }
    // These 106 checks together with the count of 106 above mean that no other pixel is black.
    EXPECT_TRUE(is_black(frame_, x - 1, row)) << "point x " << x;
  }
  // Pixel row 29 is y = 30, reached only if all 25 steps were used.
  EXPECT_EQ(row, 29u);
}

// The count starts at 1 on the first point, so points 3, 6 and 9 are drawn: x = 12, 15 and 18,
// pixels 11, 14 and 17. A line of a single point never reaches the third and stays blank.
TEST_F(LineTest, DottedDrawsEveryThirdPointOfTheWalk) {
  struct Case {
    std::uint16_t xe;
    const char *row9;  // columns 9..18 of row 9
  };
  for (const Case c : {Case{16, "..#..#...."}, Case{18, "..#..#..#."}, Case{10, ".........."}}) {
    SCOPED_TRACE(testing::Message() << "to (" << c.xe << ", 10)");
    Gui_Clear(kWhite);
    Gui_Draw_Line(10, 10, c.xe, 10, kBlack, 1, kLineDotted);
    EXPECT_EQ(picture(frame_, 9, 9, 10, 1), std::string(c.row9) + "\n");
    // Counting over the whole frame shows that nothing was painted outside the ten columns
    // compared above.
    EXPECT_EQ(count_black(frame_), static_cast<unsigned>(std::count(c.row9, c.row9 + 10, '#')));
  }
}

TEST_F(LineTest, SinglePointAndUnknownStyle) {
  Gui_Draw_Line(20, 20, 20, 20, kBlack, 1, kLineSolid);
  EXPECT_EQ(count_black(frame_), 1u);
  EXPECT_TRUE(is_black(frame_, 19, 19));
  Gui_Clear(kWhite);
  // Style values other than solid and dotted have no fallback: the line is not drawn.
  Gui_Draw_Line(20, 20, 40, 30, kBlack, 1, 2);
  Gui_Draw_Line(20, 20, 40, 30, kBlack, 1, 0xFFFFFFFFu);
  EXPECT_EQ(count_black(frame_), 0u);
}

TEST_F(LineTest, VerticalAndClippedLines) {
  Gui_Draw_Line(30, 5, 30, 45, kBlack, 1, kLineSolid);
  EXPECT_EQ(count_black(frame_), 41u);
  EXPECT_EQ(black_box(frame_), (Box{29, 29, 4, 44}));

  Gui_Clear(kWhite);
  // Lines are clipped point by point: of x = 0 to 200 only 1 to 122 land on the canvas, and the
  // point at 0 wraps to pixel 65535.
  Gui_Draw_Line(0, 3, 200, 3, kBlack, 1, kLineSolid);  // starts and ends off the canvas
  EXPECT_EQ(count_black(frame_), 122u);
  EXPECT_EQ(black_box(frame_), (Box{0, 121, 2, 2}));
}

// Points 10 to 14 each become a 3 by 3 square, so the line also grows by one pixel past each end:
// columns 8 to 14, rows 8 to 10.
TEST_F(LineTest, WidthWidensEveryPoint) {
  Gui_Draw_Line(10, 10, 14, 10, kBlack, 2, kLineSolid);
  EXPECT_EQ(picture(frame_, 7, 7, 9, 5),
            lines({".........", ".#######.", ".#######.", ".#######.", "........."}));
}

using RectangleTest = CanvasTest;

// Corners (5,5) and (8,7) give an outline on pixel rows 4 to 6, but the fill covers only rows 4
// and 5. The end column is painted in both. Any fill value other than kRectFilled falls back to
// the outline.
TEST_F(RectangleTest, OutlineIncludesTheEndRowFillStopsBeforeIt) {
  struct Case {
    const char *label;
    std::uint32_t fill;
    const char *picture;  // columns 3..8, rows 3..7
  };
  const Case cases[] = {
      {"filled", kRectFilled, "......\n.####.\n.####.\n......\n......\n"},
      {"outline", kRectOutline, "......\n.####.\n.#..#.\n.####.\n......\n"},
      {"fill 2 is an outline", 2, "......\n.####.\n.#..#.\n.####.\n......\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Gui_Clear(kWhite);
    Gui_Draw_Rectangle(5, 5, 8, 7, kBlack, c.fill, 1);
    EXPECT_EQ(picture(frame_, 3, 3, 6, 5), c.picture);
  }
}

// The fill runs from the start row up to, but not including, the end row, so a start below the end
// leaves no rows.
TEST_F(RectangleTest, FilledWithYSwappedPaintsNothing) {
  Gui_Draw_Rectangle(5, 7, 8, 5, kBlack, kRectFilled, 1);
  EXPECT_EQ(count_black(frame_), 0u);
}

// Unlike a line, a rectangle with a corner past the canvas is dropped whole rather than clipped.
// The limit itself is allowed, since positions count from 1: x = 122 is pixel column 121.
TEST_F(RectangleTest, CornerBeyondTheCanvasPaintsNothing) {
  Gui_Draw_Rectangle(5, 5, 123, 20, kBlack, kRectOutline, 1);
  Gui_Draw_Rectangle(5, 5, 20, 251, kBlack, kRectFilled, 1);
  Gui_Draw_Rectangle(123, 5, 20, 20, kBlack, kRectOutline, 1);
  EXPECT_EQ(count_black(frame_), 0u);
  Gui_Draw_Rectangle(5, 5, 122, 20, kBlack, kRectOutline, 1);
  EXPECT_EQ(black_box(frame_), (Box{4, 121, 4, 19}));
}

TEST_F(RectangleTest, DemoRectangles) {
  Gui_Draw_Rectangle(5, 15, 45, 55, kBlack, kRectOutline, 1);
  // Both sides are 41 pixels long and the corners are shared: 4 * 41 - 4 = 160.
  EXPECT_EQ(count_black(frame_), 160u);
  EXPECT_EQ(black_box(frame_), (Box{4, 44, 14, 54}));
  EXPECT_FALSE(is_black(frame_, 5, 15));  // hollow

  Gui_Clear(kWhite);
  Gui_Draw_Rectangle(5, 75, 45, 110, kBlack, kRectFilled, 1);
  // The fill leaves out row y = 110, so it has 41 columns by 35 rows, which is 1435 pixels.
  EXPECT_EQ(count_black(frame_), 1435u);
  EXPECT_EQ(black_box(frame_), (Box{4, 44, 74, 108}));
}

using CircleTest = CanvasTest;

// The walk goes on while its long offset exceeds the short one. Radius 0 therefore ends before
// drawing anything, not even the centre, and radius 1 makes one pass that gives the four
// neighbours; filled, that pass also starts from the centre.
TEST_F(CircleTest, SmallRadii) {
  struct Case {
    const char *label;
    std::uint16_t radius;
    std::uint32_t fill;
    const char *picture;  // columns 15..23, rows 15..23
  };
  const Case cases[] = {
      {"radius 0", 0, kCircleOutline,
       ".........\n.........\n.........\n.........\n.........\n.........\n.........\n.........\n"
       ".........\n"},
      {"radius 1 outline", 1, kCircleOutline,
       ".........\n.........\n.........\n....#....\n...#.#...\n....#....\n.........\n.........\n"
       ".........\n"},
      {"radius 1 filled", 1, kCircleFilled,
       ".........\n.........\n.........\n....#....\n...###...\n....#....\n.........\n.........\n"
       ".........\n"},
      // The walk stops at x = y = 2: the four diagonal points stay blank.
      {"radius 3 outline", 3, kCircleOutline,
       ".........\n...###...\n.........\n.#.....#.\n.#.....#.\n.#.....#.\n.........\n...###...\n"
       ".........\n"},
      {"radius 3 filled", 3, kCircleFilled,
       ".........\n...###...\n...###...\n.#######.\n.#######.\n.#######.\n...###...\n...###...\n"
       ".........\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Gui_Clear(kWhite);
    Gui_Draw_Circle(20, 20, c.radius, kBlack, c.fill, 1);
    EXPECT_EQ(picture(frame_, 15, 15, 9, 9), c.picture);
  }
}

TEST_F(CircleTest, RadiusThreeLeavesItsDiagonalBlank) {
  for (std::uint32_t fill : {kCircleOutline, kCircleFilled}) {
    SCOPED_TRACE(testing::Message() << "fill " << fill);
    Gui_Clear(kWhite);
    Gui_Draw_Circle(20, 20, 3, kBlack, fill, 1);
    // The outline takes two passes: offsets (0,3) give 4 points and (1,3) give 8, 12 in all.
    // Filled, the first pass gives 13 pixels and the second adds 20.
    EXPECT_EQ(count_black(frame_), fill == kCircleFilled ? 33u : 12u);
    for (auto [x, y] : {std::pair{17, 17}, {21, 17}, {17, 21}, {21, 21}})
      EXPECT_FALSE(is_black(frame_, x, y)) << "(" << x << ", " << y << ")";
  }
}

TEST_F(CircleTest, DemoCircles) {
  Gui_Draw_Circle(25, 150, 18, kBlack, kCircleOutline, 1);
  // The first pass gives 4 points and the 12 after it 8 each: 4 + 96 = 100.
  EXPECT_EQ(count_black(frame_), 100u);
  EXPECT_EQ(black_box(frame_), (Box{6, 42, 131, 167}));
  EXPECT_FALSE(is_black(frame_, 24, 149)) << "the outline leaves the centre white";

  Gui_Clear(kWhite);
  Gui_Draw_Circle(25, 216, 18, kBlack, kCircleFilled, 1);
  EXPECT_EQ(count_black(frame_), 1073u);
  EXPECT_EQ(black_box(frame_), (Box{6, 42, 197, 233}));
}

// A circle with an unknown fill draws nothing, whereas a rectangle falls back to its outline.
TEST_F(CircleTest, UnknownFillDrawsAndSaysNothing) {
  testing::internal::CaptureStdout();
  Gui_Draw_Circle(20, 20, 5, kBlack, 2, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(count_black(frame_), 0u);
}

// A centre on the last column or row is accepted; one step further prints the message and draws
// nothing, even though part of the rim would reach the canvas.
TEST_F(CircleTest, CentreBeyondTheCanvasPrintsTheMessage) {
  struct Case {
    std::uint16_t xc, yc;
    bool message;
  };
  for (const Case c :
       {Case{123, 20, true}, Case{20, 251, true}, Case{122, 20, false}, Case{20, 250, false}}) {
    SCOPED_TRACE(testing::Message() << "centre (" << c.xc << ", " << c.yc << ")");
    Gui_Clear(kWhite);
    testing::internal::CaptureStdout();
    Gui_Draw_Circle(c.xc, c.yc, 5, kBlack, kCircleOutline, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              c.message ? "ERR:circle center point out of screen area!\r\n" : "");
    EXPECT_EQ(count_black(frame_) != 0, !c.message);
  }
}

// The centre is pixel (121, 19), so the left rim is at 116 and the points to the right of column
// 121 are dropped.
TEST_F(CircleTest, RimNearTheEdgeIsClipped) {
  Gui_Draw_Circle(122, 20, 5, kBlack, kCircleOutline, 1);
  EXPECT_EQ(black_box(frame_), (Box{116, 121, 14, 24}));
}

// Drawn dot by dot, the filled case would need over ten thousand million dots, so the time limit
// requires a faster path. For the outline only the end of the walk is checked, as its points reach
// the canvas by wrapping.
TEST_F(CircleTest, LargestRadiusEnds) {
  for (std::uint32_t fill : {kCircleOutline, kCircleFilled}) {
    SCOPED_TRACE(testing::Message() << "fill " << fill);
    Gui_Clear(kWhite);
    const auto start = std::chrono::steady_clock::now();
    Gui_Draw_Circle(61, 125, 65535, kBlack, fill, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    if (fill == kCircleFilled) {
      // The runs from the centre cover every offset modulo 65536: the whole canvas.
      EXPECT_EQ(count_black(frame_), 122u * 250u);
    }
  }
}

// The long-run path of the filled circle must paint what the point-by-point walk paints. A
// filled circle bigger than the canvas, centred on it, leaves nothing white.
TEST_F(CircleTest, FilledCircleLargerThanTheCanvas) {
  // The canvas corner farthest from the centre is about 139 pixels away, so even radius 300 covers
  // it with room to spare.
  for (std::uint16_t radius : {300, 600, 1000}) {
    SCOPED_TRACE(testing::Message() << "radius " << radius);
    Gui_Clear(kWhite);
    Gui_Draw_Circle(61, 125, radius, kBlack, kCircleFilled, 1);
    EXPECT_EQ(count_black(frame_), 122u * 250u);
  }
}

}  // namespace
