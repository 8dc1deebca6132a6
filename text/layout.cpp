// Text layout: UTF-8 to characters, characters to runs of one face and direction, runs shaped by
// HarfBuzz, lines broken at word boundaries, then glyph images placed on the canvas.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "bayer.h"
#include "text_internal.h"
#include "utf8.h"

namespace epd213 {
namespace {

using detail::FontState;
using detail::GlyphImage;
using detail::SizedFace;

constexpr char32_t kEllipsis = 0x2026;

// Decodes UTF-8 (detail::next_utf8); a tab becomes a space.
std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t at = 0; at < s.size();) {
    const char32_t c = detail::next_utf8(s, at);
    out.push_back(c == '\t' ? ' ' : c);
  }
  return out;
}

hb_unicode_funcs_t *unicode() { return hb_unicode_funcs_get_default(); }

bool is_mark(char32_t c) {
  const hb_unicode_general_category_t g = hb_unicode_general_category(unicode(), c);
  return g == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
         g == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
         g == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK || c == 0x200C || c == 0x200D ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}
bool is_space(char32_t c) { return c == ' ' || c == 0x3000 || c == 0xA0; }
// A space a line may break at: not the no-break space.
bool breaks_at(char32_t c) { return is_space(c) && c != 0xA0; }
bool is_digit(char32_t c) {
  return hb_unicode_general_category(unicode(), c) == HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER;
}
// Ideographs and kana: a line may break between any two of them.
bool breaks_anywhere(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}
bool weak_script(hb_script_t s) {
  return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}
bool rtl_script(hb_script_t s) { return hb_script_get_horizontal_direction(s) == HB_DIRECTION_RTL; }

// One glyph of a shaped line: which face (nullptr: the bitmap font), which glyph (for the bitmap
// font its Latin-1 code, or kNoCode for the missing box), and where (26.6 pixels from the line's
// start on its baseline).
constexpr std::uint32_t kNoCode = 0xFFFFFFFFu;
// Glyphs are stored in visual order, left to right, whatever the direction of their text.
struct Placed {
  SizedFace *face;
  std::uint32_t glyph;
  std::int64_t x;
  std::int64_t y;
};

struct Line {
  std::vector<Placed> glyphs;
  // The sum of the advances. The ink can be narrower or stick out on either side; ink_of measures
  // that.
  std::int64_t width = 0;  // 26.6
  int missing = 0;
};

// A run of characters [begin, end) drawn by one face in one direction, and its bidi level.
struct Run {
  std::size_t begin;
  std::size_t end;
  // Position in the font's faces and sized lists.
  int face;
  hb_script_t script;
  // Even levels are shaped left to right, odd ones right to left.
  int level;
  bool digits;  // holds a number
};

// Shapes characters; one reusable HarfBuzz buffer.
class Shaper {
 public:
  // Keeps a reference to the font, and shaping can add system faces to it through face_for.
  // Copying is off because the buffer would be destroyed twice.
  explicit Shaper(FontState &font) : font_(font), buffer_(hb_buffer_create()) {}
  Shaper(const Shaper &) = delete;
  Shaper &operator=(const Shaper &) = delete;
  ~Shaper() { hb_buffer_destroy(buffer_); }

  bool coverage() const { return font_.rendering != Rendering::mono; }

  // Lays out text[begin, end) of a paragraph (the rest is context for joining) on one line.
  Line shape(const std::vector<char32_t> &text, std::size_t begin, std::size_t end,
             std::vector<std::int64_t> *advances = nullptr) {
    Line line;
    // Indexed by position in the whole text, not from begin, as break_lines expects.
    if (advances) advances->assign(text.size(), 0);
    if (font_.builtin) {
      // The bitmap font gives every character one cell, in logical order, with no joining or
      // reordering; a combining mark takes a cell of its own.
      for (std::size_t i = begin; i < end; ++i) {
        const char32_t c = text[i];
        const bool has = c < 256 && glyph(*font_.builtin, static_cast<unsigned>(c)) != nullptr;
        if (!has && !is_space(c)) ++line.missing;
        // A space the bitmap font lacks, such as a tab, becomes a plain space; anything else it
        // lacks gets the box.
        const std::uint32_t code = has           ? static_cast<std::uint32_t>(c)
                                   : is_space(c) ? ' '
                                                 : kNoCode;
        line.glyphs.push_back({nullptr, code, line.width, 0});
        // In 26.6 units as well, so the rest of the layout need not know the kind of font: a cell
        // 8 pixels wide is 512.
        const std::int64_t advance = std::int64_t{font_.builtin->width} * 64;
        if (advances) (*advances)[i] = advance;
        line.width += advance;
      }
      return line;
    }
    // The order matters: itemize works on logical order, reorder turns the runs into visual order,
    // and shape_run then appends each at the pen, which moves from left to right.
    std::vector<Run> runs = itemize(text, begin, end);
    reorder(runs);
    for (const Run &run : runs) shape_run(text, run, line, advances);
    return line;
  }

