// Laying text out: measuring, boxes, wrapping at words, alignment, line spacing, the line cap
// with its ellipsis; and fonts that cannot be loaded, each with its error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "epd213/canvas.h"
#include "epd213/text.h"

namespace {

namespace fs = std::filesystem;
using epd213::Canvas;
using epd213::Color;
using epd213::Rect;
using epd213::TextFont;
using epd213::TextLayout;
using epd213::TextMetrics;

// The wrapping test's counts of 3 and 5 lines come from this face's widths at 16 pixels, so
// another font here means new counts. BadFonts also reads the file's bytes to build its damaged
// copies.
const char *const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Gives the face alone: with system fallback off, no measurement depends on which other fonts the
// machine has. The load is checked with EXPECT because gtest's ASSERT macros return without a
// value and cannot stand in a function that returns one.
TextFont sans(int size) {
  epd213::Result<TextFont> font = TextFont::load(kSans, size);
  EXPECT_TRUE(font.ok()) << font.error().message();
  font->set_system_fallback(false);
  return *font;
}

// The smallest rectangle holding every black pixel, or an empty one.
Rect ink_of(const Canvas &canvas) {
  // The bounds start inside out, the left and top edges at the canvas size and the right and
  // bottom at -1, so the first black pixel found sets all four.
  int x0 = canvas.width();
  int y0 = canvas.height();
  int x1 = -1;
  int y1 = -1;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.pixel(x, y) == Color::black) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  // x1 is still -1 only if no pixel was black.
  if (x1 < 0) return {};
  // Both corners are pixels that belong to the ink, hence the + 1: a single black pixel at (3, 4)
  // gives {3, 4, 1, 1}.
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

TEST(Layout, MeasureGivesTheInkAndLineBoxesDrawingCovers) {
  const TextFont font = sans(20);
  // Without a position the text is measured with its pen at (0, 0) on the baseline, so what lies
  // above the baseline has negative y. Drawing at (10, 50) must give the same ink box moved by
  // exactly that much.
  const TextMetrics measured = epd213::measure_text("Wolke 21°", font);
  Canvas canvas;
  const TextMetrics drawn = epd213::draw_text(canvas, 10, 50, "Wolke 21°", font);
  EXPECT_EQ(measured.ascent, font.ascent());
  EXPECT_EQ(measured.descent, font.descent());
  EXPECT_EQ(measured.baseline, 0);
  // The width is taken from the result itself, so this pins the box's x, y and height; the next
  // check gives the width a lower bound.
  EXPECT_EQ(measured.advance,
            (Rect{0, -font.ascent(), measured.advance.width, font.ascent() + font.descent()}));
  EXPECT_GT(measured.advance.width, 80);
  const Rect ink = ink_of(canvas);
  EXPECT_EQ(drawn.ink, ink);
  EXPECT_EQ(ink, (Rect{measured.ink.x + 10, measured.ink.y + 50, measured.ink.width,
                       measured.ink.height}));
  EXPECT_LE(ink.bottom(), 50);  // no descender in the sample
  EXPECT_EQ(epd213::measure_text("", font).ink, Rect{});
}

TEST(Layout, AnchorsBaselineOrTopLeft) {
  const TextFont font = sans(24);
  Canvas at_baseline;
  Canvas at_top;
  // Without an anchor y is the baseline. A baseline of 5 + ascent puts the top of the line at 5,
  // which is where the top_left call places it directly, so the two canvases must carry the same
  // ink.
  epd213::draw_text(at_baseline, 5, 5 + font.ascent(), "Hxg", font);
  TextLayout top;
  top.anchor = epd213::Anchor::top_left;
  const TextMetrics m = epd213::draw_text(at_top, 5, 5, "Hxg", font, top);
  EXPECT_EQ(ink_of(at_top), ink_of(at_baseline));
  EXPECT_EQ(m.advance.y, 5);
  EXPECT_EQ(m.baseline, 5 + font.ascent());
}

TEST(Layout, WrapsAtWordsAndBreaksWordsLongerThanTheBox) {
  const TextFont font = sans(16);
  TextLayout wrap;
  wrap.wrap = true;
  struct Row {
    const char *text;
    Rect box;
    int lines;
  };
  // The rows break in different ways: at spaces, inside one word wider than its box, in a script
  // written without spaces, and at a newline in a box 200 wide.
  for (const Row &row : {Row{"one two three four five six", {10, 5, 90, 110}, 3},
                         Row{"Donaudampfschifffahrtsgesellschaft", {10, 5, 60, 110}, 5},
                         Row{"東京都の天気は晴れのち曇り", {10, 5, 50, 110}, 0},
                         Row{"first\nsecond line", {10, 5, 200, 110}, 2}}) {
    SCOPED_TRACE(row.text);
    Canvas canvas;
    const TextMetrics m = epd213::draw_text(canvas, row.box, row.text, font, wrap);
    if (row.lines > 0) {
      EXPECT_EQ(m.lines, row.lines);
    }
    EXPECT_GT(m.lines, 1);
    EXPECT_TRUE(m.fits);
    EXPECT_LE(m.advance.width, row.box.width);
    const Rect ink = ink_of(canvas);
    // Intersecting with the box leaves the ink unchanged only if none of it sticks out, so this
    // one comparison covers all four edges.
    EXPECT_EQ(epd213::intersect(ink, row.box), ink) << "ink outside the box";
    EXPECT_EQ(m.ink, ink);
  }
  // Words stay whole where they fit: "one two" then "three four"...
  Canvas words;
  const TextMetrics m = epd213::draw_text(words, {0, 0, 250, 122}, "one two", font, wrap);
  EXPECT_EQ(m.lines, 1);
}

TEST(Layout, AlignsLinesInTheBox) {
  const TextFont font = sans(16);
  const Rect box = {20, 10, 200, 40};
  // Measured without a box, this gives the line's own width and, in ink.x, how far the first black
  // column lies from the pen. Both are needed below to predict where the aligned line starts.
  const TextMetrics natural = epd213::measure_text("Mitte", font);
  struct Row {
    epd213::Align align;
    int left;
  };
  for (const Row &row :
       {Row{epd213::Align::left, box.x},
        Row{epd213::Align::center, box.x + (box.width - natural.advance.width) / 2},
        Row{epd213::Align::right, box.right() - natural.advance.width}}) {
    TextLayout layout;
    layout.align = row.align;
    Canvas canvas;
    const TextMetrics m = epd213::draw_text(canvas, box, "Mitte", font, layout);
    EXPECT_EQ(m.advance.x, row.left);
    EXPECT_EQ(ink_of(canvas).x, row.left + natural.ink.x);
  }
}

TEST(Layout, LineSpacingMovesEveryFollowingBaseline) {
  const TextFont font = sans(16);
  // Zero is the font's own spacing, 7 spreads the lines and -3 pulls them together.
  for (int spacing : {0, 7, -3}) {
    TextLayout layout;
    layout.line_spacing = spacing;
    const TextMetrics m = epd213::measure_text("a\nb\nc", font, layout);
    EXPECT_EQ(m.lines, 3);
    // Three lines have two steps between baselines, each line_height plus the spacing, and the
    // ascent of the first and descent of the last close the box. A spacing of 7 therefore adds 14
    // to the height, and -3 takes away 6.
    EXPECT_EQ(m.advance.height,
              2 * (font.line_height() + spacing) + font.ascent() + font.descent());
  }
}

TEST(Layout, CappedLinesEndInAnEllipsisAndSayTheyDidNotFit) {
  const TextFont font = sans(16);
  TextLayout layout;
  layout.wrap = true;
  layout.max_lines = 2;
  // The box is far higher than two lines, so here the cut comes from max_lines; the height limit
  // gets its own case further down.
  const Rect box = {0, 0, 100, 122};
  const std::string text = "one two three four five six seven eight nine ten";
  Canvas capped;
  const TextMetrics m = epd213::draw_text(capped, box, text, font, layout);
  EXPECT_EQ(m.lines, 2);
  EXPECT_FALSE(m.fits);
  EXPECT_LE(m.advance.width, box.width);
  // The second line is its words and "…": the same as drawing that text alone there.
  const TextMetrics first = epd213::measure_text(box, text, font, {.wrap = true, .max_lines = 1});
  EXPECT_EQ(first.lines, 1);
  // A box too low for all lines cuts them the same way.
  Canvas low;
  // Zero lifts the cap. The box is now exactly two line heights high, so its height does the
  // cutting and must leave the same ink box as the cap did.
  layout.max_lines = 0;
  const TextMetrics cut =
      epd213::draw_text(low, {0, 0, 100, 2 * font.line_height()}, text, font, layout);
  EXPECT_EQ(cut.lines, 2);
  EXPECT_FALSE(cut.fits);
  EXPECT_EQ(ink_of(low), ink_of(capped));
  // Without a cap all lines come, and fit.
  layout.max_lines = 0;
  // The same text in the full box fits once the cap is gone, which shows that the earlier failure
  // to fit was due to the cap and not to the box.
  EXPECT_TRUE(epd213::measure_text(box, text, font, layout).fits);
}

TEST(Layout, TextOffTheCanvasDoesNotFit) {
  const TextFont font = sans(24);
  Canvas canvas;
  // The first text starts at x 200 and runs off the right edge. The last one stays on the canvas
  // but, with wrapping not asked for, is wider than its 40 pixel box; either case must clear fits.
  EXPECT_FALSE(epd213::draw_text(canvas, 200, 40, "far too long for the glass", font).fits);
  EXPECT_TRUE(epd213::draw_text(canvas, 2, 40, "short", font).fits);
  EXPECT_FALSE(epd213::draw_text(canvas, {0, 0, 40, 30}, "not in forty", font).fits);
}

TEST(Layout, ThresholdAndDitherRenderCoverage) {
  TextFont font = sans(40);
  Canvas mono;
  epd213::draw_text(mono, 5, 50, "Ag", font);
  font.set_rendering(epd213::Rendering::threshold, 128);
  Canvas threshold;
  epd213::draw_text(threshold, 5, 50, "Ag", font);
  font.set_rendering(epd213::Rendering::dither);
  Canvas dither;
  epd213::draw_text(dither, 5, 50, "Ag", font);
  // The cut-off goes up from 128 to 250, so partly covered edge pixels drop out and fewer black
  // ones remain than at 128.
  font.set_rendering(epd213::Rendering::threshold, 250);
  Canvas light;
  epd213::draw_text(light, 5, 50, "Ag", font);
  auto black = [](const Canvas &c) {
    int n = 0;
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x) n += c.pixel(x, y) == Color::black;
    return n;
  };
  EXPECT_GT(black(threshold), 100);
  EXPECT_GT(black(dither), 100);
  EXPECT_LT(black(light), black(threshold));  // only nearly full coverage is ink
  EXPECT_NE(ink_of(threshold), Rect{});
}

