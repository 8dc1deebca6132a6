// Fonts: the size range, face indices, finding by family, the built-in fonts as text fonts,
// fallback faces and the per-character choice of face, line metrics and the rendering settings.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "epd213/canvas.h"
#include "epd213/text.h"

namespace {

namespace fs = std::filesystem;
using epd213::Canvas;
using epd213::Color;
using epd213::Errc;
using epd213::Rendering;
using epd213::TextFont;

// The tests need these two font files at exactly these paths. The face index cases below also rely
// on the first holding one face and the second two.
const char *const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char *const kCjk = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
// The three bytes are one character in UTF-8, U+6771, so a text made of it alone can have at most
// one missing character.
const char *const kEast = "\xE6\x9D\xB1";  // 東: not in DejaVu Sans

// Returns std::string so that EXPECT_EQ compares characters, also against a const char * from a
// case table, and prints the name on failure.
std::string code_of(const epd213::Error &e) { return epd213::errc_name(e.code()); }

// Both ways to get a font must keep the same limits, so each size goes through load and find. 5
// and 6, and 300 and 301, pin the two ends from either side.
TEST(FontSizes, SixToThreeHundredPixelsForLoadAndFind) {
  const struct {
    int size;
    bool ok;
  } cases[] = {{5, false}, {6, true}, {300, true}, {301, false}, {0, false}, {-6, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    const epd213::Result<TextFont> loaded = TextFont::load(kSans, c.size);
    const epd213::Result<TextFont> found = TextFont::find("DejaVu Sans", c.size);
    // ASSERT, not EXPECT: what follows reads either the font or the error, and which of the two
    // exists depends on ok().
    ASSERT_EQ(loaded.ok(), c.ok);
    ASSERT_EQ(found.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(loaded->size(), c.size);
      EXPECT_EQ(found->size(), c.size);
      continue;
    }
    const std::string message = "bad text size " + std::to_string(c.size) + " pixels (6 to 300)";
    EXPECT_EQ(code_of(loaded.error()), "invalid_argument");
    EXPECT_EQ(loaded.error().message(), message);
    EXPECT_EQ(code_of(found.error()), "invalid_argument");
    EXPECT_EQ(found.error().message(), message);
  }
}

// FreeType itself gives some of these indices another meaning: a negative one only probes the
// file, and the bits above the low 16 select a named instance, so 65536 would be face 0 again.
// Here each must be refused under the number the caller gave.
TEST(FontFaces, AnIndexTheFileDoesNotHaveIsNotAFont) {
  const fs::path dir = fs::path(EPD213_TEST_OUT) / "text-face-index";
  fs::create_directories(dir);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded below.
  std::ofstream(dir / "text.ttf") << "not a font at all\n";
  const struct {
    const char *path;
    int index;
    const char *code;  // nullptr: it loads
    const char *says;
  } cases[] = {
      {kSans, 0, nullptr, ""},
      {kSans, 1, "not_font", "it has no face 1 (it has 1)"},
      {kSans, -1, "not_font", "it has no face -1 (it has 1)"},
      {kSans, 65535, "not_font", "it has no face 65535 (it has 1)"},
      {kSans, 65536, "not_font", "it has no face 65536 (it has 1)"},
      {kCjk, 1, nullptr, ""},
      {kCjk, 2, "not_font", "it has no face 2 (it has 2)"},
      {kCjk, -1, "not_font", "it has no face -1 (it has 2)"},
      {"/nonexistent/font.ttf", -1, "file_not_found", "no such file"},
  };
  const std::string text = (dir / "text.ttf").string();
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " " << c.index);
    const epd213::Result<TextFont> font = TextFont::load(c.path, 16, c.index);
    // The message may be needed when a font loaded against expectation, and then there is no error
    // to read, hence the check of ok() inside it.
    ASSERT_EQ(font.ok(), c.code == nullptr) << (font.ok() ? "" : font.error().message());
    if (c.code == nullptr) continue;
    EXPECT_EQ(code_of(font.error()), c.code);
    EXPECT_NE(std::string(font.error().message()).find(c.says), std::string::npos)
        << font.error().message();
  }
  // Both the content and the index are bad here. Either one alone gives not_font, so only the code
  // is checked.
  const epd213::Result<TextFont> not_font = TextFont::load(text, 16, -1);
  ASSERT_FALSE(not_font.ok());
  EXPECT_EQ(code_of(not_font.error()), "not_font") << not_font.error().message();
}