 private:
  // Runs in logical order. Marks stay with their base; spaces and punctuation with the run
  // before them when its face has them; a number beside right-to-left text is a run of its own.
  std::vector<Run> itemize(const std::vector<char32_t> &text, std::size_t begin, std::size_t end) {
    std::vector<Run> runs;
    for (std::size_t i = begin; i < end; ++i) {
      const char32_t c = text[i];
      // A character no face has (-1) goes to the first face, whose glyph 0 becomes the missing
      // box; shape_run counts it.
      const int f = std::max(font_.face_for(c), 0);
      const hb_script_t s = hb_unicode_script(unicode(), c);
      const bool digit = is_digit(c);
      if (runs.empty()) {
        runs.push_back({i, i + 1, f, s, 0, digit});
        continue;
      }
      Run &cur = runs.back();
      const bool cur_rtl = rtl_script(cur.script);
      // A mark joins the run even if face_for chose another face for it, because HarfBuzz can
      // place it only when it shapes it together with its base.
      if (is_mark(c)) {
        cur.end = i + 1;
        continue;
      }
      if (weak_script(s) && !(digit && cur_rtl)) {
        // The run's own face is preferred even where face_for chose another, so that a fallback
        // run is not broken at each space or comma.
        if (f == cur.face || font_.sized[static_cast<std::size_t>(cur.face)]->face.has(c)) {
          cur.end = i + 1;
          cur.digits = cur.digits || digit;
        } else {
          // The new run differs in face only; it inherits the script, and with it the direction,
          // of the text it follows.
          runs.push_back({i, i + 1, f, cur.script, 0, digit});
        }
        continue;
      }
      if (digit) {  // after right-to-left text
        // The run is Common, so the digits that follow join it through the weak branch above: in
        // "123" after Hebrew, 1 opens the run and 2 and 3 extend it.
        runs.push_back({i, i + 1, f, HB_SCRIPT_COMMON, 0, true});
        continue;
      }
      if (f == cur.face && cur.script == s) {
        cur.end = i + 1;
        continue;
      }
      // A run that so far holds only weak characters takes the first real script it meets: in
      // "(abc" the bracket's run becomes Latin. A number before right-to-left text is excepted, or
      // its digits would be shaped from right to left.
      if (f == cur.face && weak_script(cur.script) && !(cur.digits && rtl_script(s))) {
        cur.script = s;
        cur.end = i + 1;
        continue;
      }
      runs.push_back({i, i + 1, f, s, 0, false});
    }
    return runs;
  }

