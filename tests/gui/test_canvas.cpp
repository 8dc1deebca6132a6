// Canvas record, pixel addressing, clearing and copying.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "canvas_fields.h"
#include "canvas_fixture.h"

namespace {

TEST(ImageInit, SetsEveryFieldAndLeavesTheBufferAlone) {
  Frame frame;
  frame.fill(0x5A);
  Image_Init(frame.data(), 122, 250, 0, 255);
  EXPECT_EQ(Image.buffer, frame.data());
  EXPECT_EQ(canvas_fields(Image),
            "122 x 250, buffer 122 x 250, 16 bytes x 250 rows, rotate 0, mirror 1, color 255");
  for (std::uint8_t byte : frame) ASSERT_EQ(byte, 0x5A);
  Image = GuiImage{};
}

TEST(ImageInit, LogicalSizeFollowsTheRotation) {
  struct Case {
    std::uint16_t rotate, width, height;
  };
  Frame frame;
  // 45 is no rotation at all: stored as given, sizes swapped like a quarter turn.
  for (const Case c : {Case{0, 122, 250}, Case{90, 250, 122}, Case{180, 122, 250},
                       Case{270, 250, 122}, Case{45, 250, 122}}) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotate);
    Gui_SetMirror(kMirrorXY);
    Image_Init(frame.data(), 122, 250, c.rotate, 255);
    EXPECT_EQ(Image.rotate, c.rotate);
    EXPECT_EQ(Image.width, c.width);
    EXPECT_EQ(Image.height, c.height);
    EXPECT_EQ(Image.mirror, 1) << "every Image_Init starts mirrored in X";
    EXPECT_EQ(Image.bytes_per_row, 16);
  }
  Image = GuiImage{};
}

TEST(ImageInit, BytesPerRowRoundsUp) {
  struct Case {
    std::uint16_t width, bytes_per_row;
  };
  for (const Case c :
       {Case{128, 16}, Case{9, 2}, Case{8, 1}, Case{7, 1}, Case{0, 0}, Case{122, 16}}) {
    SCOPED_TRACE(testing::Message() << "width " << c.width);
    Image_Init(nullptr, c.width, 3, 0, 255);
    EXPECT_EQ(Image.bytes_per_row, c.bytes_per_row);
  }
  Image = GuiImage{};
}

// The bits that differ between a frame and an all-white one, as "byte:mask" pairs.
std::string cleared_bits(const Frame &frame) {
  std::string out;
  char text[32];  // room for the widest index
  for (std::size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] == 0xFF) continue;
    std::snprintf(text, sizeof text, "%zu:0x%02X ", i, static_cast<unsigned>(~frame[i] & 0xFF));
    out += text;
  }
  return out;
}

TEST(SetPixel, PanelCanvasWithItsDefaultMirror) {
  struct Case {
    std::uint16_t x, y;
    const char *cleared;
  };
  for (const Case c : {Case{0, 0, "15:0x40 "}, Case{121, 249, "3984:0x80 "}, Case{122, 0, ""},
                       Case{0, 250, ""}, Case{65535, 0, ""}, Case{0, 65535, ""}}) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    Frame frame;
    frame.fill(0xFF);
    Image_Init(frame.data(), 122, 250, 0, 255);
    Gui_SetPixel(c.x, c.y, kBlack);
    EXPECT_EQ(cleared_bits(frame), c.cleared);
  }
  Image = GuiImage{};
}

// The bits one black pixel at (x, y) clears on a white 122 x 250 canvas.
std::string cleared_by_pixel(std::uint16_t rotate, std::uint8_t mirror, std::uint16_t x,
                             std::uint16_t y) {
  Frame frame;
  frame.fill(0xFF);
  Image_Init(frame.data(), 122, 250, rotate, 255);
  Gui_SetMirror(mirror);
  Gui_SetPixel(x, y, kBlack);
  return cleared_bits(frame);
}

TEST(SetPixel, LogicalOriginUnderEveryRotationAndMirror) {
  struct Case {
    std::uint16_t rotate;
    std::uint8_t mirror;
    const char *cleared;
  };
  const Case cases[] = {
      {0, 0, "0:0x80 "},      {0, 1, "15:0x40 "},     {0, 2, "3984:0x80 "},  {0, 3, "3999:0x40 "},
      {90, 0, "15:0x40 "},    {90, 1, "0:0x80 "},     {90, 2, "3999:0x40 "}, {90, 3, "3984:0x80 "},
      {180, 0, "3999:0x40 "}, {180, 1, "3984:0x80 "}, {180, 2, "15:0x40 "},  {180, 3, "0:0x80 "},
      {270, 0, "3984:0x80 "}, {270, 1, "3999:0x40 "}, {270, 2, "0:0x80 "},   {270, 3, "15:0x40 "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotate << ", mirror " << int{c.mirror});
    EXPECT_EQ(cleared_by_pixel(c.rotate, c.mirror, 0, 0), c.cleared);
  }
  Image = GuiImage{};
}

