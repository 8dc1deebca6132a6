// The drawing phase: the canvas it leaves, what it sends, and what the glass shows.
#include <gtest/gtest.h>

#include <string>

#include "bits.h"
#include "canvas_fields.h"
#include "demo.h"
#include "epd_gui.h"
#include "epdsim/panel.h"
#include "fonts.h"
#include "outline.h"
#include "panel_fixture.h"

namespace {

struct Box {
  int top, bottom, left, right;  // rows and columns of the landscape view, inclusive
  bool operator==(const Box &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Box &b) {
  return os << "rows " << b.top << "-" << b.bottom << ", columns " << b.left << "-" << b.right;
}

// The bounding box of the ink inside `area`, and its pixel count.
Box ink_box(const epdsim::View &view, const Box &area, int *count = nullptr) {
  const InkBox ink = ::ink_box(area.left, area.top, area.right, area.bottom,
                               [&](int col, int row) { return !view.is_white(col, row); });
  if (count) *count = ink.count;
  return {ink.top, ink.bottom, ink.left, ink.right};
}

class DrawingPhase : public PanelLink {
 protected:
  void SetUp() override {
    PanelLink::SetUp();
    testing::internal::CaptureStdout();
    demo_drawing_phase();
    printed_ = testing::internal::GetCapturedStdout();
  }
  std::string printed_;
};

TEST_F(DrawingPhase, LeavesTheCanvasAsSetUpWithTheDotInByte15) {
  EXPECT_EQ(printed_, "");
  EXPECT_EQ(Image.buffer, image);
  EXPECT_EQ(canvas_fields(Image),
            "122 x 250, buffer 122 x 250, 16 bytes x 250 rows, rotate 0, mirror 1, color 255");
  EXPECT_EQ(Image.mirror, 1);
  EXPECT_EQ(Image.bytes_per_row, 16);
  EXPECT_EQ(Image.rows, 250);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(image[i], 0xFF) << "byte " << i;
  EXPECT_EQ(image[15], 0xBF) << "logical (0, 0) is buffer pixel 121";
  for (int row = 0; row < 250; ++row) EXPECT_EQ(image[row * 16 + 15] & 0x3F, 0x3F) << "spare bits, row " << row;
}

TEST_F(DrawingPhase, SendsDrawingInitThenTheBufferUnchangedAndSleeps) {
  EXPECT_EQ(outline(items()),
            "RST0 10ms RST1 10ms BUSY | 12 | BUSY | 01 10ms F9 10ms 00 10ms 00 | 11 03 | 44 00 0F | "
            "45 00 00 F9 00 | 3C 05 | 18 80 | 4E 00 | 4F 00 00 | BUSY | 24 [4000] | 22 F7 | 20 | BUSY | "
            "10 01 100ms | P3000ms");
  for (const auto &item : items())
    if (item.kind == epdsim::Item::Kind::Command && item.command == 0x24) {
      EXPECT_EQ(item.data, std::vector<uint8_t>(image, image + 4000));
    }
}

TEST_F(DrawingPhase, GlassShowsEachElementWhereTheLandscapeViewPutsIt) {
  const auto refreshes = epdsim::refreshes();
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0].mode, epdsim::Waveform::Full);
  EXPECT_EQ(epdsim::report_count(epdsim::ReportKind::DriverError), 0u);
  const epdsim::View &glass = refreshes[0].view;

  const struct {
    const char *element;
    Box box;
    int pixels;  // 0: the element crosses others; its ink reaches its box's edges
  } elements[] = {
      {"dot, size 1", {0, 0, 0, 0}, 1},
      {"dot, size 2", {13, 15, 1, 3}, 9},
      {"dot, size 3", {37, 41, 2, 6}, 25},
      {"dot, size 4", {51, 57, 1, 7}, 49},
      {"steep line", {4, 109, 4, 29}, 0},
      {"outline square", {4, 44, 14, 54}, 0},
      {"filled rectangle", {4, 44, 74, 108}, 1435},
      {"outline circle", {6, 42, 131, 167}, 100},
      {"filled circle", {6, 42, 197, 233}, 1073},
  };
  for (const auto &e : elements) {
    SCOPED_TRACE(e.element);
    // An element on its own is looked for one pixel around its box too: nothing spills over.
    const Box around{std::max(e.box.top - 1, 0), e.box.bottom + 1, std::max(e.box.left - 1, 0), e.box.right + 1};
    int count = 0;
    const Box found = ink_box(glass, e.pixels ? around : e.box, &count);
    EXPECT_EQ(found, e.box);
    if (e.pixels) {
      EXPECT_EQ(count, e.pixels);
    }
  }
  // The horizontal line: row 29 from column 4 into the square.
  for (int col = 4; col <= 44; ++col) EXPECT_FALSE(glass.is_white(col, 29)) << "column " << col;
  EXPECT_TRUE(glass.is_white(3, 29));
  EXPECT_TRUE(glass.is_white(45, 29)) << "inside the square, past the line's end";
}

TEST_F(DrawingPhase, TextReadsUprightLeftToRight) {
  const epdsim::View glass = epdsim::refreshes().at(0).view;
  const struct {
    const char *text;
    const GuiFont *font;
    int top, left;  // landscape row and column of the first cell
  } lines[] = {
      {"abcdefg", &Font12, 50, 30},
      {"ABCabc012345", &Font16, 50, 100},
      {"2.13\" E-Paper", &Font20, 70, 40},
      {"ZENTRAVOL", &Font24, 94, 45},
  };
  for (const auto &line : lines) {
    SCOPED_TRACE(line.text);
    const int row_bytes = line.font->width / 8 + (line.font->width % 8 ? 1 : 0);
    for (int i = 0; line.text[i]; ++i) {
      const uint8_t *glyph = line.font->table + (line.text[i] - 32) * line.font->height * row_bytes;
      int mismatches = 0;
      for (int r = 0; r < line.font->height; ++r)
        for (int k = 0; k < line.font->width; ++k) {
          const bool ink = bit_at(glyph, size_t(row_bytes), size_t(r), size_t(k));
          // Glyph row r is landscape row top + r; glyph column k is column left + k: upright.
          mismatches += ink == glass.is_white(line.left + i * line.font->width + k, line.top + r);
        }
      EXPECT_EQ(mismatches, 0) << "character " << i << " '" << line.text[i] << "'";
    }
  }
}

}  // namespace