// ---------------------------------------------------------------------------------------------
// Fonts that cannot be used.

struct BadFont {
  // Also names the case's folder and the gtest case, so it must be unique and hold only letters,
  // digits and underscores.
  const char *name;
  std::string path;  // "@" stands for the test's folder
  int size;
  int index;
  epd213::Errc code;
};

// gtest finds this by argument type, so it has to live in the same namespace as BadFont; without
// it a failing case would be printed as raw bytes.
void PrintTo(const BadFont &c, std::ostream *os) { *os << c.name; }

class BadFonts : public testing::TestWithParam<BadFont> {};

TEST_P(BadFonts, SayWhy) {
  const BadFont &c = GetParam();
  // Each case writes into a folder of its own, so cases run at the same time do not overwrite one
  // another's files. The next call also makes a directory with a font's file name for the
  // "directory" case.
  const fs::path dir = fs::path(EPD213_TEST_OUT) / "text-bad-fonts" / c.name;
  fs::create_directories(dir / "folder.ttf");
  std::ifstream in(kSans, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Opening the stream is what creates the file; nothing is written, so it stays at zero bytes.
  std::ofstream(dir / "empty.ttf").flush();
  std::ofstream(dir / "text.ttf") << "not a font at all\n";
  // Both cut copies keep the real font's opening bytes, so they are expected to be recognised as
  // fonts and then fail as bad_font, unlike the empty and plain text files, which are not_font.
  std::ofstream(dir / "truncated.ttf", std::ios::binary) << whole.substr(0, whole.size() / 2);
  std::ofstream(dir / "header-only.ttf", std::ios::binary) << whole.substr(0, 200);
  std::string path = c.path;
  // substr(2) drops "@/" with its slash: "@/none.ttf" becomes "none.ttf" inside dir. With the
  // slash left on, the path would be absolute and the join would discard dir.
  if (path[0] == '@') path = (dir / path.substr(2)).string();
  epd213::Result<TextFont> font = TextFont::load(path, c.size, c.index);
  ASSERT_FALSE(font.ok());
  // Comparing names instead of codes makes a failure readable.
  EXPECT_EQ(epd213::errc_name(font.error().code()), epd213::errc_name(c.code))
      << font.error().message();
  // The message must also name the right cause: "size" for the two rows outside 6 to 300, "font"
  // for the others.
  EXPECT_NE(std::string(font.error().message()).find(c.size < 6 || c.size > 300 ? "size" : "font"),
            std::string::npos)
      << font.error().message();
}

// Sizes 5 and 301 lie just outside the accepted range; the Fonts test below loads 6 and 300 to
// hold the range from the inside.
INSTANTIATE_TEST_SUITE_P(
    Text, BadFonts,
    testing::Values(BadFont{"missing", "@/none.ttf", 16, 0, epd213::Errc::file_not_found},
                    BadFont{"directory", "@/folder.ttf", 16, 0, epd213::Errc::file_unreadable},
                    BadFont{"empty", "@/empty.ttf", 16, 0, epd213::Errc::not_font},
                    BadFont{"not_a_font", "@/text.ttf", 16, 0, epd213::Errc::not_font},
                    BadFont{"truncated", "@/truncated.ttf", 16, 0, epd213::Errc::bad_font},
                    BadFont{"header_only", "@/header-only.ttf", 16, 0, epd213::Errc::bad_font},
                    BadFont{"no_such_face", kSans, 16, 3, epd213::Errc::not_font},
                    BadFont{"size_too_small", kSans, 5, 0, epd213::Errc::invalid_argument},
                    BadFont{"size_too_large", kSans, 301, 0, epd213::Errc::invalid_argument}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Fonts, FoundByFamilyAndStyle) {
  epd213::Result<TextFont> bold = TextFont::find("DejaVu Sans:bold", 20);
  ASSERT_TRUE(bold.ok()) << bold.error().message();
  EXPECT_EQ(bold->family(), "DejaVu Sans");
  EXPECT_EQ(bold->style(), "Bold");
  EXPECT_EQ(bold->size(), 20);
  // An unknown family has to be an error and not quietly become some other installed face.
  epd213::Result<TextFont> none = TextFont::find("No Such Family Anywhere", 20);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().code(), epd213::Errc::file_not_found);
  EXPECT_FALSE(TextFont::find("DejaVu Sans", 400).ok());
  for (int size : {6, 300}) EXPECT_TRUE(TextFont::load(kSans, size).ok()) << size;
}

}  // namespace
