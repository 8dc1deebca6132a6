// Full-frame pictures with the column shift, the fast refresh, and drawing mode.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "2inch13_epd.h"
#include "panel_fixture.h"

namespace {

using Row = std::array<uint8_t, ROW_BYTES>;

Row row_of(uint8_t fill) {
  Row r;
  r.fill(fill);
  return r;
}
// Takes the row by value, so the caller's row is unchanged and calls can be nested to alter
// several bytes.
Row with(Row r, int index, uint8_t value) {
  r[static_cast<size_t>(index)] = value;
  return r;
}

// The data bytes of the (n-th) command `command` since the mark.
std::vector<uint8_t> data_of(const std::vector<epdsim::Item> &items, uint8_t command, int n = 0) {
  // The test on `n` comes last, so it counts down on matching commands alone; n = 0 picks the
  // first match.
  for (const auto &item : items)
    if (item.kind == epdsim::Item::Kind::Command && item.command == command && n-- == 0) return item.data;
  // Without a match the result is empty, which the callers' comparisons of size or content catch.
  return {};
}

TEST(ColumnShift, MovesEachRowSixPixelsBehindWhiteFill) {
  // The leftmost pixel is the high bit and 122 + 6 = 128 fills the 16 bytes exactly. Pixels 6 and
  // 7 move to 12 and 13, bits 3 and 2 of byte 1, giving 0xF3; the six padding bits fall off the
  // end.
  const struct {
    const char *label;
    Row in;
    Row out;
  } cases[] = {
      {"all white", row_of(0xFF), row_of(0xFF)},
      {"all black", row_of(0x00), with(row_of(0x00), 0, 0xFC)},
      {"pixel 0 black", with(row_of(0xFF), 0, 0x7F), with(row_of(0xFF), 0, 0xFD)},
      {"pixel 121 black", with(row_of(0xFF), 15, 0xBF), with(row_of(0xFF), 15, 0xFE)},
      {"padding black is dropped", with(row_of(0xFF), 15, 0xC0), row_of(0xFF)},
      {"pixels 6 and 7 black", with(row_of(0xFF), 0, 0xFC), with(row_of(0xFF), 1, 0xF3)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    Row out;
    for (int j = 0; j < ROW_BYTES; ++j) out[static_cast<size_t>(j)] = EPD_ColumnShift(c.in.data(), j);
    EXPECT_EQ(out, c.out);
  }
}

TEST_F(PanelLink, FastInitSendsItsBytesWithThreeBusyWaitsAndNoneBeforeTheReset) {
  EPD_HW_Init_Fast();
  // Three of the steps end in BUSY, and none follows RST1, unlike in the drawing init. X runs from
  // byte 0F down to 00, and Y from 0 to F9, which is 249.
  EXPECT_EQ(sent(),
            "RST0 10ms RST1 10ms | 12 | BUSY | 01 27 01 00 | 11 02 | 44 0F 00 | 45 00 00 F9 00 | "
            "18 80 | 22 B1 | 20 | BUSY | 4E 0F | 4F 00 00 | 1A 64 00 | 22 91 | 20 | BUSY");
}

TEST_F(PanelLink, FastPictureIsTheShiftedFrameThenTheFastUpdate) {
  // Rows alternate black and white so that a row leaking into the next would show.
  std::vector<uint8_t> picture(FRAME_BYTES);
  for (int r = 0; r < PANEL_HEIGHT; ++r)
    for (int j = 0; j < ROW_BYTES; ++j) picture[static_cast<size_t>(r * ROW_BYTES + j)] = r % 2 ? 0xFF : 0x00;
  ready(EPD_HW_Init_Fast);
  EPD_WhiteScreen_ALL_Fast(picture.data());
  const auto data = data_of(items(), 0x24);
  ASSERT_EQ(data.size(), static_cast<size_t>(FRAME_BYTES));
  for (int r = 0; r < PANEL_HEIGHT; ++r) {
    SCOPED_TRACE(r);
    // A black row starts with the six white fill pixels, so its first byte is 11111100, or 0xFC,
    // even after a white row.
    const Row expect = r % 2 ? row_of(0xFF) : with(row_of(0x00), 0, 0xFC);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), data.begin() + r * ROW_BYTES));
  }
  const std::string text = sent();
  // The last row, 249, is odd and therefore white, which gives the 16 FF bytes before the update.
  EXPECT_TRUE(text.ends_with(" FF*16 | 22 C7 | 20 | BUSY")) << text.substr(text.size() - 60);
}

TEST_F(PanelLink, FullRefreshPictureAndFastUpdateTriggers) {
  const std::vector<uint8_t> white(FRAME_BYTES, 0xFF);
  ready(EPD_HW_Init);
  EPD_WhiteScreen_ALL(white.data());
  // 16 bytes times 250 rows are 4000, and white stays white under the shift. The full update sends
  // F7 where the fast one sends C7.
  EXPECT_EQ(sent(), "24 FF*4000 | 22 F7 | 20 | BUSY");
  mark();
  EPD_Update_Fast();
  EXPECT_EQ(sent(), "22 C7 | 20 | BUSY");
}

TEST_F(PanelLink, DrawingInitCountsXUpFromByteZero) {
  EPD_HW_Init_GUI();
  EXPECT_EQ(sent(),
            "RST0 10ms RST1 10ms BUSY | 12 | BUSY | 01 10ms F9 10ms 00 10ms 00 | 11 03 | 44 00 0F | "
            "45 00 00 F9 00 | 3C 05 | 18 80 | 4E 00 | 4F 00 00 | BUSY");
}

TEST_F(PanelLink, DisplaySendsTheBufferUnchanged) {
  std::vector<uint8_t> buffer(FRAME_BYTES, 0xFF);
  ready(EPD_HW_Init_GUI);
  EPD_Display(buffer.data());
  EXPECT_EQ(sent(), "24 FF*4000 | 22 F7 | 20 | BUSY") << "the same bytes as the white screen";

  buffer[0] = 0x7F;            // no column shift: sent as it is
  buffer[ROW_BYTES - 1] = 0xC0;  // spare bits as they are
  // 37 and 16 share no factor, so the marks fall in changing byte columns. The value is the low
  // byte of the index: 259 stores 3.
  for (int i = 0; i < FRAME_BYTES; i += 37) buffer[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  // Starts the record afresh, so that data_of finds this second picture and not the white one.
  mark();
  EPD_Display(buffer.data());
  EXPECT_EQ(data_of(items(), 0x24), buffer);
}

}  // namespace