  // Bidi levels as far as one embedding goes: the paragraph's direction is its first strong
  // run's; right-to-left runs get 1, numbers beside them 2, left-to-right text in a
  // right-to-left paragraph 2; then runs are reversed level by level (the usual rule L2).
  static void reorder(std::vector<Run> &runs) {
    // Text without any strong run counts as left-to-right.
    bool rtl_paragraph = false;
    for (const Run &run : runs)
      if (!weak_script(run.script)) {
        rtl_paragraph = rtl_script(run.script);
        break;
      }
    // Starting from the paragraph's direction gives a number at the head of a right-to-left
    // paragraph level 2.
    bool after_rtl = rtl_paragraph;
    int top = 0;
    for (Run &run : runs) {
      if (weak_script(run.script)) {
        run.level = run.digits ? (after_rtl ? 2 : 0) : (rtl_paragraph ? 1 : 0);
      } else if (rtl_script(run.script)) {
        run.level = 1;
        after_rtl = true;
      } else {
        run.level = rtl_paragraph ? 2 : 0;
        after_rtl = false;
      }
      top = std::max(top, run.level);
    }
    // Runs a b c d with levels 1 2 2 1 become a c b d at level 2 and d b c a at level 1. The outer
    // runs thus read from the right, while b and c keep their left-to-right order.
    for (int level = top; level >= 1; --level) {
      for (std::size_t i = 0; i < runs.size();) {
        if (runs[i].level < level) {
          ++i;
          continue;
        }
        std::size_t j = i;
        while (j < runs.size() && runs[j].level >= level) ++j;
        std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i),
                     runs.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
      }
    }
  }

  void shape_run(const std::vector<char32_t> &text, const Run &run, Line &line,
                 std::vector<std::int64_t> *advances) {
    SizedFace *face = font_.sized[static_cast<std::size_t>(run.face)];
    // The HarfBuzz font reads its advances from the FreeType face, which another size may have
    // used since.
    face->activate();
    hb_buffer_clear_contents(buffer_);
    // The whole text goes in with the run marked as the item, so HarfBuzz sees the neighbours that
    // decide letter joining. Cluster values are therefore positions in text, which the loop below
    // uses as indices.
    hb_buffer_add_codepoints(buffer_, reinterpret_cast<const hb_codepoint_t *>(text.data()),
                             static_cast<int>(text.size()), static_cast<unsigned>(run.begin),
                             static_cast<int>(run.end - run.begin));
    hb_buffer_set_script(buffer_, run.script);
    hb_buffer_set_direction(buffer_, (run.level & 1) != 0 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    // Fills in what is still unset, here the language; the script and direction set above are
    // kept, so this call comes after them.
    hb_buffer_guess_segment_properties(buffer_);
    hb_shape(face->hb(coverage()), buffer_, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer_, &count);
    const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buffer_, &count);
    for (unsigned g = 0; g < count; ++g) {
      const std::size_t cluster = info[g].cluster;
      // Glyph 0 is the font's missing box. Several of them from one cluster count once.
      if (info[g].codepoint == 0 && cluster < text.size() && !is_space(text[cluster]) &&
          (g == 0 || info[g - 1].cluster != info[g].cluster))
        ++line.missing;
      // HarfBuzz returns right-to-left runs in visual order too, so the pen moves rightwards in
      // both cases. Its y axis points up and the canvas's down, hence the minus.
      line.glyphs.push_back(
          {face, info[g].codepoint, line.width + pos[g].x_offset, -std::int64_t{pos[g].y_offset}});
      line.width += pos[g].x_advance;
      // A cluster's whole advance falls on its first character and the others keep 0: a ligature
      // of two letters 640 wide gives 640 and 0.
      if (advances && cluster < advances->size()) (*advances)[cluster] += pos[g].x_advance;
    }
  }

  FontState &font_;
  hb_buffer_t *buffer_;
};

// Rounds 26.6 to the nearest pixel: 95 gives 1 and 96 gives 2. Positions are kept in 26.6 until
// here so that rounding errors do not add up along a line.
int px(std::int64_t v) { return static_cast<int>((v + 32) >> 6); }

// An empty rectangle adds nothing. Without these tests the default one that metrics_of starts with
// would pull the origin into the result.
Rect unite(const Rect &a, const Rect &b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int x0 = std::min(a.x, b.x);
  const int y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.right(), b.right()) - x0, std::max(a.bottom(), b.bottom()) - y0};
}

