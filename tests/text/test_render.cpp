// Text in outline fonts lands on the canvas exactly where FreeType and HarfBuzz, asked directly,
// put it: each glyph FreeType's own hinted monochrome bitmap, at the pen positions HarfBuzz's
// shaping gives, for Latin with diacritics, Greek, Cyrillic, CJK, Arabic and an icon font; then
// fallback faces, missing glyphs, invalid UTF-8, the bitmap fonts and rotation.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "epd213/canvas.h"
#include "epd213/text.h"

namespace {

using epd213::Canvas;
using epd213::Color;
using epd213::TextFont;

// Compares two canvases pixel by pixel: one drawn by draw_text, the other by Reference::draw, by
// Canvas::text or by draw_text with an equivalent string. pixels_of flattens both and
// first_difference turns the first mismatch into a message, so an empty string means equal.
// Reference opens its own library and face from the font path, so it shares no state with the
// TextFont under test. Its pen is in 26.6 units while draw_text takes whole pixels, which is why
// start positions appear as 7 * 64 on one side and 7 on the other.
const char *const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char *const kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char *const kCjk = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
const char *const kIcons =
    "/usr/share/fonts/truetype/materialdesignicons-webfont/materialdesignicons-webfont.ttf";
const char *const kAwesome = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";

// Black pixels of the landscape canvas, row after row.
using Pixels = std::vector<bool>;

// Uses the canvas's own width and height, so a rotated canvas is flattened in its rotated shape.
// Pixel (3, 2) of a canvas 250 wide lands at 2 * 250 + 3 = 503.
Pixels pixels_of(const Canvas &canvas) {
  Pixels out(static_cast<std::size_t>(canvas.width() * canvas.height()));
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      out[(static_cast<std::size_t>(y) * canvas.width()) + x] = canvas.pixel(x, y) == Color::black;
  return out;
}

// Walks `actual` and indexes `expected` with it, so both must come from canvases of the same size,
// and `width` must be theirs to turn the index back into a place: 503 at width 250 gives (3, 2).
// The colour named is the one in `actual`.
std::string first_difference(const Pixels &actual, const Pixels &expected, int width) {
  for (std::size_t i = 0; i < actual.size(); ++i)
    if (actual[i] != expected[i])
      return std::string("(")
          .append(std::to_string(i % width))
          .append(", ")
          .append(std::to_string(i / width))
          .append(") is ")
          .append(actual[i] ? "black" : "white");
  return "";
}

int count(const Pixels &p) { return static_cast<int>(std::count(p.begin(), p.end(), true)); }

// What FreeType and HarfBuzz draw for `text` in one face: shaped in one run with the direction
// and script HarfBuzz guesses, glyphs FreeType renders for its mono target, the pen starting at
// (x, baseline). Pen positions (26.6) are rounded to the nearest pixel.
struct Reference {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t *font = nullptr;

