// The five glyph tables: sizes, layout, metrics and the two fixed glyphs.
#include <gtest/gtest.h>

#include <string>

#include "bits.h"
#include "fonts.h"

namespace {

// Expected values for one font. The rows from cap_top to desc_bottom count from 0 at the top of
// the cell and are inclusive: in Font24 capitals fill rows 3 to 16 and descenders end on row 21 of
// 24.
struct FontCase {
  const char *name;
  const GuiFont *font;
  // Taken with sizeof on the table array itself, so a test can hold its real size against the one
  // that width and height imply.
  std::size_t table_bytes;
  std::uint16_t width, height;
  int cap_top, baseline, digit_top, x_top, desc_bottom;
};

const FontCase kFonts[] = {
    {"Font8", &Font8, sizeof Font8_Table, 5, 8, 0, 5, 0, 2, 7},
    {"Font12", &Font12, sizeof Font12_Table, 7, 12, 1, 8, 1, 3, 10},
    {"Font16", &Font16, sizeof Font16_Table, 11, 16, 2, 10, 1, 4, 13},
    {"Font20", &Font20, sizeof Font20_Table, 14, 20, 2, 13, 1, 5, 17},
    {"Font24", &Font24, sizeof Font24_Table, 17, 24, 3, 16, 2, 6, 21},
};

// Finds the glyph by its distance from kFirstGlyph, then reads one bit of it. The offset is
// unsigned and unchecked, so c must lie in the table's range, 32 to 126; a lower character would
// wrap to a huge offset.
bool ink_at(const GuiFont &f, char c, int r, int k) {
  const unsigned row_bytes = glyph_row_bytes(f.width);
  const std::uint8_t *glyph =
      f.table + (static_cast<unsigned>(c) - kFirstGlyph) * f.height * row_bytes;
  return bit_at(glyph, row_bytes, std::size_t(r), std::size_t(k));
}

// First and last row with ink (-1, -1 for a blank glyph).
std::pair<int, int> ink_rows(const GuiFont &f, char c) {
  int top = -1;
  int bottom = -1;
  for (int r = 0; r < f.height; ++r) {
    for (int k = 0; k < f.width; ++k) {
      if (!ink_at(f, c, r, k)) continue;
      // The top is set once while the bottom moves on with each inked row, so blank rows inside a
      // glyph, such as the gap under a dot, do not end the range.
      if (top < 0) top = r;
      bottom = r;
    }
  }
  return {top, bottom};
}

// Both row limits are inclusive, and the last row also gets a newline, so expected strings must
// end with one.
std::string glyph_rows(const GuiFont &f, char c, int first, int last) {
  std::string out;
  for (int r = first; r <= last; ++r) {
    for (int k = 0; k < f.width; ++k) out += ink_at(f, c, r, k) ? 'X' : '.';
    out += '\n';
  }
  return out;
}

class FontTest : public testing::TestWithParam<FontCase> {};

TEST_P(FontTest, RecordAndTableSize) {
  const FontCase &c = GetParam();
  EXPECT_EQ(c.font->width, c.width);
  EXPECT_EQ(c.font->height, c.height);
  // Characters 32 to 126 make 95 glyphs: Font8 needs 95 * 8 * 1 = 760 bytes, Font24 needs 95 * 24
  // * 3 = 6840.
  EXPECT_EQ(c.table_bytes, 95u * c.height * glyph_row_bytes(c.width));
  // The last glyph, '~', ends on the table's last byte.
  const std::size_t tilde = (126u - 32u) * c.height * glyph_row_bytes(c.width);
  EXPECT_EQ(tilde + c.height * glyph_row_bytes(c.width), c.table_bytes);
}

TEST_P(FontTest, SpaceIsBlankAndSpareBitsAreZero) {
  const FontCase &c = GetParam();
  const unsigned row_bytes = glyph_row_bytes(c.width);
  EXPECT_EQ(ink_rows(*c.font, ' '), std::make_pair(-1, -1));
  const unsigned spare = row_bytes * 8 - c.width;
  // Rows are padded to whole bytes, and the padding is the low bits of the last byte: 8 - 5 = 3
  // bits (mask 0x07) in Font8, 24 - 17 = 7 bits (mask 0x7F) in Font24.
  const std::uint8_t spare_mask = static_cast<std::uint8_t>((1u << spare) - 1);
  for (std::size_t row = 0; row < c.table_bytes / row_bytes; ++row) {
    ASSERT_EQ(c.font->table[row * row_bytes + row_bytes - 1] & spare_mask, 0)
        << "glyph " << char(32 + row / c.height) << " row " << row % c.height;
  }
}

// Ink is collected over all glyphs together, so no single one has to fill the cell. A column that
// stays blank in the whole font fails, while for rows only the first and last are checked.
TEST_P(FontTest, InkReachesEveryEdgeOfTheCell) {
  const FontCase &c = GetParam();
  std::vector<bool> row_used(c.height, false);
  std::vector<bool> column_used(c.width, false);
  for (int ch = 32; ch <= 126; ++ch) {
    for (int r = 0; r < c.height; ++r) {
      for (int k = 0; k < c.width; ++k) {
        if (!ink_at(*c.font, static_cast<char>(ch), r, k)) continue;
        row_used[r] = true;
        column_used[k] = true;
      }
    }
  }
  EXPECT_TRUE(row_used.front());
  EXPECT_TRUE(row_used.back());
  for (int k = 0; k < c.width; ++k) EXPECT_TRUE(column_used[k]) << "column " << k;
}

TEST_P(FontTest, VerticalMetrics) {
  const FontCase &c = GetParam();
  // Capitals without a tail, digits, lower case without ascenders, and descenders.
  for (char ch : std::string("ABCDEFGHIKLMNOPRSTUVWXYZ")) {
    EXPECT_EQ(ink_rows(*c.font, ch), std::make_pair(c.cap_top, c.baseline)) << "capital " << ch;
  }
  for (char ch : std::string("0123456789")) {
    EXPECT_EQ(ink_rows(*c.font, ch), std::make_pair(c.digit_top, c.baseline)) << "digit " << ch;
  }
  for (char ch : std::string("acemnorsuvwxz")) {
    EXPECT_EQ(ink_rows(*c.font, ch), std::make_pair(c.x_top, c.baseline)) << "letter " << ch;
  }
  for (char ch : std::string("gpqy")) {
    EXPECT_EQ(ink_rows(*c.font, ch), std::make_pair(c.x_top, c.desc_bottom)) << "letter " << ch;
  }
  EXPECT_EQ(ink_rows(*c.font, 'j').second, c.desc_bottom);
  for (char ch : std::string("bdhkl")) {
    // Ascenders may start on different rows, so only the baseline is exact; the top just has to
    // lie above x_top.
    EXPECT_EQ(ink_rows(*c.font, ch).second, c.baseline) << "ascender " << ch;
    EXPECT_LT(ink_rows(*c.font, ch).first, c.x_top) << "ascender " << ch;
  }
}

INSTANTIATE_TEST_SUITE_P(AllFonts, FontTest, testing::ValuesIn(kFonts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FixedGlyphs, Font8Zero) {
  EXPECT_EQ(glyph_rows(Font8, '0', 0, 7),
            "..X..\n.X.X.\n.X.X.\n.X.X.\n.X.X.\n..X..\n.....\n.....\n");
  // The leftmost column is the high bit: 0x20 inks column 2, 0x50 inks columns 1 and 3. '0' is
  // character 48, so its 8 bytes start at (48 - 32) * 8 = 128.
  const std::uint8_t bytes[8] = {0x20, 0x50, 0x50, 0x50, 0x50, 0x20, 0x00, 0x00};
  EXPECT_TRUE(std::equal(bytes, bytes + 8, Font8_Table + 128));
}

TEST(FixedGlyphs, Font24WReachesItsSeventeenthColumn) {
  EXPECT_EQ(glyph_rows(Font24, 'W', 3, 16),
            "XXXXXXX...XXXXXXX\n"
            "XXXXXXX...XXXXXXX\n"
            "..XX.........XX..\n"
            "..XX.........XX..\n"
            "..XX....X....XX..\n"
            "...XX..XXX..XX...\n"
            "...XX..XXX..XX...\n"
            "...XX.XX.XX.XX...\n"
            "...XX.XX.XX.XX...\n"
            "...XXXX..XXXXX...\n"
            "....XXX...XXX....\n"
            "....XXX...XXX....\n"
            "....XX.....XX....\n"
            "....XX.....XX....\n");
  EXPECT_EQ(ink_rows(Font24, 'W'), std::make_pair(3, 16));
  // One Font24 glyph takes 24 rows of 3 bytes, 72 in all.
  const std::uint8_t *w = Font24_Table + ('W' - 32) * 72;
  // Row 3 inks columns 0 to 6 (0xFE) and 10 to 16. The second run crosses a byte boundary: columns
  // 10 to 15 give 0x3F, and column 16 is alone in the high bit of the third byte.
  EXPECT_EQ(w[3 * 3 + 0], 0xFE);
  EXPECT_EQ(w[3 * 3 + 1], 0x3F);
  EXPECT_EQ(w[3 * 3 + 2], 0x80);
  EXPECT_EQ(w[12 * 3 + 0], 0x1E);
  EXPECT_EQ(w[12 * 3 + 1], 0x7C);
}

TEST(GeneratedTables, NameTheirGeneratorAndSource) {
  for (const char *name : {"font8", "font12", "font16", "font20", "font24"}) {
    SCOPED_TRACE(name);
    FILE *file =
        std::fopen((std::string(EPD213_SOURCE_DIR) + "/gui/fonts/" + name + ".cpp").c_str(), "r");
    ASSERT_NE(file, nullptr);
    // Only the first line is read, so the generator's note must stand there, within the first 199
    // characters.
    char line[200] = {};
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    std::fclose(file);
    EXPECT_NE(std::string(line).find("Generated by tools/fontgen from DejaVuSansMono"),
              std::string::npos)
        << line;
  }
}

}  // namespace
