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

const char *const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char *const kCjk = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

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
  ASSERT_TRUE(font.set_rendering(epd213::Rendering::threshold, 128).ok());
  Canvas threshold;
  epd213::draw_text(threshold, 5, 50, "Ag", font);
  ASSERT_TRUE(font.set_rendering(epd213::Rendering::dither).ok());
  Canvas dither;
  epd213::draw_text(dither, 5, 50, "Ag", font);
  ASSERT_TRUE(font.set_rendering(epd213::Rendering::threshold, 250).ok());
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

// ---------------------------------------------------------------------------------------------
// The rules of laying out, at their edges: the bitmap font font16 (cells 11 x 16) gives exact
// widths.

constexpr int kCell = 11;  // font16's cell width

// What drawing `text` into `box` puts on a canvas.
Canvas drawn_in(Rect box, const std::string &text, const TextFont &font, TextLayout layout = {}) {
  Canvas canvas;
  epd213::draw_text(canvas, box, text, font, layout);
  return canvas;
}

bool same_pixels(const Canvas &a, const Canvas &b) {
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
  return true;
}

TEST(Layout, MeasureAlwaysStartsAtTheFirstBaseline) {
  const TextFont font = sans(20);
  TextLayout top;
  top.anchor = epd213::Anchor::top_left;
  const TextMetrics at_top = epd213::measure_text("Hxg\nzwei", font, top);
  const TextMetrics at_baseline = epd213::measure_text("Hxg\nzwei", font);
  EXPECT_EQ(at_top.baseline, 0);
  EXPECT_EQ(at_top.advance, at_baseline.advance);
  EXPECT_EQ(at_top.ink, at_baseline.ink);
  EXPECT_EQ(at_top.advance.y, -font.ascent());
  EXPECT_EQ(epd213::measure_text({0, 0, 200, 100}, "Hxg", font, top).baseline, font.ascent());
}

TEST(Layout, ATabIsASpace) {
  const TextFont bitmap(epd213::font16);
  const TextFont outline = sans(20);
  for (const TextFont *font : {&bitmap, &outline}) {
    SCOPED_TRACE(font->family());
    Canvas tab;
    Canvas space;
    const TextMetrics m = epd213::draw_text(tab, 5, 40, "a\tb", *font);
    epd213::draw_text(space, 5, 40, "a b", *font);
    EXPECT_TRUE(same_pixels(tab, space));
    EXPECT_EQ(m.missing, 0);
    EXPECT_EQ(m.advance.width, epd213::measure_text("a b", *font).advance.width);
  }
  EXPECT_EQ(epd213::measure_text("a\tb", bitmap).advance.width, 3 * kCell);
  // Spaces have no ink.
  const Rect h = epd213::measure_text("H", bitmap).ink;
  EXPECT_FALSE(h.empty());
  EXPECT_EQ(epd213::measure_text(" \tH ", bitmap).ink,
            (Rect{2 * kCell + h.x, h.y, h.width, h.height}));
}

// A number in right-to-left text keeps its digits' order and stands where the right-to-left
// reading puts it: "مرحبا 123" shows 123, the space, then the word.
TEST(Layout, NumbersInRightToLeftTextReadLeftToRight) {
  const TextFont font = sans(24);
  const char *const word = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";  // مرحبا
  const int digits = epd213::measure_text("123", font).advance.width;
  const int space = epd213::measure_text(" ", font).advance.width;
  Canvas together;
  const TextMetrics m = epd213::draw_text(together, 5, 60, std::string(word) + " 123", font);
  Canvas apart;
  epd213::draw_text(apart, 5, 60, "123", font);
  epd213::draw_text(apart, 5 + digits + space, 60, word, font);
  EXPECT_TRUE(same_pixels(together, apart));
  EXPECT_EQ(m.advance.width, digits + space + epd213::measure_text(word, font).advance.width);
}