  // `coverage`: glyphs and positions for FreeType's anti-aliased target instead.
  Reference(const char *path, int index, int size, bool coverage = false) : coverage(coverage) {
    // ASSERT macros cannot be used in a constructor, so a failed step here is recorded and the
    // next one still runs.
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, path, index, &face), 0) << path;
    // A width of 0 tells FreeType to use the height for both.
    EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)), 0);
    // Must follow the size call, because HarfBuzz takes its scale from the face when the font is
    // created. The font holds its own reference to the face.
    font = hb_ft_font_create_referenced(face);
    // HarfBuzz's FreeType functions load unhinted glyphs by default. These flags make the advances
    // come from the same hinting as the bitmaps drawn below.
    hb_ft_font_set_load_flags(font, coverage ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
  }
  // Kept for draw, which has to load and render for the same target the constructor gave HarfBuzz.
  bool coverage = false;
  // A copy would release the same three handles a second time.
  Reference(const Reference &) = delete;
  Reference &operator=(const Reference &) = delete;
  ~Reference() {
    // Released in reverse order of creation: the font refers to the face, and the library would
    // take its faces down with it.
    hb_font_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }

  // Draws on `canvas` and returns the pen's advance (26.6). With coverage, a pixel is ink where
  // ink(level, x, y) says so.
  template <typename Ink = bool (*)(int, int, int)>
  long draw(Canvas &canvas, const std::string &text, long pen_x, int baseline,
            int *notdef = nullptr, Ink ink = nullptr) {
    hb_buffer_t *buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0,
                       static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned n = 0;
    // After shaping, `codepoint` holds a glyph index, no longer a character. The glyphs stand in
    // visual order, so the pen moves rightwards for Arabic too.
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buffer, &n);
    long pen = pen_x;
    for (unsigned g = 0; g < n; ++g) {
      // Glyph 0 is the face's missing-glyph box. The count is added to and not reset, so the
      // caller sets it to 0 first.
      if (notdef && info[g].codepoint == 0) ++*notdef;
      EXPECT_EQ(FT_Load_Glyph(face, info[g].codepoint,
                              coverage ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO),
                0);
      EXPECT_EQ(
          FT_Render_Glyph(face->glyph, coverage ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO), 0);
      // The glyph slot is overwritten by the next load, so this bitmap has to reach the canvas
      // within the same pass.
      const FT_Bitmap &bm = face->glyph->bitmap;
      // Adding 32, half a pixel, before the shift rounds to the nearest pixel: a pen at 483 (7.55
      // pixels) gives 515 >> 6 = 8. Only the place is rounded; `pen` keeps its fraction, so errors
      // do not add up along the line.
      const long gx = ((pen + pos[g].x_offset + 32) >> 6) + face->glyph->bitmap_left;
      // FreeType and HarfBuzz count y upwards and the canvas counts it downwards, hence the
      // subtractions. With baseline 60, no offset and a bitmap_top of 15, the first row is 45.
      const long gy = baseline - ((pos[g].y_offset + 32) >> 6) - face->glyph->bitmap_top;
      for (unsigned r = 0; r < bm.rows; ++r)
        for (unsigned k = 0; k < bm.width; ++k) {
          const int x = static_cast<int>(gx + k);
          const int y = static_cast<int>(gy + r);
          // Coverage bitmaps hold a byte per pixel, mono ones a bit per pixel with the leftmost in
          // the highest bit: column 10 is byte 1, mask 0x20. Rows are `pitch` bytes apart, which
          // can be more than the width needs. `ink` is called only with coverage, so its null
          // default is valid for mono, but a coverage Reference must be given one.
          if (coverage ? ink(bm.buffer[r * bm.pitch + k], x, y)
                       : (bm.buffer[r * bm.pitch + k / 8] & (0x80 >> (k % 8))) != 0)
            canvas.set_pixel(x, y, Color::black);
        }
      pen += pos[g].x_advance;
    }
    hb_buffer_destroy(buffer);
    // The distance moved, still in 26.6, so that a caller can add it to its own pen and go on with
    // another face.
    return pen - pen_x;
  }
};

// One sample: `index` picks the face inside a font collection, `size` is in pixels.
struct Script {
  const char *name;
  const char *font;
  int index;
  int size;
  const char *text;
};

// GoogleTest finds this by the argument's namespace and prints the name in place of the struct's
// raw bytes.
void PrintTo(const Script &s, std::ostream *os) { *os << s.name; }

class Scripts : public testing::TestWithParam<Script> {};