TEST(SetPixel, QuarterTurnRunsXDownTheRowsAndYLeftwards) {
  struct Case {
    std::uint16_t rotate;
    const char *cleared;
  };
  for (const Case c : {Case{0, "32:0x40 "}, Case{90, "30:0x01 "}}) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotate);
    EXPECT_EQ(cleared_by_pixel(c.rotate, kMirrorNone, 1, 2), c.cleared);
  }
  Image = GuiImage{};
}

TEST_F(CanvasTest, ZeroIsBlackAnyOtherColourWhite) {
  struct Case {
    std::uint16_t color;
    bool black;
  };
  for (const Case c :
       {Case{0, true}, Case{1, false}, Case{255, false}, Case{0x100, false}, Case{0xFFFF, false}}) {
    SCOPED_TRACE(testing::Message() << "colour " << c.color);
    Gui_Clear(kWhite);
    Gui_SetPixel(3, 0, kBlack);  // a black neighbour that must stay black
    Gui_SetPixel(4, 0, kBlack);
    Gui_SetPixel(4, 0, c.color);
    EXPECT_EQ(is_black(frame_, 4, 0), c.black);
    EXPECT_TRUE(is_black(frame_, 3, 0)) << "the other bits of the byte keep their values";
    EXPECT_EQ(frame_[0], c.black ? 0xE7 : 0xEF);
  }
}

TEST_F(CanvasTest, ClearWritesTheLowByteEverywhereIncludingSpareBits) {
  struct Case {
    std::uint16_t color;
    std::uint8_t byte;
  };
  for (const Case c : {Case{0x5A, 0x5A}, Case{0x100, 0x00}, Case{255, 0xFF}, Case{0, 0x00}}) {
    SCOPED_TRACE(testing::Message() << "colour " << c.color);
    Gui_SetRotate(90);  // rotation and mirroring play no part
    Gui_SetMirror(kMirrorXY);
    Gui_Clear(c.color);
    for (std::size_t i = 0; i < frame_.size(); ++i) ASSERT_EQ(frame_[i], c.byte) << "byte " << i;
  }
}

TEST(SetRotate, AcceptsOnlyTheFourRotations) {
  Frame frame;
  Image_Init(frame.data(), 122, 250, 0, 255);
  for (std::uint16_t r : {90, 180, 270, 0}) {
    Gui_SetRotate(r);
    EXPECT_EQ(Image.rotate, r);
  }
  Gui_SetRotate(270);
  for (std::uint16_t r : {45, 1, 360, 65535}) {
    Gui_SetRotate(r);
    EXPECT_EQ(Image.rotate, 270) << "rotation " << r << " is ignored";
  }
  EXPECT_EQ(Image.width, 122);
  EXPECT_EQ(Image.height, 250);
  Image = GuiImage{};
}

TEST(SetMirror, AcceptsZeroToThree) {
  Frame frame;
  Image_Init(frame.data(), 122, 250, 0, 255);
  for (std::uint8_t m : {0, 2, 3, 1}) {
    Gui_SetMirror(m);
    EXPECT_EQ(Image.mirror, m);
  }
  for (std::uint8_t m : {4, 255}) {
    Gui_SetMirror(m);
    EXPECT_EQ(Image.mirror, 1) << "mirror " << int{m} << " is ignored";
  }
  Image = GuiImage{};
}

TEST_F(CanvasTest, RotationChangedAfterInitDropsWhatNoLongerFits) {
  // Sizes stay 122 x 250 while the quarter turn maps y to X = 121 - y: only y < 122 lands in
  // the buffer; larger y wrap past 65535 and the buffer test drops them.
  Gui_SetRotate(90);
  EXPECT_EQ(Image.width, 122);
  EXPECT_EQ(Image.height, 250);
  Gui_SetPixel(121, 121, kBlack);  // X = 0, Y = 121
  Frame before = frame_;
  for (std::uint16_t y : {122, 200, 249}) Gui_SetPixel(0, y, kBlack);
  Gui_SetPixel(122, 0, kBlack);
  EXPECT_EQ(frame_, before);
  EXPECT_TRUE(is_black(frame_, 0, 121));
  EXPECT_EQ(count_black(frame_), 1u);
}