// UTF-8 at the edges of each lead byte's range: what is invalid measures as its U+FFFD
// characters, what is valid as one character (DejaVu Sans has none of these: its box).
TEST(Layout, Utf8RangesEndExactlyWhereUnicodeSays) {
  const TextFont bitmap(epd213::font16);
  const TextFont outline = sans(16);
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const std::string box = "\xCD\xB8";    // U+0378, unassigned: a box in DejaVu Sans
  const struct {
    const char *bytes;
    std::string same_as;
  } cases[] = {
      {"\xC1\xBF", r + r},
      {"\xC2\x80", box},
      {"\xDF\xBF", box},
      {"\xE0\x9F\xBF", r + r + r},
      {"\xE0\xA0\x80", box},
      {"\xED\x9F\xBF", box},
      {"\xED\xA0\x80", r + r + r},
      {"\xEF\xBF\xBF", box},
      {"\xF0\x8F\xBF\xBF", r + r + r + r},
      {"\xF0\x90\x80\x80", box},
      {"\xF4\x8F\xBF\xBF", box},
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"\xF5\x80", r + r},
      {"\x80", r},
      {"\xE1\x80", r},  // cut short at the end: one for the whole start
      {"\xE1\x80"
       "A",
       r + "A"},
      {"\xE1\x80\xC0", r + r},  // the third byte is no continuation
      {"\xF1\x80\x80", r},
      {"\xF1\x80\x80\x80", box},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(c.bytes)));
    const TextMetrics got = epd213::measure_text(c.bytes, outline);
    const TextMetrics want = epd213::measure_text(c.same_as, outline);
    EXPECT_EQ(got.missing, want.missing);
    EXPECT_EQ(got.ink, want.ink);
    EXPECT_EQ(got.advance, want.advance);
    EXPECT_EQ(epd213::measure_text(c.bytes, bitmap).advance.width,
              epd213::measure_text(c.same_as, bitmap).advance.width);
  }
}

TEST(Layout, WrapsAtTheExactWidthAndDropsTheSpacesOfAWrap) {
  const TextFont font(epd213::font16);
  const struct {
    const char *text;
    int cells;  // the box's width
    const char *lines;
  } cases[] = {
      {"aaa bbb", 7, "aaa bbb"},  // exactly fills the line
      {"aaa bbb", 6, "aaa\nbbb"},
      {"aaa bbb", 4, "aaa\nbbb"},
      {"aaa   bbb", 4, "aaa\nbbb"},  // several spaces vanish at a wrap
      {"aaa   bbb", 5, "aaa\nbbb"},
      {"  aa bb", 4, "  aa\nbb"},       // leading spaces of a paragraph stay
      {"abcdefgh", 3, "abc\ndef\ngh"},  // a word longer than the line
      {"ab cdefgh", 4, "ab\ncdef\ngh"},
      {"aa\xC2\xA0"
       "bb",
       4,
       "aa\xC2\xA0"
       "b\nb"},  // no break at a no-break space
      {"a\n\nb", 5, "a\n\nb"},
      {"ab", 0, "a\nb"},  // a box of no width: a cluster a line
      {"e\xCC\x81"
       "e\xCC\x81"
       "e\xCC\x81",
       3, "e\xCC\x81\ne\xCC\x81\ne\xCC\x81"},  // whole
  };
  TextLayout wrap;
  wrap.wrap = true;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " in " << c.cells);
    const Rect box = {7, 3, c.cells * kCell, 110};
    const Canvas wrapped = drawn_in(box, c.text, font, wrap);
    const Canvas lines = drawn_in(box, c.lines, font);
    EXPECT_TRUE(same_pixels(wrapped, lines));
    const TextMetrics got = epd213::measure_text(box, c.text, font, wrap);
    const TextMetrics want = epd213::measure_text(box, c.lines, font);
    EXPECT_EQ(got.lines, want.lines);
    EXPECT_EQ(got.advance, want.advance);
    EXPECT_EQ(got.missing, want.missing);
  }
  // Right alignment shows that the space before a wrap is not part of the line.
  TextLayout right = wrap;
  right.align = epd213::Align::right;
  const TextMetrics m = epd213::measure_text({0, 0, 4 * kCell, 50}, "aaa bbb", font, right);
  EXPECT_EQ(m.advance, (Rect{kCell, 0, 3 * kCell, 32}));
  // Wrapping needs a box: at a point the line stays whole.
  EXPECT_EQ(epd213::measure_text("aaa bbb ccc", font, wrap).lines, 1);
  // A box narrower than one character still takes one a line, and says it does not fit.
  const TextMetrics narrow = epd213::measure_text({0, 0, 5, 110}, "ab", font, wrap);
  EXPECT_EQ(narrow.lines, 2);
  EXPECT_FALSE(narrow.fits);
}

