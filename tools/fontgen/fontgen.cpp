// fontgen: renders the bitmap fonts of gui/fonts/ from DejaVu Sans Mono through FreeType.
//
//   fontgen FONT_DIR OUT_DIR [SHEET.png]
//
// FONT_DIR holds DejaVuSansMono.ttf and DejaVuSansMono-Bold.ttf. OUT_DIR receives font8.cpp ..
// font24.cpp and font40.cpp, and font8_latin1.cpp .. font40_latin1.cpp; SHEET.png (optional) is
// a sample sheet of every font for a person to look at. Each table holds the glyphs of codes
// 32..126 in order; a font marked so also has the degree sign (U+00B0) after them. The Latin-1
// tables hold codes 0xA0..0xFF (the C++ API's fonts use them; the demo's C fonts do not).
//
// Each glyph's outline is scaled to the cell: horizontally the advance width becomes the cell
// width, vertically a piecewise-linear map puts the descender, baseline, x-height and cap (or
// digit) height on the rows each font asks for; in the Latin-1 tables the accents above the
// capitals are squeezed into the rows above cap height. The outline is then rendered with
// FreeType's anti-aliasing rasteriser and thresholded; a small per-glyph horizontal shift is chosen
// to make the strokes land on whole pixels. A few glyphs that come out badly at these sizes are
// drawn by hand in the tables below.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "epdsim/png.h"
#include "hand_drawn.h"