// Calls dot(x, y) for every pixel of a line's ink when its pen starts at (x, baseline), in the
// font's rendering.
template <typename Dot>
void each_dot(FontState &font, const Line &line, int x, int baseline, const Dot &dot) {
  const bool coverage = font.rendering != Rendering::mono;
  for (const Placed &p : line.glyphs) {
    if (!p.face) {
      const Font &f = *font.builtin;
      const long long gx = x + px(p.x);
      const long long gy = baseline - font.builtin_ascent;
      if (p.glyph == kNoCode) {  // the missing-glyph box: the cell's outline, one pixel in
        for (int k = 1; k < f.width - 1; ++k) {
          dot(gx + k, gy + 1);
          dot(gx + k, gy + f.height - 2);
        }
        for (int k = 1; k < f.height - 1; ++k) {
          dot(gx + 1, gy + k);
          dot(gx + f.width - 2, gy + k);
        }
        continue;
      }
      const std::uint8_t *bits = glyph(f, p.glyph);
      const unsigned row = glyph_row_bytes(f.width);
      for (int r = 0; r < f.height; ++r)
        for (int k = 0; k < f.width; ++k)
          if ((bits[r * row + k / 8] & (0x80u >> (k % 8))) != 0) dot(gx + k, gy + r);
      continue;
    }
    const GlyphImage *image = p.face->glyph(p.glyph, coverage);
    if (!image) continue;
    const long long gx = x + px(p.x) + image->left;
    const long long gy = baseline + px(p.y) - image->top;
    const std::uint8_t *pixels = image->pixels.data();
    if (!image->coverage) {
      const std::size_t row = static_cast<std::size_t>(image->width + 7) / 8;
      for (int r = 0; r < image->height; ++r)
        for (int k = 0; k < image->width; ++k)
          if ((pixels[r * row + static_cast<std::size_t>(k / 8)] & (0x80u >> (k % 8))) != 0)
            dot(gx + k, gy + r);
      continue;
    }
    for (int r = 0; r < image->height; ++r)
      for (int k = 0; k < image->width; ++k) {
        const int level = pixels[static_cast<std::size_t>(r * image->width + k)];
        const long long cx = gx + k;
        const long long cy = gy + r;
        const bool set =
            font.rendering == Rendering::threshold
                ? level >= font.threshold
                : level > (detail::bayer4(cx, cy) * 2 + 1) * 8;  // level / 256 > (b + .5) / 16
        if (set) dot(cx, cy);
      }
  }
}

// The box of a line's ink when its pen starts at (x, baseline): exactly the pixels drawn, as
// measuring and drawing both walk them here. With a canvas, they are also put on it, only
// inside `clip`.
Rect ink_of(FontState &font, const Line &line, int x, int baseline, Canvas *canvas = nullptr,
            const Rect &clip = {}, Color ink = Color::black) {
  long long x0 = LLONG_MAX;
  long long y0 = LLONG_MAX;
  long long x1 = LLONG_MIN;
  long long y1 = LLONG_MIN;
  each_dot(font, line, x, baseline, [&](long long px_x, long long px_y) {
    x0 = std::min(x0, px_x);
    y0 = std::min(y0, px_y);
    x1 = std::max(x1, px_x + 1);
    y1 = std::max(y1, px_y + 1);
    if (canvas && px_x >= clip.x && px_x < clip.right() && px_y >= clip.y && px_y < clip.bottom())
      canvas->set_pixel(static_cast<int>(px_x), static_cast<int>(px_y), ink);
  });
  if (x0 == LLONG_MAX) return {};
  const auto clamp = [](long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN / 2, INT_MAX / 2));
  };
  return {clamp(x0), clamp(y0), clamp(x1 - x0), clamp(y1 - y0)};
}

// Where one laid-out line goes: its characters and its shaped glyphs.
struct PlacedLine {
  Line line;
  int x = 0;  // pen start
  int baseline = 0;
};

// The result of lay_out. widest is in pixels, missing covers the lines kept, and cut says that
// some lines were left out.
struct Laid {
  std::vector<PlacedLine> lines;
  int widest = 0;
  int missing = 0;
  bool cut = false;
};

// Breaks a paragraph into lines no wider than `width` (26.6; 0: no limit): at spaces, between
// ideographs, or, for a word longer than a line, between clusters. Gives [begin, end) ranges.
std::vector<std::pair<std::size_t, std::size_t>> break_lines(
    const std::vector<char32_t> &text, const std::vector<std::int64_t> &advances,
    std::int64_t width) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  const std::size_t n = text.size();
  std::size_t start = 0;
  while (start < n) {
    std::int64_t used = 0;
    std::size_t last_break = start;  // a break opportunity after start: the next line's start
    std::size_t last_end = start;    // and where the line then ends (spaces dropped)
    std::size_t i = start;
    bool broke = false;
    while (i < n) {
      // The cluster starting at i: its marks follow it.
      std::size_t j = i + 1;
      while (j < n && is_mark(text[j])) ++j;
      std::int64_t w = 0;
      for (std::size_t k = i; k < j; ++k) w += advances[k];
      if (breaks_at(text[i])) {
        if (i == start || !breaks_at(text[i - 1])) last_end = i;  // a run of spaces ends it
        used += w;
        last_break = j;
        i = j;
        continue;
      }
      if (i > start && (breaks_anywhere(text[i]) || breaks_anywhere(text[i - 1])) &&
          !breaks_at(text[i - 1])) {
        last_break = i;
        last_end = i;
      }
      if (width > 0 && used + w > width && i > start) {
        if (last_break > start && last_break <= i) {
          out.emplace_back(start, last_end);
          start = last_break;
        } else {
          out.emplace_back(start, i);
          start = i;
        }
        broke = true;
        break;
      }
      used += w;
      i = j;
    }
    if (!broke) {
      out.emplace_back(start, n);
      break;
    }
    while (start < n && breaks_at(text[start])) ++start;  // spaces at a wrap vanish
  }
  if (out.empty()) out.emplace_back(0, 0);
  return out;
}