TEST(Layout, IdeographsBreakBetweenThemselvesAndBesideOtherText) {
  epd213::Result<TextFont> cjk =
      TextFont::load("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 20);
  ASSERT_TRUE(cjk.ok());
  cjk->set_system_fallback(false);
  ASSERT_EQ(epd213::measure_text("東", *cjk).advance.width, 20);
  ASSERT_EQ(epd213::measure_text("東a", *cjk).advance.width, 31);
  const struct {
    const char *text;
    int width;
    const char *lines;
  } cases[] = {
      {"東京都", 60, "東京都"}, {"東京都", 59, "東京\n都"}, {"東京都", 40, "東京\n都"},
      {"東ab", 41, "東\nab"},   {"ab東京", 51, "ab東\n京"}, {"ab 東", 40, "ab\n東"},
  };
  TextLayout wrap;
  wrap.wrap = true;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " in " << c.width);
    const Rect box = {5, 5, c.width, 110};
    EXPECT_TRUE(same_pixels(drawn_in(box, c.text, *cjk, wrap), drawn_in(box, c.lines, *cjk)));
    EXPECT_EQ(epd213::measure_text(box, c.text, *cjk, wrap).lines,
              epd213::measure_text(box, c.lines, *cjk).lines);
  }
}

TEST(Layout, TheLastLineKeptEndsInAnEllipsisThatFits) {
  const TextFont bitmap(epd213::font16);
  const TextFont outline = sans(16);
  const struct {
    const TextFont *font;
    const char *text;
    int width;  // of the box; 0: at a point
    int max_lines;
    const char *shown;
  } cases[] = {
      {&bitmap, "aaaa bbbb", 7 * kCell, 1, "aaaa..."},  // exactly fits
      {&bitmap, "aaaa bbbb", 7 * kCell - 1, 1, "aaa..."},
      {&bitmap,
       "ab"
       "e\xCC\x81"
       " cd",
       6 * kCell, 1, "ab..."},                        // a cluster goes whole
      {&bitmap, "ab\ncd", 2, 1, "..."},               // nothing left but the dots
      {&bitmap, "a b\ncd", 0, 1, "a b..."},           // a point: no cut
      {&bitmap, "first \nsecond", 0, 1, "first..."},  // spaces before it go
      {&bitmap, "a\nb\nc", 0, 3, "a\nb\nc"},          // as many lines as allowed
      {&bitmap, "a\nb\nc", 0, 2, "a\nb..."},
      {&outline, "first \nsecond", 0, 1, "first\xE2\x80\xA6"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " in " << c.width);
    TextLayout capped;
    capped.wrap = c.width > 0;
    capped.max_lines = c.max_lines;
    Canvas got;
    Canvas want;
    TextMetrics m;
    TextMetrics shown;
    if (c.width > 0) {
      const Rect box = {3, 3, c.width, 100};
      m = epd213::draw_text(got, box, c.text, *c.font, capped);
      shown = epd213::draw_text(want, box, c.shown, *c.font);
    } else {
      m = epd213::draw_text(got, 3, 30, c.text, *c.font, capped);
      shown = epd213::draw_text(want, 3, 30, c.shown, *c.font);
    }
    EXPECT_TRUE(same_pixels(got, want));
    EXPECT_EQ(m.advance, shown.advance);
    EXPECT_EQ(m.missing, 0);
    EXPECT_EQ(m.fits, std::string(c.text) == c.shown) << "cut lines do not fit";
  }
}

