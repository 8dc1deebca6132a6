// Text in any font, size and language: outline fonts through FreeType, shaped by HarfBuzz, found
// by name through fontconfig, drawn crisp on the 1-bit canvas; the built-in bitmap fonts go
// through the same calls.
//
//   epd213::Result<epd213::TextFont> sans = epd213::TextFont::find("DejaVu Sans:bold", 32);
//   if (!sans.ok()) return fail(sans.error());
//   epd213::Canvas canvas;
//   epd213::draw_text(canvas, 10, 40, "21.5 °C Grüße", *sans);     // 40: the first baseline
//   epd213::TextLayout wrap;
//   wrap.wrap = true;
//   wrap.align = epd213::Align::center;
//   epd213::draw_text(canvas, {0, 60, 250, 60}, "A longer text, wrapped", *sans, wrap);
//
// Text is UTF-8; an invalid sequence shows as U+FFFD. "\n" starts a new line; a tab is a space.
// Each line is shaped by HarfBuzz (kerning, ligatures, combining marks, Arabic joining, Indic and
// Thai clusters); a line whose first strong character is right-to-left runs right to left, and runs
// of the other direction inside it are put in visual order (no further bidi levels).
//
// Faces are tried in order for each character: the font's own, those added with add_fallback,
// then, unless turned off, the face fontconfig offers for that character. A character no face has
// shows the first face's missing-glyph box and is counted in TextMetrics::missing.
//
// A TextFont is a cheap handle: copies share the loaded faces and their glyph caches (one cache
// per face and size, bounded; see kGlyphCacheBytes). Use a font and its copies from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "epd213/canvas.h"
#include "epd213/error.h"
#include "epd213/fonts.h"
#include "epd213/geometry.h"

namespace epd213 {

inline constexpr int kMinTextSize = 6;    // pixels per em
inline constexpr int kMaxTextSize = 300;  // pixels per em
// Bytes of glyph images one face keeps at one size; past that its cache starts again empty.
inline constexpr std::size_t kGlyphCacheBytes = 512 * 1024;

// How outline glyphs become black and white pixels.
enum class Rendering : std::uint8_t {
  mono,       // hinted monochrome (FreeType's mono target): the crispest on this glass
  threshold,  // anti-aliased coverage, ink where it reaches TextFont::threshold()
  dither,     // anti-aliased coverage, ordered (4 x 4 Bayer) dither: grey edges, "light" text
};

class TextFont {
 public:
  // A built-in bitmap font at its own size (so that every text call takes font8 .. font40).
  TextFont(const Font &builtin);  // NOLINT(google-explicit-constructor): font16 stands for it

  // The face at `face_index` (of a collection: .ttc, .otc) in a font file FreeType opens
  // (TrueType, OpenType, Type 1, WOFF ...), `size` pixels per em, 6..300. Errors:
  // file_not_found, file_unreadable (a directory, no permission), not_font (empty, not a
  // font, no face `face_index`: a negative one too), bad_font (truncated or damaged),
  // invalid_argument (the size).
  static Result<TextFont> load(const std::string &path, int size, int face_index = 0);
  // The face fontconfig matches for a pattern "FAMILY[:STYLE]", e.g. "DejaVu Sans:bold",
  // "Noto Sans CJK JP". A family fontconfig does not have is file_not_found (fontconfig's
  // nearest face is not taken in its place); a pattern without a family ("", ":bold") is
  // invalid_argument.
  static Result<TextFont> find(const std::string &pattern, int size);

  // Adds the faces of `other` after this font's own, at this font's size. A bitmap font has no
  // faces to add and to be added to: invalid_argument.
  Error add_fallback(const TextFont &other);
  // Whether fontconfig is asked for characters none of the faces has (default: yes).
  void set_system_fallback(bool on);
  // threshold: the coverage 1..255 that is ink (Rendering::threshold). A value outside these,
  // or a rendering not named above, is invalid_argument and leaves the font as it was.
  Error set_rendering(Rendering rendering, int threshold = 128);

  bool builtin() const;
  int size() const;  // pixels per em; a bitmap font: its cell height
  // The first face's hinted line metrics in pixels: ascent above and descent below the
  // baseline (both >= 0), and the distance from one baseline to the next.
  int ascent() const;
  int descent() const;
  int line_height() const;
  // The first face's family and style as the font file names them ("DejaVu Sans", "Bold"), the
  // file; for a bitmap font "built-in", "" and "".
  std::string family() const;
  std::string style() const;
  std::string file() const;
  Rendering rendering() const;
  int threshold() const;

  // The faces, their sizes and caches: the text engine's own (copies of a TextFont share it).
  struct State;

 private:
  explicit TextFont(std::shared_ptr<State> state);
  friend State &state_of(const TextFont &font);
  std::shared_ptr<State> state_;
};

enum class Align : std::uint8_t { left, center, right };
enum class Anchor : std::uint8_t {
  baseline,  // (x, y) is the pen's start on the first line's baseline
  top_left,  // (x, y) is the top left of the first line's box (ascent above the baseline)
};

struct TextLayout {
  Anchor anchor = Anchor::baseline;  // draw_text at a point
  Align align = Align::left;         // lines within the widest line (a point) or the box
  bool wrap = false;                 // break lines at word boundaries to the box's width
                                     // (spaces, but not U+00A0, and between ideographs; a
                                     // word wider than the box is broken between characters)
  int line_spacing = 0;              // extra pixels from one baseline to the next (may be < 0)
  int max_lines = 0;                 // 0: no limit; otherwise the last line kept ends in "…"
                                     // ("..." in a bitmap font, which has no "…")
  Color ink = Color::black;
};

// What a text covers. Coordinates are the canvas's (for measure_text: relative to the first
// baseline's start, x = 0, y = 0).
struct TextMetrics {
  Rect advance;    // pen advances by line boxes: from the first line's top (ascent above
                   // its baseline) to the last line's bottom, across the widest line
  Rect ink;        // the box of exactly the pixels drawn (not a glyph's cell or image, nor
                   // its faint edges below the threshold); empty when none is drawn
  int ascent = 0;  // the font's, see TextFont
  int descent = 0;
  int baseline = 0;  // y of the first baseline
  int lines = 0;     // lines laid out (after wrapping and max_lines)
  int missing = 0;   // characters no face has, drawn as the missing-glyph box
  bool fits = true;  // false: lines were cut by max_lines or the box, or ink lies outside the
                     // box (draw_text in a box) or off the canvas (draw_text)
};

// The size and place of text without drawing it: one line per "\n", no wrapping; always from
// the first baseline's start (layout.anchor does not move it).
TextMetrics measure_text(std::string_view text, const TextFont &font,
                         const TextLayout &layout = {});
// As draw_text into `box` would lay it out, without drawing.
TextMetrics measure_text(Rect box, std::string_view text, const TextFont &font,
                         const TextLayout &layout = {});
// Draws text at a point (layout.anchor says which), ink pixels only; what falls off the
// canvas is dropped. The canvas's rotation is followed: text runs along its +x.
TextMetrics draw_text(Canvas &canvas, int x, int y, std::string_view text, const TextFont &font,
                      const TextLayout &layout = {});
// Draws text into a box: the first line's top at the box's top, lines aligned in the box,
// wrapped when layout.wrap is set, lines and pixels outside the box dropped (fits is false).
TextMetrics draw_text(Canvas &canvas, Rect box, std::string_view text, const TextFont &font,
                      const TextLayout &layout = {});

}  // namespace epd213
