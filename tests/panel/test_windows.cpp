// Partial refresh: window addresses, the one- and five-window writes, the base map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "2inch13_epd.h"
#include "panel_fixture.h"

namespace {

// Gives upper-case pairs with a space before each but the first: {0x3E, 0xF9} becomes "3E F9". No
// bytes give an empty string.
std::string hex(const uint8_t *bytes, size_t n) {
  std::string out;
  // Exactly enough for a space, two digits and the terminating zero.
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", bytes[i]);
    out += buf;
  }
  return out;
}

// The window's address bytes as "44 .. | 45 .. | 4E .. | 4F ..".
std::string header(uint32_t x, uint32_t y, uint32_t rows, uint32_t width, bool five) {
  const EPD_WindowBytes w = EPD_Window(x, y, rows, width, five);
  return "44 " + hex(w.x_range, 2) + " | 45 " + hex(w.y_range, 4) + " | 4E " + hex(&w.x_counter, 1) +
         " | 4F " + hex(w.y_counter, 2);
}

// The rows count backwards from the far edge. For x 40, width 64: byte 5 becomes 15 - 5 = 0A, and
// eight bytes on is 03. For y 188, 32 rows, one window: 249 - 188 = 61 = 3D, and 61 - 31 = 30 =
// 1E, with counter 188 = BC. With five windows the start is one higher, 3E, and the counter one
// lower, BB.
TEST(WindowBytes, Table) {
  const struct {
    const char *label;
    uint32_t x, y, rows, width;
    bool five;
    const char *bytes;
  } cases[] = {
      {"counter y 188", 40, 188, 32, 64, true, "44 0A 03 | 45 3E F9 1E F9 | 4E 0A | 4F BB 00"},
      {"counter y 156", 40, 156, 32, 64, true, "44 0A 03 | 45 5E F9 3E F9 | 4E 0A | 4F 9B 00"},
      {"counter y 114", 40, 114, 32, 64, true, "44 0A 03 | 45 88 F9 68 F9 | 4E 0A | 4F 71 00"},
      {"counter y 74", 40, 74, 32, 64, true, "44 0A 03 | 45 B0 F9 90 F9 | 4E 0A | 4F 49 00"},
      {"counter y 42", 40, 42, 32, 64, true, "44 0A 03 | 45 D0 F9 B0 F9 | 4E 0A | 4F 29 00"},
      {"one window y 188", 40, 188, 32, 64, false, "44 0A 03 | 45 3D F9 1E F9 | 4E 0A | 4F BC 00"},
      {"x 47 is byte 5 like 40", 47, 188, 32, 64, false, "44 0A 03 | 45 3D F9 1E F9 | 4E 0A | 4F BC 00"},
      {"x 7, width 128", 7, 0, 1, 128, false, "44 0F 00 | 45 F9 F9 F9 F9 | 4E 0F | 4F 00 00"},
      {"one window y 256", 8, 256, 2, 16, false, "44 0E 0D | 45 F9 F8 F8 F8 | 4E 0E | 4F 00 01"},
      {"five windows y 256", 8, 256, 2, 16, true, "44 0E 0D | 45 FA F9 F8 F8 | 4E 0E | 4F FF 00"},
      {"five windows y 0", 8, 0, 2, 16, true, "44 0E 0D | 45 FA F9 F8 F9 | 4E 0E | 4F FF 00"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(header(c.x, c.y, c.rows, c.width, c.five), c.bytes);
  }
}

TEST_F(PanelLink, OneWindowIsResetBorderHeaderDataAndPartialUpdate) {
  // 256 bytes is what 32 rows of 64 pixels take, at 8 pixels a byte.
  const std::vector<uint8_t> tile(256, 0xAA);
  EPD_Dis_Part(40, 188, tile.data(), 32, 64);
  EXPECT_EQ(sent(),
            "RST0 10ms RST1 10ms | 3C 80 | 44 0A 03 | 45 3D F9 1E F9 | 4E 0A | 4F BC 00 | 24 AA*256 | "
            "22 FF | 20 | BUSY");
}

TEST_F(PanelLink, FiveWindowsShareOneResetAndOneUpdate) {
  std::vector<uint8_t> tiles[5];
  // Each tile has its own fill, 10 to 50 in hex, so a tile sent to the wrong window shows in the
  // text.
  for (int i = 0; i < 5; ++i) tiles[i].assign(256, static_cast<uint8_t>(0x10 * (i + 1)));
  EPD_Dis_Part_myself(40, 188, tiles[0].data(), 40, 156, tiles[1].data(), 40, 114, tiles[2].data(),
                      40, 74, tiles[3].data(), 40, 42, tiles[4].data(), 32, 64);
  // Reset and border come once before the five windows, and 22, 20 and the busy wait once after
  // them, so the tiles appear in a single update.
  EXPECT_EQ(sent(),
            "RST0 10ms RST1 10ms | 3C 80 | "
            "44 0A 03 | 45 3E F9 1E F9 | 4E 0A | 4F BB 00 | 24 10*256 | "
            "44 0A 03 | 45 5E F9 3E F9 | 4E 0A | 4F 9B 00 | 24 20*256 | "
            "44 0A 03 | 45 88 F9 68 F9 | 4E 0A | 4F 71 00 | 24 30*256 | "
            "44 0A 03 | 45 B0 F9 90 F9 | 4E 0A | 4F 49 00 | 24 40*256 | "
            "44 0A 03 | 45 D0 F9 B0 F9 | 4E 0A | 4F 29 00 | 24 50*256 | "
            "22 FF | 20 | BUSY");
}

TEST_F(PanelLink, WindowDataCountIsRowsTimesWidthOverEight) {
  // Larger than the biggest case, 256 bytes, so no write reads past its end.
  const std::vector<uint8_t> data(2048, 0x5A);
  const struct {
    uint32_t rows, width;
    // The last case shows the order of the arithmetic: 3 x 12 = 36 pixels, and 36 / 8 gives 4.
    // Dividing the width first would give 3.
    size_t bytes;
  } cases[] = {{1, 8, 1}, {32, 64, 256}, {2, 16, 4}, {16, 128, 256}, {3, 12, 4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.width));
    // Moves the mark so that items() holds this case's calls and not those of earlier ones.
    mark();
    EPD_Dis_Part(0, 0, data.data(), c.rows, c.width);
    // Stays 0, and fails the check, if no command 24 is found.
    size_t count = 0;
    for (const auto &item : items())
      if (item.kind == epdsim::Item::Kind::Command && item.command == 0x24) count = item.data.size();
    EXPECT_EQ(count, c.bytes);
  }
}

TEST_F(PanelLink, BaseMapGoesIntoBothRamsThenAFullUpdate) {
  std::vector<uint8_t> picture(FRAME_BYTES, 0xFF);
  // One clear bit in the first byte shows how bytes change on the way: 7F, with bit 7 clear, is
  // sent as FD, with bit 1 clear. An all-FF picture would not reveal it.
  picture[0] = 0x7F;
  ready(EPD_HW_Init);
  EPD_SetRAMValue_BaseMap(picture.data());
  EXPECT_EQ(sent(), "24 FD FF*3999 | 26 FD FF*3999 | 22 F7 | 20 | BUSY");
}

}  // namespace