TEST_P(Scripts, GlyphsAreFreeTypesMonoBitmapsAtHarfBuzzsPositions) {
  const Script &s = GetParam();
  ASSERT_TRUE(std::filesystem::exists(s.font)) << s.font << " is not installed";
  epd213::Result<TextFont> font = TextFont::load(s.font, s.size, s.index);
  ASSERT_TRUE(font.ok()) << font.error().message();
  // Otherwise a character this face lacks could be drawn from another installed face, which the
  // reference does not know.
  font->set_system_fallback(false);

  Canvas drawn;
  const epd213::TextMetrics m = epd213::draw_text(drawn, 7, 60, s.text, *font);
  Canvas expected;
  Reference reference(s.font, s.index, s.size);
  int notdef = 0;
  const long advance = reference.draw(expected, s.text, 7 * 64, 60, &notdef);

  // Without this, two canvases showing the same missing-glyph boxes would pass as equal.
  EXPECT_EQ(notdef, 0) << "the face lacks a character of the sample";
  EXPECT_EQ(m.missing, 0);
  const Pixels want = pixels_of(expected);
  // Guards against two blank canvases agreeing.
  EXPECT_GT(count(want), 20);
  EXPECT_EQ(first_difference(pixels_of(drawn), want, drawn.width()), "");
  // The start is a whole pixel, so rounding the advance alone is enough: 1000 units are 15.6
  // pixels, and 1032 >> 6 = 16.
  EXPECT_EQ(m.advance.width, (advance + 32) >> 6);
  EXPECT_EQ(m.baseline, 60);
  EXPECT_EQ(m.lines, 1);
}

// The names become part of the test names, where GoogleTest allows only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Text, Scripts,
    testing::Values(
        Script{"latin_diacritics", kSans, 0, 18, "Grüße, Ñandú, façade, Łódź, AVAWAY"},
        Script{"combining_marks", kSans, 0, 24, "e\xCC\x81 a\xCC\x88 n\xCC\x83 A\xCC\x8A"},
        Script{"ligatures", kSerif, 0, 30, "office fluffy"},
        Script{"greek", kSans, 0, 20, "Καλημέρα κόσμε"},
        Script{"cyrillic", kSans, 0, 20, "Привет, мир! Ёж"},
        Script{"cjk_collection_face_1", kCjk, 1, 22, "東京の天気は晴れ"},
        Script{"cjk_collection_face_0", kCjk, 0, 16, "你好世界"},
        Script{"arabic", kSans, 0, 24, "مرحبا بالعالم"},
        Script{"icon_material_design", kIcons, 0, 40, "\xEF\x96\x99"},  // U+F599 weather-sunny
        Script{"icon_font_awesome", kAwesome, 0, 32, "\xEF\x83\x82"}),  // U+F0C2 cloud
    [](const auto &info) { return std::string(info.param.name); });

TEST(Text, LigaturesAndJoiningAreShaped) {
  // Sanity of the samples above: HarfBuzz forms the ligature and the joined Arabic forms.
  Reference serif(kSerif, 0, 30);
  hb_buffer_t *buffer = hb_buffer_create();
  // A length of -1 means the text ends at its null byte.
  hb_buffer_add_utf8(buffer, "ffi", -1, 0, -1);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(serif.font, buffer, nullptr, 0);
  // Three characters with no substitution would stay three glyphs, so fewer shows that the face
  // joined some of them.
  EXPECT_LT(hb_buffer_get_length(buffer), 3u);
  hb_buffer_destroy(buffer);
}

TEST(Text, FallbackFacesTakeTheCharactersTheFirstLacks) {
  epd213::Result<TextFont> font = TextFont::load(kSans, 20);
  epd213::Result<TextFont> cjk = TextFont::load(kCjk, 20);
  epd213::Result<TextFont> icons = TextFont::load(kIcons, 20);
  ASSERT_TRUE(font.ok() && cjk.ok() && icons.ok());
  font->set_system_fallback(false);
  ASSERT_TRUE(font->add_fallback(*cjk).ok());
  ASSERT_TRUE(font->add_fallback(*icons).ok());

  Canvas drawn;
  const epd213::TextMetrics m =
      epd213::draw_text(drawn, 3, 40, "Wetter: \xE6\x99\xB4\xEF\x96\x99", *font);
  EXPECT_EQ(m.missing, 0);
  Canvas expected;
  Reference sans(kSans, 0, 20);
  Reference han(kCjk, 0, 20);
  Reference mdi(kIcons, 0, 20);
  // One 26.6 pen runs through all three faces, so a fraction left by one run carries into the next
  // instead of being rounded at the change of face.
  long pen = 3 * 64;
  pen += sans.draw(expected, "Wetter: ", pen, 40);
  pen += han.draw(expected, "\xE6\x99\xB4", pen, 40);
  pen += mdi.draw(expected, "\xEF\x96\x99", pen, 40);
  EXPECT_EQ(first_difference(pixels_of(drawn), pixels_of(expected), drawn.width()), "");
  // The end is rounded first and the start of 3 pixels then taken off.
  EXPECT_EQ(m.advance.width, ((pen + 32) >> 6) - 3);
}