// x and y count only for a point. A measurement leaves them 0, so its rectangles are relative to
// the origin.
struct Request {
  std::optional<Rect> box;  // the box, or none for a point
  int x = 0;
  int y = 0;
};

Laid lay_out(FontState &font, std::string_view utf8, const TextLayout &layout, const Request &req) {
  Laid laid;
  Shaper shaper(font);
  const std::vector<char32_t> all = decode(utf8);
  const int ascent = font.builtin ? font.builtin_ascent : font.sized.front()->ascent;
  const int descent =
      font.builtin ? font.builtin->height - font.builtin_ascent : font.sized.front()->descent;
  const int line_height = font.builtin ? font.builtin->height : font.sized.front()->line_height;
  const int step = line_height + layout.line_spacing;
  const bool wrap = layout.wrap && req.box.has_value();
  const std::int64_t limit = wrap ? std::int64_t{std::max(req.box->width, 1)} * 64 : 0;
  int first_baseline = req.y;
  if (req.box) {
    first_baseline = req.box->y + ascent;
  } else if (layout.anchor == Anchor::top_left) {
    first_baseline = req.y + ascent;
  }

  // Paragraphs, each broken into lines; line texts kept for the ellipsis.
  std::vector<std::vector<char32_t>> texts;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  std::vector<std::size_t> owner;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= all.size(); ++i) {
    if (i < all.size() && all[i] != '\n') continue;
    texts.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(begin),
                       all.begin() + static_cast<std::ptrdiff_t>(i));
    const std::vector<char32_t> &para = texts.back();
    if (wrap && !para.empty()) {
      std::vector<std::int64_t> advances;
      (void)shaper.shape(para, 0, para.size(), &advances);
      for (const auto &r : break_lines(para, advances, limit)) {
        ranges.push_back(r);
        owner.push_back(texts.size() - 1);
      }
    } else {
      ranges.emplace_back(0, para.size());
      owner.push_back(texts.size() - 1);
    }
    begin = i + 1;
  }

  std::size_t keep = ranges.size();
  if (layout.max_lines > 0) keep = std::min<std::size_t>(keep, layout.max_lines);
  if (req.box) {
    // Whole lines only, but always the first.
    const long long room = req.box->bottom() - (first_baseline + descent);
    const long long more = room < 0 || step <= 0 ? 0 : room / step;
    keep = std::min<std::size_t>(keep,
                                 static_cast<std::size_t>(std::min<long long>(more, 1 << 20)) + 1);
  }
  laid.cut = keep < ranges.size();

  for (std::size_t k = 0; k < keep; ++k) {
    const std::vector<char32_t> &para = texts[owner[k]];
    PlacedLine placed;
    if (laid.cut && k + 1 == keep) {
      // The last line kept: as much of it as fits with the ellipsis after it.
      std::vector<char32_t> cut(para.begin() + static_cast<std::ptrdiff_t>(ranges[k].first),
                                para.begin() + static_cast<std::ptrdiff_t>(ranges[k].second));
      const std::int64_t room = req.box ? std::int64_t{req.box->width} * 64 : 0;
      while (true) {
        while (!cut.empty() && is_space(cut.back())) cut.pop_back();
        std::vector<char32_t> with = cut;
        if (font.builtin) {
          with.insert(with.end(), 3, U'.');
        } else {
          with.push_back(kEllipsis);
        }
        placed.line = shaper.shape(with, 0, with.size());
        if (room == 0 || placed.line.width <= room || cut.empty()) break;
        while (!cut.empty() && is_mark(cut.back())) cut.pop_back();  // a whole cluster goes
        if (!cut.empty()) cut.pop_back();
      }
    } else {
      placed.line = shaper.shape(para, ranges[k].first, ranges[k].second);
    }
    laid.missing += placed.line.missing;
    laid.widest = std::max(laid.widest, px(placed.line.width));
    placed.baseline = first_baseline + static_cast<int>(k) * step;
    laid.lines.push_back(std::move(placed));
  }
  // Horizontal places: within the box, or within the widest line from the point.
  const int left = req.box ? req.box->x : req.x;
  const int room = req.box ? req.box->width : laid.widest;
  for (PlacedLine &p : laid.lines) {
    const int w = px(p.line.width);
    p.x = layout.align == Align::left     ? left
          : layout.align == Align::center ? left + (room - w) / 2
                                          : left + room - w;
  }
  return laid;
}