// Fontconfig's matching offers the closest font it has instead of failing, so find has to compare
// the family itself. A pattern with no family before the colon, such as ":bold", is an invalid
// argument and not a failed search.
TEST(FontFind, TakesOnlyTheFamilyAskedFor) {
  const struct {
    const char *pattern;
    const char *code;  // nullptr: found
    const char *family;
    const char *style;
  } cases[] = {
      {"DejaVu Sans", nullptr, "DejaVu Sans", "Book"},
      {"dejavu sans:bold", nullptr, "DejaVu Sans", "Bold"},  // names match without case
      {"DejaVu Sans Mono", nullptr, "DejaVu Sans Mono", "Book"},
      {"DejaVu Sans Mon", "file_not_found", "", ""},  // the nearest is not taken
      {"No Such Family Anywhere", "file_not_found", "", ""},
      {"", "invalid_argument", "", ""},
      {":bold", "invalid_argument", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pattern);
    const epd213::Result<TextFont> font = TextFont::find(c.pattern, 16);
    ASSERT_EQ(font.ok(), c.code == nullptr) << (font.ok() ? font->family() : "");
    if (c.code != nullptr) {
      EXPECT_EQ(code_of(font.error()), c.code) << font.error().message();
      continue;
    }
    EXPECT_EQ(font->family(), c.family);
    EXPECT_EQ(font->style(), c.style);
    EXPECT_FALSE(font->builtin());
  }
  // The refusal still names the nearest family as a hint, although that font is not returned.
  const epd213::Result<TextFont> none = TextFont::find("DejaVu Sans Mon", 16);
  ASSERT_FALSE(none.ok());
  EXPECT_NE(std::string(none.error().message()).find("the nearest is"), std::string::npos);
}

// The lowest black row of `canvas`, or -1.
int lowest_ink_row(const Canvas &canvas) {
  // Rows count downwards, so the scan starts at the bottom and the first black pixel met is in the
  // lowest inked row.
  for (int y = canvas.height() - 1; y >= 0; --y)
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.pixel(x, y) == Color::black) return y;
  return -1;
}

TEST(FontBuiltin, IsATextFontAtItsCellSizeStandingOnTheBaselineOfItsH) {
  for (const epd213::Font *bitmap :
       {&epd213::font8, &epd213::font12, &epd213::font16, &epd213::font24, &epd213::font40}) {
    SCOPED_TRACE(bitmap->height);
    const TextFont font(*bitmap);
    EXPECT_TRUE(font.builtin());
    EXPECT_EQ(font.size(), bitmap->height);
    EXPECT_EQ(font.line_height(), bitmap->height);
    EXPECT_EQ(font.ascent() + font.descent(), bitmap->height);
    EXPECT_GT(font.descent(), 0);
    EXPECT_EQ(font.family(), "built-in");
    EXPECT_EQ(font.style(), "");
    EXPECT_EQ(font.file(), "");
    Canvas canvas;
    const epd213::TextMetrics m = epd213::draw_text(canvas, 10, 60, "H", font);
    // The baseline given is y = 60, and it is the edge below the letter: the last inked row is 59,
    // and row 60 is the first of the descent.
    EXPECT_EQ(lowest_ink_row(canvas), 59) << "H stands on the baseline";
    // The advance box is the whole cell, not the ink: it starts at 60 - ascent and, as ascent and
    // descent add up to the height, ends at 60 + descent.
    EXPECT_EQ(m.advance, (epd213::Rect{10, 60 - font.ascent(), bitmap->width, bitmap->height}));
  }
}

TEST(FontFallback, BuiltInFontsTakeNoneAndGiveNone) {
  epd213::Result<TextFont> sans = TextFont::load(kSans, 16);
  ASSERT_TRUE(sans.ok());
  TextFont builtin(epd213::font16);
  EXPECT_EQ(code_of(sans->add_fallback(builtin)), "invalid_argument");
  EXPECT_EQ(code_of(builtin.add_fallback(*sans)), "invalid_argument");
  // A bitmap font never asks fontconfig: 東 stays missing.
  builtin.set_system_fallback(true);
  EXPECT_EQ(epd213::measure_text(kEast, builtin).missing, 1);
}