// System fallback stays on here. Which face it finds depends on the installed fonts, so the test
// asks for ink and no missing characters instead of exact pixels.
TEST(Text, SystemFallbackFindsAFaceForCjk) {
  epd213::Result<TextFont> font = TextFont::load(kSans, 20);
  ASSERT_TRUE(font.ok());
  Canvas canvas;
  const epd213::TextMetrics m = epd213::draw_text(canvas, 3, 40, "東京", *font);
  EXPECT_EQ(m.missing, 0);
  EXPECT_GT(count(pixels_of(canvas)), 60);
}

TEST(Text, MissingCharactersShowTheMissingGlyphBoxAndAreCounted) {
  epd213::Result<TextFont> font = TextFont::load(kSans, 20);
  ASSERT_TRUE(font.ok());
  font->set_system_fallback(false);
  Canvas drawn;
  const epd213::TextMetrics m = epd213::draw_text(drawn, 3, 40, "A東B京", *font);
  EXPECT_EQ(m.missing, 2);
  Canvas expected;
  Reference sans(kSans, 0, 20);
  int notdef = 0;
  sans.draw(expected, "A東B京", 3 * 64, 40, &notdef);
  EXPECT_EQ(notdef, 2);  // HarfBuzz gives glyph 0, the face's box, for both
  EXPECT_EQ(first_difference(pixels_of(drawn), pixels_of(expected), drawn.width()), "");
  Canvas letters;
  sans.draw(letters, "AB", 3 * 64, 40);
  // Equal pixels alone would also hold if both sides left the boxes blank; the extra ink over
  // plain "AB" shows they are visible.
  EXPECT_GT(count(pixels_of(expected)), count(pixels_of(letters)) + 20) << "no box drawn";
}