// `drawn`: the ink already found while drawing the lines, or nullptr.
TextMetrics metrics_of(FontState &font, const Laid &laid, const TextLayout &layout,
                       const Request &req, const Rect *drawn = nullptr) {
  TextMetrics m;
  m.ascent = font.builtin ? font.builtin_ascent : font.sized.front()->ascent;
  m.descent =
      font.builtin ? font.builtin->height - font.builtin_ascent : font.sized.front()->descent;
  m.lines = static_cast<int>(laid.lines.size());
  m.missing = laid.missing;
  m.baseline = laid.lines.empty() ? 0 : laid.lines.front().baseline;
  if (drawn) m.ink = *drawn;
  int x0 = INT_MAX;
  for (const PlacedLine &p : laid.lines) {
    if (!drawn) m.ink = unite(m.ink, ink_of(font, p.line, p.x, p.baseline));
    x0 = std::min(x0, p.x);
  }
  if (!laid.lines.empty()) {
    const int top = m.baseline - m.ascent;
    const int bottom = laid.lines.back().baseline + m.descent;
    m.advance = {x0, top, laid.widest, bottom - top};
  }
  m.fits = !laid.cut;
  if (req.box) {
    if (!m.ink.empty() && intersect(m.ink, *req.box) != m.ink) m.fits = false;
    if (laid.widest > req.box->width) m.fits = false;
  }
  (void)layout;
  return m;
}

}  // namespace

TextMetrics measure_text(std::string_view text, const TextFont &font, const TextLayout &layout) {
  Request req;
  TextLayout at_baseline = layout;  // measured from the first baseline's start, whatever anchor
  at_baseline.anchor = Anchor::baseline;
  const Laid laid = lay_out(state_of(font), text, at_baseline, req);
  return metrics_of(state_of(font), laid, layout, req);
}

TextMetrics measure_text(Rect box, std::string_view text, const TextFont &font,
                         const TextLayout &layout) {
  Request req;
  req.box = box;
  const Laid laid = lay_out(state_of(font), text, layout, req);
  return metrics_of(state_of(font), laid, layout, req);
}

TextMetrics draw_text(Canvas &canvas, int x, int y, std::string_view text, const TextFont &font,
                      const TextLayout &layout) {
  Request req;
  req.x = x;
  req.y = y;
  FontState &state = state_of(font);
  const Laid laid = lay_out(state, text, layout, req);
  const Rect clip = {0, 0, canvas.width(), canvas.height()};
  Rect ink;
  for (const PlacedLine &p : laid.lines)
    ink = unite(ink, ink_of(state, p.line, p.x, p.baseline, &canvas, clip, layout.ink));
  TextMetrics m = metrics_of(state, laid, layout, req, &ink);
  if (!m.ink.empty() && intersect(m.ink, clip) != m.ink) m.fits = false;
  return m;
}

TextMetrics draw_text(Canvas &canvas, Rect box, std::string_view text, const TextFont &font,
                      const TextLayout &layout) {
  Request req;
  req.box = box;
  FontState &state = state_of(font);
  const Laid laid = lay_out(state, text, layout, req);
  const Rect clip = intersect(box, {0, 0, canvas.width(), canvas.height()});
  Rect ink;
  for (const PlacedLine &p : laid.lines)
    ink = unite(ink, ink_of(state, p.line, p.x, p.baseline, clip.empty() ? nullptr : &canvas, clip,
                            layout.ink));
  TextMetrics m = metrics_of(state, laid, layout, req, &ink);
  if (!m.ink.empty() && intersect(m.ink, {0, 0, canvas.width(), canvas.height()}) != m.ink)
    m.fits = false;
  return m;
}

}  // namespace epd213