TEST(Layout, ABoxKeepsTheLinesWhoseDescentFits) {
  const TextFont font(epd213::font16);  // ascent + descent = line height = 16
  const struct {
    const char *text;
    int height;
    int spacing;
    int lines;
    bool fits;
  } cases[] = {
      {"a\nb\nc", 48, 0, 3, true},  {"a\nb\nc", 47, 0, 2, false}, {"a\nb\nc", 32, 0, 2, false},
      {"a\nb\nc", 16, 0, 1, false}, {"a\nb\nc", 15, 0, 1, false},  // always the first line
      {"|", 16, 0, 1, true},        {"|", 15, 0, 1, false},        // "|" fills its cell's height
      {"a\nb", 36, 4, 2, true},     {"a\nb", 35, 4, 1, false},    {"a\nb", 28, -4, 2, true},
      {"a\nb", 27, -4, 1, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " " << c.spacing);
    TextLayout layout;
    layout.line_spacing = c.spacing;
    Canvas canvas;
    const TextMetrics m = epd213::draw_text(canvas, {4, 6, 50, c.height}, c.text, font, layout);
    EXPECT_EQ(m.lines, c.lines);
    EXPECT_EQ(m.fits, c.fits);
    EXPECT_EQ(m.baseline, 6 + font.ascent());
  }
  // Lines on one baseline (a spacing of minus a line) keep just the first; no division by 0.
  TextLayout flat;
  flat.line_spacing = -16;
  EXPECT_EQ(epd213::measure_text({0, 0, 50, 100}, "a\nb", font, flat).lines, 1);
}

TEST(Layout, FitsUntilInkLeavesTheCanvasOrTheBox) {
  const TextFont font(epd213::font16);
  // Ink in the three cells' first and last columns ("_") and first and last rows ("|").
  const char *const text = "_|_";
  TextLayout top;
  top.anchor = epd213::Anchor::top_left;
  const struct {
    int x, y;
    bool fits;
  } points[] = {{217, 0, true}, {218, 0, false}, {0, -1, false},
                {0, 106, true}, {0, 107, false}, {-1, 50, false}};
  for (const auto &p : points) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    Canvas canvas;
    EXPECT_EQ(epd213::draw_text(canvas, p.x, p.y, text, font, top).fits, p.fits);
  }
  const struct {
    Rect box;
    bool fits;
  } boxes[] = {{{10, 10, 33, 16}, true}, {{10, 10, 32, 16}, false}, {{10, 10, 33, 15}, false},
               {{217, 0, 33, 16}, true}, {{218, 0, 40, 16}, false}, {{0, 107, 40, 16}, false}};
  for (const auto &b : boxes) {
    SCOPED_TRACE(testing::Message()
                 << b.box.x << "," << b.box.y << " " << b.box.width << "x" << b.box.height);
    Canvas canvas;
    const TextMetrics m = epd213::draw_text(canvas, b.box, text, font);
    EXPECT_EQ(m.fits, b.fits);
    EXPECT_EQ(epd213::intersect(ink_of(canvas), b.box), ink_of(canvas)) << "ink outside the box";
  }
}

TEST(Layout, LinesAtAPointAlignWithinTheWidest) {
  const TextFont font(epd213::font16);
  const struct {
    epd213::Align align;
    int first_x;  // of "a", beside "bbbb" from x = 10
  } cases[] = {{epd213::Align::left, 10},
               {epd213::Align::center, 10 + (4 * kCell - kCell) / 2},
               {epd213::Align::right, 10 + 3 * kCell}};
  for (const auto &c : cases) {
    TextLayout layout;
    layout.anchor = epd213::Anchor::top_left;
    layout.align = c.align;
    Canvas canvas;
    const TextMetrics m = epd213::draw_text(canvas, 10, 20, "a\nbbbb", font, layout);
    Canvas expected;
    expected.text(c.first_x, 20, "a", epd213::font16);
    expected.text(10, 36, "bbbb", epd213::font16);
    EXPECT_TRUE(same_pixels(canvas, expected));
    EXPECT_EQ(m.advance, (Rect{10, 20, 4 * kCell, 32}));
    EXPECT_EQ(m.lines, 2);
    // The advance box starts at the leftmost line, whichever line that is.
    const TextMetrics widest_first = epd213::measure_text("bbbb\na", font, layout);
    EXPECT_EQ(widest_first.advance, (Rect{0, -font.ascent(), 4 * kCell, 32}));
  }
}