TEST(FontFallback, EachCharacterIsLookedUpAgainAfterTheFacesChange) {
  epd213::Result<TextFont> sans = TextFont::load(kSans, 20);
  epd213::Result<TextFont> cjk = TextFont::load(kCjk, 40);  // taken at the first font's size
  epd213::Result<TextFont> cjk20 = TextFont::load(kCjk, 20);
  ASSERT_TRUE(sans.ok() && cjk.ok() && cjk20.ok());
  // With the system fallback on, an installed font could supply the character and hide the miss
  // that the next line expects.
  sans->set_system_fallback(false);
  // Measuring before the fallback is added matters: a remembered miss would make the later
  // measurement fail.
  EXPECT_EQ(epd213::measure_text(kEast, *sans).missing, 1);
  ASSERT_TRUE(sans->add_fallback(*cjk).ok());
  ASSERT_TRUE(sans->add_fallback(*cjk).ok());  // a face it has already: nothing changes
  const epd213::TextMetrics with = epd213::measure_text(kEast, *sans);
  EXPECT_EQ(with.missing, 0);
  // The fallback was loaded at 40 pixels, so equal ink with the face loaded at 20 shows that it is
  // drawn at the first font's size.
  EXPECT_EQ(with.ink, epd213::measure_text(kEast, *cjk20).ink);
  EXPECT_EQ(with.advance.width, 20);
  EXPECT_EQ(sans->family(), "DejaVu Sans") << "the first face stays the font's";
  EXPECT_EQ(sans->line_height(), TextFont::load(kSans, 20)->line_height());

  // A new font without added faces, so that once the switch is on the character can come only from
  // the system.
  epd213::Result<TextFont> system = TextFont::load(kSans, 20);
  ASSERT_TRUE(system.ok());
  system->set_system_fallback(false);
  EXPECT_EQ(epd213::measure_text(kEast, *system).missing, 1);
  system->set_system_fallback(true);
  EXPECT_EQ(epd213::measure_text(kEast, *system).missing, 0);
}

TEST(FontMetrics, AreTheFirstFacesHintedOnesRoundedOutward) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, kSans, 0, &face), 0);
  for (int size : {6, 13, 20, 37, 300}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)), 0);
    const FT_Size_Metrics &m = face->size->metrics;
    // FreeType gives these metrics in 1/64 pixel. Adding 63 before dividing rounds up: 18.5 pixels
    // are 1184, and (1184 + 63) / 64 is 19. The descender is negative below the baseline, so it is
    // negated first to round away from it too.
    const int ascent = static_cast<int>((m.ascender + 63) / 64);
    const int descent = static_cast<int>((-m.descender + 63) / 64);
    // The height is rounded to the nearest pixel instead: 23.25 pixels are 1488, and (1488 + 32) /
    // 64 is 23.
    const int height = static_cast<int>((m.height + 32) / 64);
    const epd213::Result<TextFont> font = TextFont::load(kSans, size);
    ASSERT_TRUE(font.ok());
    EXPECT_EQ(font->ascent(), ascent);
    EXPECT_EQ(font->descent(), descent);
    // Rounding ascent and descent up separately can make their sum larger than the rounded height.
    // The larger value is taken, so that neighbouring lines do not overlap.
    EXPECT_EQ(font->line_height(), std::max(height, ascent + descent));
    EXPECT_GE(font->line_height(), font->ascent() + font->descent());
  }
  // The face belongs to the library, so it is released first; after FT_Done_FreeType the pointer
  // would be dangling.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST(FontRendering, OutOfRangeSettingsAreRefusedAndChangeNothing) {
  epd213::Result<TextFont> font = TextFont::load(kSans, 16);
  ASSERT_TRUE(font.ok());
  EXPECT_EQ(font->rendering(), Rendering::mono);
  EXPECT_EQ(font->threshold(), 128);
  const struct {
    Rendering rendering;
    int threshold;
    bool ok;
  } cases[] = {
      {Rendering::threshold, 1, true},
      {Rendering::threshold, 0, false},
      {Rendering::threshold, 255, true},
      {Rendering::threshold, 256, false},
      {Rendering::dither, 200, true},
      {Rendering::mono, -1, false},
      {Rendering::mono, 77, true},
      {static_cast<Rendering>(3), 128, false},
      {static_cast<Rendering>(7), 128, false},
  };
  // These two hold the last accepted setting, starting from the defaults. After threshold 1 is
  // accepted and 0 refused, the font must still report 1; a refused call may not change either
  // half of the pair.
  Rendering rendering = Rendering::mono;
  int threshold = 128;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.rendering) << " " << c.threshold);
    const epd213::Error e = font->set_rendering(c.rendering, c.threshold);
    EXPECT_EQ(e.ok(), c.ok);
    if (c.ok) {
      rendering = c.rendering;
      threshold = c.threshold;
    } else {
      EXPECT_EQ(code_of(e), "invalid_argument");
    }
    EXPECT_EQ(font->rendering(), rendering);
    EXPECT_EQ(font->threshold(), threshold);
  }
  // message() is compared as a C string, so STREQ is needed to compare the characters and not the
  // pointers.
  EXPECT_STREQ(font->set_rendering(Rendering::threshold, 0).message(),
               "bad coverage threshold 0 (1 to 255)");
  EXPECT_STREQ(font->set_rendering(static_cast<Rendering>(7)).message(),
               "bad rendering 7 (mono, threshold or dither)");
}

}  // namespace