TEST_F(CanvasTest, InvalidRotationGivenToInitDrawsNothing) {
  Image_Init(frame_.data(), 122, 250, 45, 255);
  Gui_ClearWindows(0, 0, 250, 250, kBlack);
  EXPECT_EQ(count_black(frame_), 0u);
  Gui_SetRotate(0);  // a valid rotation brings drawing back
  Gui_SetPixel(0, 0, kBlack);
  EXPECT_EQ(count_black(frame_), 1u);
}

TEST_F(CanvasTest, ClearWindowsPaintsHalfOpenRanges) {
  Gui_ClearWindows(2, 1, 5, 3, kBlack);
  EXPECT_EQ(picture(frame_, 0, 0, 7, 4), lines({".......", "..###..", "..###..", "......."}));
  EXPECT_EQ(count_black(frame_), 6u);
}

TEST_F(CanvasTest, ClearWindowsOfOneByteUnderBothMirrors) {
  Gui_ClearWindows(0, 0, 8, 1, kBlack);
  Frame expected;
  expected.fill(0xFF);
  expected[0] = 0x00;
  EXPECT_EQ(frame_, expected);

  Gui_Clear(kWhite);
  Gui_SetMirror(
      kMirrorX);  // X = 121 - x: pixels 114..121, the low 6 bits of byte 14 and top 2 of 15
  Gui_ClearWindows(0, 0, 8, 1, kBlack);
  expected.fill(0xFF);
  expected[14] = 0xC0;
  expected[15] = 0x3F;
  EXPECT_EQ(frame_, expected);
}

TEST_F(CanvasTest, ClearWindowsWithStartNotBelowEndPaintsNothing) {
  for (auto [xs, ys, xe, ye] : {std::array<std::uint16_t, 4>{10, 20, 10, 30},
                                {10, 20, 20, 20},
                                {30, 20, 10, 30},
                                {0, 40, 10, 30}}) {
    SCOPED_TRACE(testing::Message() << xs << "," << ys << " to " << xe << "," << ye);
    Gui_ClearWindows(xs, ys, xe, ye, kBlack);
    EXPECT_EQ(count_black(frame_), 0u);
  }
}

TEST_F(CanvasTest, ClearWindowsClipsAtTheEdges) {
  Gui_ClearWindows(120, 248, 65535, 65535, kBlack);
  EXPECT_EQ(count_black(frame_), 4u);
  EXPECT_EQ(black_box(frame_), (Box{120, 121, 248, 249}));
}