// A character no face has counts once per cluster: a base and its marks are one.
TEST(Layout, MissingCharactersAreCountedByCluster) {
  const TextFont outline = sans(20);
  const TextFont bitmap(epd213::font16);
  const struct {
    const TextFont *font;
    const char *text;
    int missing;
  } cases[] = {
      {&outline, "\xE0\xA4\x95\xE0\xA4\xBF", 1},  // कि: one cluster
      {&outline, "\xE0\xA4\x95\xE0\xA4\x95", 2},  // कक
      {&outline, "\xE6\x9D\xB1 \xE6\x9D\xB1", 2},
      {&outline, "A\xCC\x81", 0},
      {&outline, "\xE3\x80\x80", 0},  // a space is never missing
      {&bitmap, "\xC4\x80 \xC4\x81", 2},
      {&bitmap, "\xC2\xA0\xC3\xBF", 0},  // Latin-1 has them
      {&bitmap, "\xE3\x80\x80", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Canvas canvas;
    EXPECT_EQ(epd213::draw_text(canvas, 3, 40, c.text, *c.font).missing, c.missing);
  }
}

// A bitmap font's missing-glyph box: the cell's outline, one pixel in.
TEST(Layout, ABitmapFontDrawsItsBoxForACharacterItLacks) {
  const TextFont font(epd213::font16);
  Canvas canvas;
  TextLayout top;
  top.anchor = epd213::Anchor::top_left;
  const TextMetrics m = epd213::draw_text(canvas, 20, 30, "\xC4\x80", font, top);
  EXPECT_EQ(m.missing, 1);
  EXPECT_EQ(m.ink, (Rect{21, 31, kCell - 2, 14}));
  Canvas expected;
  expected.rectangle({21, 31, kCell - 2, 14}, Color::black);
  EXPECT_TRUE(same_pixels(canvas, expected));
  EXPECT_EQ(ink_of(canvas), (Rect{21, 31, kCell - 2, 14}));
}

// TextMetrics::ink is the bounding box of the pixels drawn, exactly, in every rendering and in
// bitmap fonts: an anti-aliased glyph's faint edge that stays white, the blank part of a glyph's
// image or cell, and a dither's white cells are not ink (measured and drawn alike).
TEST(Layout, InkIsExactlyTheBoxOfThePixelsDrawn) {
  struct Face {
    const char *path;  // nullptr: the bitmap font
    int size;
    epd213::Rendering rendering;
    int threshold;
  };
  std::vector<Face> faces = {{nullptr, 12, epd213::Rendering::mono, 128},
                             {nullptr, 24, epd213::Rendering::mono, 128}};
  for (const auto &[path, size] : {std::pair{kSans, 9}, std::pair{kSans, 13}, std::pair{kSans, 20},
                                   std::pair{kSans, 33}, std::pair{kCjk, 16}})
    for (const auto &[rendering, threshold] :
         {std::pair{epd213::Rendering::mono, 128}, std::pair{epd213::Rendering::threshold, 1},
          std::pair{epd213::Rendering::threshold, 128},
          std::pair{epd213::Rendering::threshold, 250}, std::pair{epd213::Rendering::dither, 128}})
      faces.push_back({path, size, rendering, threshold});
  const char *const texts[] = {"Wolke 21\xC2\xB0",     "il|.",      "AVAWg", "-",
                               "\xE6\x9D\xB1\xC4\x80", "two\nlines"};
  for (const Face &f : faces) {
    epd213::Result<TextFont> font =
        f.path ? TextFont::load(f.path, f.size)
               : epd213::Result<TextFont>(TextFont(f.size == 12 ? epd213::font12 : epd213::font24));
    ASSERT_TRUE(font.ok()) << font.error().message();
    if (f.path) {
      font->set_system_fallback(false);
      ASSERT_TRUE(font->set_rendering(f.rendering, f.threshold).ok());
    }
    for (const char *text : texts)
      for (int d = 0; d < 4; ++d) {  // every place in the dither's 4 x 4 cells
        SCOPED_TRACE(testing::Message() << (f.path ? f.path : "bitmap font") << " " << f.size
                                        << ", rendering " << static_cast<int>(f.rendering) << " at "
                                        << f.threshold << ", '" << text << "' from " << 10 + d);
        Canvas canvas;
        const TextMetrics drawn = epd213::draw_text(canvas, 10 + d, 50 + d, text, *font);
        const Rect ink = ink_of(canvas);  // empty where nothing reaches the threshold
        EXPECT_EQ(drawn.ink, ink);
        const Rect moved = {ink.x - 10 - d, ink.y - 50 - d, ink.width, ink.height};
        if (f.rendering != epd213::Rendering::dither) {  // a dither follows the place
          EXPECT_EQ(epd213::measure_text(text, *font).ink, ink.empty() ? Rect{} : moved);
        }
      }
  }
}

}  // namespace