namespace {

constexpr int kFirst = 32;
constexpr int kLast = 126;
constexpr unsigned kDegree = 0xB0;  // U+00B0, also its Latin-1 code
constexpr unsigned kLatin1First = 0xA0;
constexpr unsigned kLatin1Last = 0xFF;

struct FontSpec {
  const char *name;    // the font as the hand-drawn glyphs name it, e.g. "Font8"
  const char *symbol;  // record name in namespace epd213, e.g. "font8" (table: "font8_table")
  const char *file;    // output file, e.g. "font8.cpp"
  const char *source;  // outline font file in FONT_DIR
  int width, height;
  int cap_top;       // top row of the capitals
  int baseline;      // last row of the capitals and digits
  int digit_top;     // top row of the digits
  int x_top;         // top row of lower case without ascenders
  int desc_bottom;   // lowest row of the descenders
  double embolden;   // extra stroke width in pixels
  double threshold;  // coverage from which a pixel is ink (0..1)
  bool degree;       // the table also holds the degree sign
};

const FontSpec kFonts[] = {
    {"Font8", "font8", "font8.cpp", "DejaVuSansMono-Bold.ttf", 5, 8, 0, 5, 0, 2, 7, 0.0, 0.5,
     false},
    {"Font12", "font12", "font12.cpp", "DejaVuSansMono.ttf", 7, 12, 1, 8, 1, 3, 10, 0.1, 0.45,
     false},
    {"Font16", "font16", "font16.cpp", "DejaVuSansMono.ttf", 11, 16, 2, 10, 1, 4, 13, 0.2, 0.5,
     false},
    {"Font20", "font20", "font20.cpp", "DejaVuSansMono.ttf", 14, 20, 2, 13, 1, 5, 17, 0.2, 0.5,
     false},
    {"Font24", "font24", "font24.cpp", "DejaVuSansMono.ttf", 17, 24, 3, 16, 2, 6, 21, 0.2, 0.5,
     false},
    {"Font40", "font40", "font40.cpp", "DejaVuSansMono.ttf", 22, 40, 6, 31, 6, 13, 38, 0.3, 0.5,
     true},
};

[[noreturn]] void fail(const std::string &message) {
  std::fprintf(stderr, "fontgen: %s\n", message.c_str());
  std::exit(1);
}

using Glyph = std::vector<std::string>;  // rows of '#' (ink) and '.' (paper)

// Font24's "W" is fixed as it stands (with its serifs), row for row.
const Glyph kFont24W = {
    ".................", ".................", ".................", "#######...#######",
    "#######...#######", "..##.........##..", "..##.........##..", "..##....#....##..",
    "...##..###..##...", "...##..###..##...", "...##.##.##.##...", "...##.##.##.##...",
    "...####..#####...", "....###...###....", "....###...###....", "....##.....##....",
    "....##.....##....", ".................", ".................", ".................",
    ".................", ".................", ".................", "................."};

// The hand-drawn glyph of c for font f, if there is one.
bool hand_drawn(const FontSpec &f, char c, Glyph *out) {
  if (std::string(f.name) == "Font24" && c == 'W') {
    *out = kFont24W;
    return true;
  }
  const HandGlyph *begin = nullptr;
  const HandGlyph *end = nullptr;
  if (std::string(f.name) == "Font8") {
    begin = std::begin(kFont8Hand);
    end = std::end(kFont8Hand);
  } else if (std::string(f.name) == "Font12") {
    begin = std::begin(kFont12Hand);
    end = std::end(kFont12Hand);
  }
  for (const HandGlyph *h = begin; h != end; ++h) {
    if (h->character != c) continue;
    Glyph g(static_cast<std::size_t>(f.height),
            std::string(static_cast<std::size_t>(f.width), '.'));
    std::size_t r = static_cast<std::size_t>(h->first_row);
    std::size_t k = 0;
    for (const char *p = h->rows; *p != '\0'; ++p) {
      if (*p == '/') {
        ++r;
        k = 0;
        continue;
      }
      if (r >= g.size() || k >= g[r].size())
        fail(std::string(f.name) + ": hand glyph too big: " + c);
      g[r][k++] = *p;
    }
    *out = g;
    return true;
  }
  return false;
}

// The underscore sits on the cell's last rows and the bar runs from the first to the last, so
// every font's ink reaches both ends of the cell.
void fit_to_cell(char c, Glyph *g) {
  if (c == '_') {
    // The outline's underscore lies below the descenders, outside the cell: a full-width rule
    // on the last row (two rows from 16 pixels up) instead.
    const std::size_t thick = g->size() >= 16 ? 2 : 1;
    for (std::size_t r = 0; r < g->size(); ++r)
      (*g)[r].assign((*g)[r].size(), r + thick >= g->size() ? '#' : '.');
  } else if (c == '|') {
    std::string bar(g->front().size(), '.');
    for (const std::string &row : *g)
      for (std::size_t k = 0; k < row.size(); ++k)
        if (row[k] == '#') bar[k] = '#';
    for (std::string &row : *g) row = bar;
  }
}

struct Metrics {
  double descender, x_height, cap_height, advance;
  double accent_top = 0;  // the highest point of the Latin-1 letters; 0: not squeezed
};

FT_BBox unscaled_box(FT_Face face, unsigned c) {
  if (FT_Load_Char(face, c, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
    fail("no glyph for code " + std::to_string(c));
  FT_BBox box;
  FT_Outline_Get_CBox(&face->glyph->outline, &box);
  return box;
}

Metrics measure(FT_Face face) {
  Metrics m{};
  m.descender = static_cast<double>(unscaled_box(face, 'p').yMin);
  m.x_height = static_cast<double>(unscaled_box(face, 'x').yMax);
  m.cap_height = static_cast<double>(unscaled_box(face, 'H').yMax);
  m.advance = static_cast<double>(face->glyph->advance.x);  // same for every glyph
  return m;
}

// Font units (y up from the baseline) to pixel rows (y down from the cell top, continuous).
double map_y(double units, const Metrics &m, const FontSpec &f, bool digit) {
  const double xs[5] = {m.descender, 0.0, m.x_height, m.cap_height, m.accent_top};
  const double ys[5] = {f.desc_bottom + 1.0, f.baseline + 1.0, static_cast<double>(f.x_top),
                        static_cast<double>(digit ? f.digit_top : f.cap_top), 0.0};
  int seg = 0;
  if (m.accent_top > m.cap_height && units >= xs[3] && f.cap_top > 0) {
    seg = 3;
  } else if (units >= xs[2]) {
    seg = 2;
  } else if (units >= xs[1]) {
    seg = 1;
  }
  const double t = (units - xs[seg]) / (xs[seg + 1] - xs[seg]);
  return ys[seg] + t * (ys[seg + 1] - ys[seg]);
}

// Coverage (0..1) of each cell pixel by the glyph of c, shifted right by `shift` pixels.
std::vector<double> coverage(FT_Library lib, FT_Face face, const Metrics &m, const FontSpec &f,
                             unsigned c, double shift) {
  if (FT_Load_Char(face, c, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
    fail("no glyph for code " + std::to_string(c));
  const FT_Outline &src = face->glyph->outline;
  FT_Outline outline;
  if (FT_Outline_New(lib, static_cast<FT_UInt>(src.n_points), src.n_contours, &outline))
    fail("out of memory");
  FT_Outline_Copy(&src, &outline);
  const bool digit = c >= '0' && c <= '9';
  const double sx = f.width / m.advance;
  for (int i = 0; i < outline.n_points; ++i) {
    FT_Vector &p = outline.points[i];
    const double px = static_cast<double>(p.x) * sx + shift;
    const double py = f.height - map_y(static_cast<double>(p.y), m, f, digit);  // y up, in pixels
    p.x = std::lround(px * 64.0);
    p.y = std::lround(py * 64.0);
  }
  if (f.embolden > 0) {
    const auto s = static_cast<FT_Pos>(std::lround(f.embolden * 64.0));
    FT_Outline_EmboldenXY(&outline, s, s);
    FT_Outline_Translate(&outline, -s / 2, -s / 2);
  }
  std::vector<unsigned char> gray(static_cast<std::size_t>(f.width * f.height), 0);
  FT_Bitmap bitmap;
  FT_Bitmap_Init(&bitmap);
  bitmap.rows = static_cast<unsigned>(f.height);
  bitmap.width = static_cast<unsigned>(f.width);
  bitmap.pitch = f.width;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  bitmap.num_grays = 256;
  bitmap.buffer = gray.data();
  if (FT_Outline_Get_Bitmap(lib, &outline, &bitmap)) fail("rendering failed");
  FT_Outline_Done(lib, &outline);
  std::vector<double> cover(gray.size());
  for (std::size_t i = 0; i < gray.size(); ++i) cover[i] = gray[i] / 255.0;
  return cover;
}

// Renders c, choosing among small horizontal shifts the one whose coverage is most decided
// (closest to 0 or 1 overall), so that stems fall on whole pixels.
Glyph render(FT_Library lib, FT_Face face, const Metrics &m, const FontSpec &f, unsigned c) {
  std::vector<double> best;
  double best_score = -1;
  for (int step = -4; step <= 4; ++step) {
    const double shift = step / 10.0;
    std::vector<double> cover = coverage(lib, face, m, f, c, shift);
    double score = 0;
    for (double v : cover) score += std::fabs(v - 0.5);
    score -= 0.01 * std::abs(step);  // prefer the unshifted outline among equals
    if (score > best_score) {
      best_score = score;
      best = cover;
    }
  }
  Glyph g(static_cast<std::size_t>(f.height), std::string(static_cast<std::size_t>(f.width), '.'));
  for (int r = 0; r < f.height; ++r) {
    for (int k = 0; k < f.width; ++k) {
      if (best[static_cast<std::size_t>(r) * static_cast<std::size_t>(f.width) +
               static_cast<std::size_t>(k)] >= f.threshold)
        g[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = '#';
    }
  }
  return g;
}

std::vector<Glyph> make_font(FT_Library lib, const std::string &font_dir, const FontSpec &f) {
  FT_Face face;
  const std::string path = font_dir + "/" + f.source;
  if (FT_New_Face(lib, path.c_str(), 0, &face)) fail("cannot open " + path);
  const Metrics m = measure(face);
  std::vector<Glyph> glyphs;
  for (int c = kFirst; c <= kLast; ++c) {
    Glyph g;
    if (c == ' ') {
      g.assign(static_cast<std::size_t>(f.height),
               std::string(static_cast<std::size_t>(f.width), '.'));
    } else if (!hand_drawn(f, static_cast<char>(c), &g)) {
      g = render(lib, face, m, f, static_cast<unsigned>(c));
      fit_to_cell(static_cast<char>(c), &g);
    }
    glyphs.push_back(g);
  }
  if (f.degree) glyphs.push_back(render(lib, face, m, f, kDegree));
  // Latin-1: the same rendering, accents squeezed into the cell; the degree sign as above.
  Metrics latin = m;
  for (unsigned c = 0xC0; c <= kLatin1Last; ++c)
    latin.accent_top = std::max(latin.accent_top, static_cast<double>(unscaled_box(face, c).yMax));
  for (unsigned c = kLatin1First; c <= kLatin1Last; ++c) {
    if (c == kLatin1First) {  // no-break space
      glyphs.emplace_back(static_cast<std::size_t>(f.height),
                          std::string(static_cast<std::size_t>(f.width), '.'));
    } else if (c == kDegree && f.degree) {
      glyphs.push_back(glyphs[kLast - kFirst + 1]);
    } else {
      glyphs.push_back(render(lib, face, latin, f, c));
    }
  }
  FT_Done_Face(face);
  for (const Glyph &g : glyphs) {
    if (g.size() != static_cast<std::size_t>(f.height)) fail(std::string(f.name) + ": bad glyph");
    for (const std::string &row : g)
      if (row.size() != static_cast<std::size_t>(f.width)) fail(std::string(f.name) + ": bad row");
  }
  return glyphs;
}

std::string char_name(unsigned c) {
  if (c == kDegree) return "degree sign";
  if (c >= kLatin1First) {  // as UTF-8
    if (c == kLatin1First) return "no-break space";
    if (c == 0xAD) return "soft hyphen";
    const char utf8[] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)),
                         '\0'};
    return std::string("'") + utf8 + "'";
  }
  if (c == '\\') return "backslash";
  if (c == '\'') return "quote";
  return std::string("'") + static_cast<char>(c) + "'";
}

// The rows of one glyph as C bytes with the picture in comments.
void write_glyph(std::ostream &out, const FontSpec &f, unsigned c, const Glyph &g) {
  const int row_bytes = (f.width + 7) / 8;
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", c);
  out << "    // " << hex << " " << char_name(c) << "\n";
  for (const std::string &row : g) {
    out << "   ";
    for (int b = 0; b < row_bytes; ++b) {
      unsigned byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int k = b * 8 + bit;
        if (k < f.width && row[static_cast<std::size_t>(k)] == '#') byte |= 0x80u >> bit;
      }
      std::snprintf(hex, sizeof hex, "0x%02X", byte);
      out << " " << hex << ",";
    }
    out << "  // " << row << "\n";
  }
}

void write_file(const std::string &path, const std::string &text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  if (!file) fail("cannot write " + path);
}

// The Latin-1 supplement of a font: codes 0xA0..0xFF.
void write_latin1_table(const std::string &out_dir, const FontSpec &f,
                        const std::vector<Glyph> &glyphs) {
  const int row_bytes = (f.width + 7) / 8;
  const std::string name = std::string(f.symbol) + "_latin1";
  std::ostringstream out;
  out << "// Generated by tools/fontgen from " << f.source << " (DejaVu Sans Mono); do not edit.\n"
      << "// " << f.width << " x " << f.height << " cells, codes 0xA0..0xFF (Latin-1), "
      << row_bytes << (row_bytes == 1 ? " byte" : " bytes")
      << " a row, leftmost pixel in the top bit.\n"
      << "#include \"tables.h\"\n\n"
      << "namespace epd213 {\n\n"
      << "const std::uint8_t " << name << "_table[" << kLatin1Last - kLatin1First + 1 << " * "
      << f.height << " * " << row_bytes << "] = {\n";
  for (unsigned c = kLatin1First; c <= kLatin1Last; ++c)
    write_glyph(out, f, c, glyphs[c - kLatin1First]);
  out << "};\n\n}  // namespace epd213\n";
  write_file(out_dir + "/" + name + ".cpp", out.str());
}

void write_table(const std::string &out_dir, const FontSpec &f, const std::vector<Glyph> &all) {
  const std::size_t ascii = kLast - kFirst + 1 + (f.degree ? 1 : 0);
  const std::vector<Glyph> glyphs(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(ascii));
  write_latin1_table(
      out_dir, f, std::vector<Glyph>(all.begin() + static_cast<std::ptrdiff_t>(ascii), all.end()));
  const int row_bytes = (f.width + 7) / 8;
  std::ostringstream out;
  out << "// Generated by tools/fontgen from " << f.source << " (DejaVu Sans Mono); do not edit.\n"
      << "// " << f.width << " x " << f.height << " cells, codes 32..126"
      << (f.degree ? " and the degree sign" : "") << ", " << row_bytes
      << (row_bytes == 1 ? " byte" : " bytes") << " a row, leftmost pixel in the top bit.\n"
      << "#include \"tables.h\"\n\n"
      << "namespace epd213 {\n\n"
      << "const std::uint8_t " << f.symbol << "_table[" << glyphs.size() << " * " << f.height
      << " * " << row_bytes << "] = {\n";
  std::vector<unsigned> codes;
  for (int c = kFirst; c <= kLast; ++c) codes.push_back(static_cast<unsigned>(c));
  if (f.degree) codes.push_back(kDegree);
  for (std::size_t i = 0; i < codes.size(); ++i) write_glyph(out, f, codes[i], glyphs[i]);
  out << "};\n\nconst Font " << f.symbol << " = {" << f.symbol << "_table, " << f.width << ", "
      << f.height << ", " << (f.degree ? "true" : "false") << ", " << f.symbol
      << "_latin1_table};\n\n}  // namespace epd213\n";
  write_file(out_dir + "/" + f.file, out.str());
}

// Writes an 8-bit grey image.
void write_png(const std::string &path, const int width, const int height,
               const std::vector<unsigned char> &img) {
  epdsim::Image image;
  image.width = width;
  image.height = height;
  image.pixels = img;
  if (const epdsim::Error e = epdsim::write_png(path, image); !e.ok()) fail(e.message());
}

// The sample sheet: for each font a grid of all glyphs with cell borders, then a line of text.
void write_sheet(const std::string &path, const std::vector<std::vector<Glyph>> &fonts) {
  constexpr int scale = 4;
  constexpr int per_row = 32;
  const char *sample = "The quick brown fox jumps over the lazy dog. 2.13\" E-Paper 09:45";
  int width = 0;
  int height = 8;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const FontSpec &f = kFonts[i];
    const int lines = (kLast - kFirst + per_row) / per_row;
    width = std::max(width, per_row * (f.width + 1) * scale + 16);
    width = std::max(width, static_cast<int>(std::string(sample).size()) * f.width * 2 + 16);
    height += lines * (f.height + 1) * scale + f.height * 2 + 24;
  }
  std::vector<unsigned char> img(static_cast<std::size_t>(width * height), 255);
  auto put = [&](int x, int y, unsigned char v) {
    if (x >= 0 && y >= 0 && x < width && y < height)
      img[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
          static_cast<std::size_t>(x)] = v;
  };
  int top = 8;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const FontSpec &f = kFonts[i];
    const int cw = (f.width + 1) * scale;
    const int ch = (f.height + 1) * scale;
    for (int c = kFirst; c <= kLast; ++c) {
      const int col = (c - kFirst) % per_row;
      const int line = (c - kFirst) / per_row;
      const int ox = 8 + col * cw;
      const int oy = top + line * ch;
      for (int y = 0; y < f.height * scale; ++y)
        for (int x = 0; x < f.width * scale; ++x) put(ox + x, oy + y, 225);  // the cell
      const Glyph &g = fonts[i][static_cast<std::size_t>(c - kFirst)];
      for (int r = 0; r < f.height; ++r)
        for (int k = 0; k < f.width; ++k)
          if (g[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] == '#')
            for (int y = 0; y < scale; ++y)
              for (int x = 0; x < scale; ++x) put(ox + k * scale + x, oy + r * scale + y, 0);
    }
    top += ((kLast - kFirst + per_row) / per_row) * ch + 8;
    // A line of text at scale 2, cells touching, as it will read on the panel.
    int x0 = 8;
    for (const char *s = sample; *s; ++s, x0 += f.width * 2) {
      const Glyph &g = fonts[i][static_cast<std::size_t>(*s - kFirst)];
      for (int r = 0; r < f.height; ++r)
        for (int k = 0; k < f.width; ++k)
          if (g[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] == '#')
            for (int y = 0; y < 2; ++y)
              for (int x = 0; x < 2; ++x) put(x0 + k * 2 + x, top + r * 2 + y, 0);
    }
    top += f.height * 2 + 16;
  }
  write_png(path, width, height, img);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: fontgen FONT_DIR OUT_DIR [SHEET.png]\n");
    return 2;
  }
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) fail("FreeType did not start");
  std::vector<std::vector<Glyph>> fonts;
  for (const FontSpec &f : kFonts) {
    fonts.push_back(make_font(lib, argv[1], f));
    write_table(argv[2], f, fonts.back());
  }
  if (argc == 4) write_sheet(argv[3], fonts);
  FT_Done_FreeType(lib);
  return 0;
}