TEST(DrawBitMap, CopiesExactlyRowsTimesBytesPerRow) {
  std::uint8_t buffer[6] = {0, 0, 0, 0, 0xEE, 0xEE};
  const std::uint8_t source[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  Image_Init(buffer, 9, 2, 90, 255);  // rotation and mirror do not apply to the copy
  Gui_DrawBitMap(source);
  const std::uint8_t expected[6] = {0x12, 0x34, 0x56, 0x78, 0xEE, 0xEE};
  EXPECT_TRUE(std::equal(buffer, buffer + 6, expected));
  Image = GuiImage{};
}

TEST(DrawBitMap, OddWidthLayoutPutsTheNinthPixelInTheSecondByte) {
  std::uint8_t buffer[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  Image_Init(buffer, 9, 2, 0, 255);
  Gui_SetMirror(kMirrorNone);
  Gui_SetPixel(8, 0, kBlack);
  Gui_SetPixel(0, 1, kBlack);
  Gui_SetPixel(9, 1, kBlack);  // past the width: a spare bit, never addressed
  EXPECT_EQ(buffer[0], 0b1111'1111);
  EXPECT_EQ(buffer[1], 0b0111'1111);
  EXPECT_EQ(buffer[2], 0b0111'1111);
  EXPECT_EQ(buffer[3], 0b1111'1111);
  Image = GuiImage{};
}

TEST(Canvas, DoesNothingBeforeInitOrWithoutABuffer) {
  Image = GuiImage{};
  Gui_SetPixel(0, 0, kBlack);
  Gui_Clear(0);
  Gui_ClearWindows(0, 0, 10, 10, kBlack);
  Gui_DrawBitMap(nullptr);

  Image_Init(nullptr, 122, 250, 0, 255);  // sizes but no buffer: nothing is written anywhere
  Gui_SetPixel(0, 0, kBlack);
  Gui_Clear(0);
  Gui_ClearWindows(0, 0, 10, 10, kBlack);
  Gui_Draw_Str(0, 0, "ok", &Font8, 0, 255);
  Frame source{};
  Gui_DrawBitMap(source.data());
  EXPECT_EQ(Image.buffer, nullptr);

  Frame frame;
  frame.fill(0xFF);
  Gui_SelectImage(frame.data());
  Gui_DrawBitMap(nullptr);
  EXPECT_EQ(frame[0], 0xFF);
  Image = GuiImage{};
}

TEST(SelectImage, SwitchesBufferAndKeepsTheGeometry) {
  Frame a;
  Frame b;
  a.fill(0xFF);
  b.fill(0xFF);
  Image_Init(a.data(), 122, 250, 90, 255);
  Gui_SetMirror(kMirrorY);
  Gui_SelectImage(b.data());
  EXPECT_EQ(Image.width, 250);
  EXPECT_EQ(Image.rotate, 90);
  EXPECT_EQ(Image.mirror, kMirrorY);
  Gui_SetPixel(0, 0, kBlack);
  EXPECT_EQ(cleared_bits(a), "");
  EXPECT_EQ(cleared_bits(b), "3999:0x40 ");
  Image = GuiImage{};
}

// The record is the drawing layer's public state: a field written directly, in any way, takes
// effect at the next drawing call, as the same value stored by a setter would, and a value the
// setters would refuse is taken as it is (a rotation or mirror outside the table draws nothing).
TEST(DirectWrites, TakeEffectAtTheNextDrawingCall) {
  // A scene that touches every kind of call: the pixel sink, a primitive, text. The second one
  // differs from the first, so a write that must draw nothing is seen to.
  const auto scene = [](std::uint16_t shift) {
    Gui_SetPixel(3 + shift, 7, kBlack);
    Gui_Draw_Line(10, 20 + shift, 60, 35, kBlack, 1, kLineSolid);
    Gui_Draw_Str(40 + shift, 5, "Ab", &Font12, kWhite, kBlack);
  };
  struct Case {
    const char *what;
    void (*direct)(Frame &);
    void (*by_setter)(Frame &);  // nullptr: nothing may be drawn
  };
  const Case cases[] = {
      {"rotate = 90", [](Frame &) { Image.rotate = 90; }, [](Frame &) { Gui_SetRotate(90); }},
      {"rotate = 270", [](Frame &) { Image.rotate = 270; }, [](Frame &) { Gui_SetRotate(270); }},
      {"mirror = Y", [](Frame &) { Image.mirror = kMirrorY; },
       [](Frame &) { Gui_SetMirror(kMirrorY); }},
      {"mirror = none", [](Frame &) { Image.mirror = kMirrorNone; },
       [](Frame &) { Gui_SetMirror(kMirrorNone); }},
      {"buffer = another", [](Frame &f) { Image.buffer = f.data(); },
       [](Frame &f) { Gui_SelectImage(f.data()); }},
      {"mirror = 4", [](Frame &) { Image.mirror = 4; }, nullptr},
      {"rotate = 45", [](Frame &) { Image.rotate = 45; }, nullptr},
      {"width = 0", [](Frame &) { Image.width = 0; }, nullptr},
      {"rotate += 90", [](Frame &) { Image.rotate += 90; }, [](Frame &) { Gui_SetRotate(90); }},
      {"mirror ^= X", [](Frame &) { Image.mirror ^= kMirrorX; },
       [](Frame &) { Gui_SetMirror(kMirrorNone); }},
      {"++mirror", [](Frame &) { ++Image.mirror; }, [](Frame &) { Gui_SetMirror(kMirrorY); }},
      {"through a pointer",
       [](Frame &) {
         std::uint16_t *rotate = &Image.rotate;
         *rotate = 90;
       },
       [](Frame &) { Gui_SetRotate(90); }},
      {"memcpy into the record",
       [](Frame &) {
         const std::uint16_t mirror = kMirrorY;
         std::memcpy(&Image.mirror, &mirror, sizeof mirror);
       },
       [](Frame &) { Gui_SetMirror(kMirrorY); }},
      {"the whole record",
       [](Frame &) {
         GuiImage turned = Image;  // a copy: writing it leaves Image's transform alone
         turned.rotate = 180;
         Image = turned;
       },
       [](Frame &) { Gui_SetRotate(180); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Frame expected;
    expected.fill(0xFF);
    Frame actual = expected;
    Frame expected_other = expected;
    Frame actual_other = expected;
    Image_Init(expected.data(), 122, 250, 0, kWhite);
    scene(0);  // draws with the first transform, so a stale one would be at hand
    if (c.by_setter != nullptr) {
      c.by_setter(expected_other);
      scene(9);
    }
    Image_Init(actual.data(), 122, 250, 0, kWhite);
    scene(0);
    c.direct(actual_other);
    scene(9);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual_other, expected_other);
  }
  Image = GuiImage{};
}

}  // namespace