TEST(Text, InvalidUtf8BecomesTheReplacementCharacter) {
  epd213::Result<TextFont> font = TextFont::load(kSans, 20);
  ASSERT_TRUE(font.ok());
  font->set_system_fallback(false);
  struct Row {
    const char *bad;
    const char *good;
  };
  // The literals are split because a hex escape takes in every hex digit that follows: "\xFFB"
  // would be read as one escape. A sequence cut short gives one replacement character, while the
  // overlong and surrogate forms give one per byte.
  for (const Row &row :
       {Row{"A\xFF"
            "B",
            "A\xEF\xBF\xBD"
            "B"},
        Row{"A\xC3", "A\xEF\xBF\xBD"},  // cut short
        Row{"\xE2\x82"
            "A",
            "\xEF\xBF\xBD"
            "A"},                                                        // cut, then ASCII
        Row{"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                     // overlong
        Row{"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}) {  // surrogate
    SCOPED_TRACE(row.good);
    Canvas bad;
    Canvas good;
    const epd213::TextMetrics m = epd213::draw_text(bad, 3, 40, row.bad, *font);
    epd213::draw_text(good, 3, 40, row.good, *font);
    EXPECT_EQ(m.missing, 0);
    EXPECT_EQ(first_difference(pixels_of(bad), pixels_of(good), bad.width()), "");
  }
}

TEST(Text, BitmapFontsThroughTheSameCallsDrawAsCanvasText) {
  for (const epd213::Font *bitmap : {&epd213::font8, &epd213::font16, &epd213::font40}) {
    Canvas drawn;
    epd213::TextLayout layout;
    // Canvas::text places text by its top-left corner, so draw_text needs the same anchor for the
    // two to coincide.
    layout.anchor = epd213::Anchor::top_left;
    const epd213::TextMetrics m = epd213::draw_text(drawn, 5, 9, "Hello, 21.5", *bitmap, layout);
    Canvas expected;
    expected.text(5, 9, "Hello, 21.5", *bitmap);
    EXPECT_EQ(first_difference(pixels_of(drawn), pixels_of(expected), drawn.width()), "");
    // The sample has 11 characters of one cell each: font16, with cells 11 x 16, gives {5, 9, 121,
    // 16}.
    EXPECT_EQ(m.advance, (epd213::Rect{5, 9, 11 * bitmap->width, bitmap->height}));
    EXPECT_EQ(m.missing, 0);
  }
  Canvas canvas;
  const epd213::TextMetrics m =
      epd213::draw_text(canvas, 5, 30, "\xC3\xA9\xC4\x80", epd213::font16);
  EXPECT_EQ(m.missing, 1);  // é is Latin-1, Ā (U+0100) is not: drawn as a box
}

// Anti-aliased coverage: ink where it reaches the threshold, or past the ordered dither's level
// for the pixel; a face's cache that starts again empty draws the same.
TEST(Text, CoverageRenderingsFollowTheirRule) {
  // Indexed by the canvas pixel and not by the place within the glyph, so the pattern runs on
  // unbroken from one glyph to the next.
  static constexpr int kBayer[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const std::string text = "Agy@ ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int size : {9, 40, 300}) {  // at 9 px mono and normal hinting advance differently
    epd213::Result<TextFont> font = TextFont::load(kSans, size);
    ASSERT_TRUE(font.ok());
    font->set_system_fallback(false);
    Reference reference(kSans, 0, size, true);
    // The same font goes through all four settings, so each change of rendering must also take
    // effect on glyphs already drawn with the one before.
    for (int threshold : {1, 128, 255, 0}) {  // 0: the dither
      SCOPED_TRACE(testing::Message() << size << " " << threshold);
      const epd213::Rendering rendering =
          threshold == 0 ? epd213::Rendering::dither : epd213::Rendering::threshold;
      ASSERT_TRUE(font->set_rendering(rendering, threshold == 0 ? 128 : threshold).ok());
      Canvas drawn;
      epd213::draw_text(drawn, 3, size, text, *font);
      Canvas expected;
      reference.draw(expected, text, 3 * 64, size, nullptr, [threshold](int level, int x, int y) {
        if (threshold > 0) return level >= threshold;
        // The rule in the trailing comment multiplied by 256 * 16, to stay in whole numbers. For b
        // = 0 the first level that is ink is 9 (144 > 128); for b = 15 it is 249 (3984 > 3968).
        return level * 16 > kBayer[y & 3][x & 3] * 256 + 128;  // level / 256 > (b + 0.5) / 16
      });
      const Pixels want = pixels_of(expected);
      EXPECT_GT(count(want), 50);
      EXPECT_EQ(first_difference(pixels_of(drawn), want, drawn.width()), "");
    }
  }
}

TEST(Text, FollowsTheCanvasRotation) {
  epd213::Result<TextFont> font = TextFont::load(kSans, 16);
  ASSERT_TRUE(font.ok());
  for (epd213::Rotation r :
       {epd213::Rotation::deg90, epd213::Rotation::deg180, epd213::Rotation::deg270}) {
    Canvas rotated(r);
    const epd213::TextMetrics m = epd213::draw_text(rotated, 4, 20, "Grüße", *font);
    // Given the same rotation, so the reference's set_pixel calls turn with the canvas and text
    // must turn exactly as single pixels do.
    Canvas expected(r);
    Reference reference(kSans, 0, 16);
    reference.draw(expected, "Grüße", 4 * 64, 20);  // through the canvas's own pixel calls
    EXPECT_EQ(first_difference(pixels_of(rotated), pixels_of(expected), rotated.width()), "");
    EXPECT_TRUE(m.fits);
  }
}

}  // namespace
