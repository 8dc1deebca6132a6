// picgen: renders the demo's stored pictures and digit tiles and writes them as C++ arrays
// (pictures.cpp) plus PNG previews.
//
//   picgen FONT_DIR OUT_DIR      writes OUT_DIR/pictures.cpp and OUT_DIR/previews/*.png
//
// Every text line is scaled on each axis until its ink box is exactly the box it is given,
// then moved there by whole pixels, so the geometry does not depend on the fonts' metrics.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "output.h"
#include "raster.h"

using namespace picgen;

namespace {

constexpr int kPictureColumns = 250;  // landscape width = stored rows
constexpr int kPictureHeight = 128;   // 122 visible pixels + 6 padding
constexpr int kVisible = 122;
constexpr int kTileColumns = 32;
constexpr int kTileHeight = 64;

FT_Library g_lib;

enum class Face { sans_bold, sans, serif_bold, serif };
enum class Lead { none, five_star, four_star };

// Where each line goes: first and last stored row (landscape columns, left to right) and
// first and last stored pixel (landscape rows, top to bottom) of its ink.
struct LineSpec {
  const char *picture;
  const char *label;
  Face face;
  const char *text;
  Lead lead;
  int rows[2];
  int pixels[2];
};

// clang-format off
constexpr LineSpec kLines[] = {
  {"gImage_0", "gImage_0 brand word",  Face::sans_bold, "ZENTRAVOL",        Lead::none,      {37, 211}, {17, 43}},
  {"gImage_0", "gImage_0 second line", Face::sans,      "2.13inch E-paper", Lead::five_star, {31, 216}, {61, 84}},
  {"gImage_0", "gImage_0 third line",  Face::sans,      "250 * 122 Pixels", Lead::five_star, {32, 207}, {93, 111}},
  {"gImage_1", "gImage_1 brand word",  Face::serif_bold, "ZENTRAVOL",         Lead::none,      {16, 227}, {15, 41}},
  {"gImage_1", "gImage_1 second line", Face::serif,      "Color:Black&White", Lead::four_star, {17, 224}, {62, 80}},
  {"gImage_1", "gImage_1 third line",  Face::serif,      "Interface:SPI",     Lead::four_star, {52, 192}, {95, 113}},
  {"gImage_basemap", "gImage_basemap brand word", Face::sans_bold, "ZENTRAVOL",        Lead::none, {60, 191}, {4, 19}},
  // The caption's lowest two pixel rows lie in the padding (pixels 122 and 123).
  {"gImage_basemap", "gImage_basemap caption",    Face::sans,      "2.13inch E-paper", Lead::none, {65, 188}, {110, 123}},
};
// clang-format on

// The base map's frame (rows 9-239, pixels 25-104) as a canvas box, and its corner radius.
constexpr Box kFrame{9, 25, 239, 104};
constexpr int kFrameRadius = 8;

// Digit glyphs: their union spans tile pixels 10-54, the widest is 30 columns (rows 1-30).
constexpr int kDigitTop = 10, kDigitBottom = 54, kDigitWidth = 30;
// The colon's dots as canvas boxes: rows 11-19, pixels 24-31 and 47-54.
constexpr Box kColonDots[] = {{11, 24, 19, 31}, {11, 47, 19, 54}};

// ---- stars -------------------------------------------------------------------------------

// A regular filled five-pointed star, point up, centred on column cx, its top point at `top`,
// its points `tip` from the centre.
Shape five_star(double cx, double top, double tip) {
  const double r = tip * 0.382;  // the inner corners of a regular pentagram
  const double cy = top + tip;
  std::vector<Point> p;
  for (int k = 0; k < 10; ++k) {
    double a = -std::numbers::pi / 2 + k * std::numbers::pi / 5;
    double rad = k % 2 ? r : tip;
    p.push_back({cx + rad * std::cos(a), cy + rad * std::sin(a)});
  }
  return {polygon(p)};
}

// Intersection of the lines a + s * da and b + t * db.
Point meet(Point a, Point da, Point b, Point db) {
  double den = da.x * db.y - da.y * db.x;
  double s = ((b.x - a.x) * db.y - (b.y - a.y) * db.x) / den;
  return {a.x + s * da.x, a.y + s * da.y};
}

// The polygon with every edge moved inwards by t (mitred corners).
std::vector<Point> inset(const std::vector<Point> &p, Point centre, double t) {
  const size_t n = p.size();
  std::vector<Point> base(n), dir(n);
  for (size_t i = 0; i < n; ++i) {
    Point a = p[i], b = p[(i + 1) % n];
    Point d{b.x - a.x, b.y - a.y};
    double len = std::hypot(d.x, d.y);
    Point nrm{-d.y / len, d.x / len};
    if (nrm.x * (centre.x - a.x) + nrm.y * (centre.y - a.y) < 0) nrm = {-nrm.x, -nrm.y};
    base[i] = {a.x + nrm.x * t, a.y + nrm.y * t};
    dir[i] = d;
  }
  std::vector<Point> out(n);
  for (size_t i = 0; i < n; ++i) {
    size_t prev = (i + n - 1) % n;
    out[i] = meet(base[prev], dir[prev], base[i], dir[i]);
  }
  return out;
}

// A four-pointed star with tips at distance `tip` from c, drawn as an outline of the given stroke.
Shape four_star_outline(Point c, double tip, double stroke) {
  const double r = tip * 0.45;
  std::vector<Point> p;
  for (int k = 0; k < 8; ++k) {
    double a = -std::numbers::pi / 2 + k * std::numbers::pi / 4;
    double rad = k % 2 ? r : tip;
    p.push_back({c.x + rad * std::cos(a), c.y + rad * std::sin(a)});
  }
  return {polygon(p), reversed(polygon(inset(p, c, stroke)))};
}

// Stars are centred on a pixel centre so that they come out symmetric.
double pixel_centre(double v) { return std::floor(v) + 0.5; }

// ---- text lines --------------------------------------------------------------------------

struct Line {
  const Font *font;
  const char *text;
  Lead lead;
};

// The line's outlines at sx, sy pixels per em with the baseline's start at (x0, y0).
std::vector<Shape> build_line(const Line &line, double sx, double sy, double x0, double y0) {
  std::vector<Shape> shapes;
  double pen = x0;
  const double cap = line.font->cap_height_em() * sy;
  if (line.lead == Lead::five_star) {
    const double h = cap * 1.1, tip = h / (1 + std::cos(std::numbers::pi / 5));
    const double half_w = tip * std::sin(2 * std::numbers::pi / 5);
    const double cx = pixel_centre(pen + half_w);
    shapes.push_back(five_star(cx, y0 - cap / 2 - h / 2, tip));
    pen = cx + half_w + 0.35 * sx;
  } else if (line.lead == Lead::four_star) {
    const double tip = cap * 0.575;
    const Point c{pixel_centre(pen + tip), pixel_centre(y0 - cap / 2)};
    shapes.push_back(four_star_outline(c, tip, 0.055 * sy));
    pen = c.x + tip + 0.35 * sx;
  }
  Shape text;
  line.font->layout(line.text, sx, sy, pen, y0, text);
  shapes.push_back(std::move(text));
  return shapes;
}

constexpr int kScratch = 1024, kMargin = 256;

Box measure_shapes(const std::vector<Shape> &shapes) {
  Canvas scratch(kScratch, kScratch / 2);
  for (const Shape &s : shapes) scratch.fill(g_lib, s, kMargin, kMargin);
  Box b = ink_box(scratch);
  return {b.x0 - kMargin, b.y0 - kMargin, b.x1 - kMargin, b.y1 - kMargin};
}

// ---- fitting -----------------------------------------------------------------------------

using Measure = std::function<Box(double sx, double sy, double px, double py)>;

struct Fit {
  double sx, sy, px, py;
  Box box;  // ink box at these settings, before the move by whole pixels
};

// A value of s with size(s) == target, taken in the middle of the run of such values so that
// a slightly different rasterizer lands on the same size.
std::optional<double> solve(const std::function<int(double)> &size, int target, double s0) {
  double lo = s0, hi = s0;
  for (int i = 0; i < 60 && size(lo) >= target; ++i) lo *= 0.97;
  for (int i = 0; i < 60 && size(hi) <= target; ++i) hi *= 1.03;
  if (size(lo) >= target || size(hi) <= target) return std::nullopt;
  std::optional<double> hit;
  for (int i = 0; i < 60 && !hit; ++i) {
    double mid = (lo + hi) / 2;
    int v = size(mid);
    if (v == target)
      hit = mid;
    else
      (v < target ? lo : hi) = mid;
  }
  if (!hit) return std::nullopt;
  double a = lo, b = *hit;  // size(a) < target == size(b)
  for (int i = 0; i < 40; ++i) {
    double m = (a + b) / 2;
    (size(m) < target ? a : b) = m;
  }
  double c = *hit, d = hi;  // size(c) == target < size(d)
  for (int i = 0; i < 40; ++i) {
    double m = (c + d) / 2;
    (size(m) > target ? d : c) = m;
  }
  return (b + c) / 2;
}

Fit fit(const Measure &measure, int w, int h, const char *label) {
  static const double kPhases[][2] = {{0, 0}, {0.5, 0.5}, {0.25, 0.75}, {0.75, 0.25}};
  for (const auto &phase : kPhases) {
    const double px = phase[0], py = phase[1];  // clang 14 cannot capture bindings
    Box b0 = measure(40, 40, px, py);
    double sx = 40.0 * w / b0.w(), sy = 40.0 * h / b0.h();
    for (int iter = 0; iter < 12; ++iter) {
      auto nx = solve([&](double s) { return measure(s, sy, px, py).w(); }, w, sx);
      if (!nx) break;
      sx = *nx;
      auto ny = solve([&](double s) { return measure(sx, s, px, py).h(); }, h, sy);
      if (!ny) break;
      sy = *ny;
      Box b = measure(sx, sy, px, py);
      if (b.w() == w && b.h() == h) return {sx, sy, px, py, b};
    }
  }
  throw std::runtime_error(std::string("picgen: cannot fit ") + label);
}

// Draws the line so that its ink box is exactly `target` on the canvas.
void place_line(Canvas &canvas, const Line &line, Box target, const char *label) {
  Measure m = [&](double sx, double sy, double px, double py) {
    return measure_shapes(build_line(line, sx, sy, px, py));
  };
  Fit f = fit(m, target.w(), target.h(), label);
  for (const Shape &s : build_line(line, f.sx, f.sy, f.px, f.py)) {
    canvas.fill(g_lib, s, target.x0 - f.box.x0, target.y0 - f.box.y0);
  }
  std::printf("%-28s %3d x %-3d at (%3d, %3d)  %.3f x %.3f px/em\n", label, target.w(), target.h(),
              target.x0, target.y0, f.sx, f.sy);
}

Box within(const Canvas &c, Box region) {
  Box b{region.x1 + 1, region.y1 + 1, region.x0 - 1, region.y0 - 1};
  for (int y = region.y0; y <= region.y1; ++y) {
    for (int x = region.x0; x <= region.x1; ++x) {
      if (!c.ink(x, y)) continue;
      b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
    }
  }
  return b;
}

// ---- pictures ----------------------------------------------------------------------------

// Boxes as (first stored row, first stored pixel, last stored row, last stored pixel), which
// on the landscape canvas are (left, top, right, bottom).
struct Placed {
  const char *label;
  Line line;
  Box box;
};

Stored picture(const char *name, const std::vector<Placed> &lines,
               const std::function<void(Canvas &)> &extra = {}) {
  Canvas c(kPictureColumns, kPictureHeight);
  for (const Placed &p : lines) place_line(c, p.line, p.box, p.label);
  if (extra) extra(c);
  for (const Placed &p : lines) {
    if (!(within(c, p.box) == p.box))
      throw std::runtime_error(std::string("picgen: misplaced ") + p.label);
  }
  Stored s{name, kPictureColumns, kPictureHeight / 8, {}};
  pack(c, 0, 0, kPictureColumns, kPictureHeight / 8, s.bytes);
  return s;
}

// A rounded rectangle drawn with a one-pixel line: straight edges joined by quarter circles
// of the midpoint algorithm, so the line stays one pixel thick and closed.
void rounded_rect(Canvas &c, Box b, int radius) {
  for (int x = b.x0 + radius; x <= b.x1 - radius; ++x) c.set_ink(x, b.y0), c.set_ink(x, b.y1);
  for (int y = b.y0 + radius; y <= b.y1 - radius; ++y) c.set_ink(b.x0, y), c.set_ink(b.x1, y);
  const int lx = b.x0 + radius, rx = b.x1 - radius, ty = b.y0 + radius, by = b.y1 - radius;
  int x = radius, y = 0, err = 1 - radius;
  while (y <= x) {
    for (auto [u, v] : {std::pair{x, y}, std::pair{y, x}}) {
      c.set_ink(lx - u, ty - v), c.set_ink(rx + u, ty - v);
      c.set_ink(lx - u, by + v), c.set_ink(rx + u, by + v);
    }
    ++y;
    if (err < 0) {
      err += 2 * y + 1;
    } else {
      --x;
      err += 2 * (y - x) + 1;
    }
  }
}

// Filled ellipse of the pixels whose centres lie inside the given box's inscribed ellipse.
void filled_dot(Canvas &c, Box b) {
  const double cx = (b.x0 + b.x1 + 1) / 2.0, cy = (b.y0 + b.y1 + 1) / 2.0;
  const double a = b.w() / 2.0, e = b.h() / 2.0;
  for (int y = b.y0; y <= b.y1; ++y) {
    for (int x = b.x0; x <= b.x1; ++x) {
      double u = (x + 0.5 - cx) / a, v = (y + 0.5 - cy) / e;
      if (u * u + v * v <= 1.0) c.set_ink(x, y);
    }
  }
}

// The ten digits on one baseline and at one scale: the union of their boxes spans the tile
// pixels `top` to `bottom`, the widest is `width` columns, each is centred in its tile.
Stored digit_tiles(const Font &font, int top, int bottom, int width) {
  auto digit = [&](int d, double sx, double sy, double px, double py) {
    Shape s;
    const char text[2] = {char('0' + d), 0};
    font.layout(text, sx, sy, px, py, s);
    return std::vector<Shape>{s};
  };
  Measure union_box = [&](double sx, double sy, double px, double py) {
    Box u{0, 1 << 20, -1, -(1 << 20)};
    for (int d = 0; d < 10; ++d) {
      Box b = measure_shapes(digit(d, sx, sy, px, py));
      u = {0, std::min(u.y0, b.y0), std::max(u.x1, b.w() - 1), std::max(u.y1, b.y1)};
    }
    return u;
  };
  Fit f = fit(union_box, width, bottom - top + 1, "digits");
  std::printf("%-28s %3d x %-3d  %.3f x %.3f px/em\n", "digits", width, bottom - top + 1, f.sx,
              f.sy);

  Canvas c(10 * kTileColumns, kTileHeight);
  for (int d = 0; d < 10; ++d) {
    std::vector<Shape> shapes = digit(d, f.sx, f.sy, f.px, f.py);
    Box b = measure_shapes(shapes);
    int left = d * kTileColumns + (kTileColumns - b.w()) / 2;
    for (const Shape &s : shapes) c.fill(g_lib, s, left - b.x0, top - f.box.y0);
  }
  Stored s{"Num", 10 * kTileColumns, kTileHeight / 8, {}};
  pack(c, 0, 0, 10 * kTileColumns, kTileHeight / 8, s.bytes);
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: picgen FONT_DIR OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path fonts = argv[1], out = argv[2];
  try {
    if (FT_Init_FreeType(&g_lib) != 0) throw std::runtime_error("picgen: FreeType init failed");
    const Font sans_bold(g_lib, fonts / "DejaVuSans-Bold.ttf");
    const Font sans(g_lib, fonts / "DejaVuSans.ttf");
    const Font serif_bold(g_lib, fonts / "DejaVuSerif-Bold.ttf");
    const Font serif(g_lib, fonts / "DejaVuSerif.ttf");

    std::vector<Stored> arrays;
    for (const char *name : {"gImage_0", "gImage_1", "gImage_basemap"}) {
      std::vector<Placed> lines;
      for (const LineSpec &l : kLines) {
        if (std::string_view(l.picture) != name) continue;
        const Font *f[] = {&sans_bold, &sans, &serif_bold, &serif};
        lines.push_back({l.label,
                         {f[int(l.face)], l.text, l.lead},
                         {l.rows[0], l.pixels[0], l.rows[1], l.pixels[1]}});
      }
      arrays.push_back(picture(name, lines, [&](Canvas &c) {
        if (std::string_view(name) == "gImage_basemap") rounded_rect(c, kFrame, kFrameRadius);
      }));
    }
    arrays.push_back(digit_tiles(serif_bold, kDigitTop, kDigitBottom, kDigitWidth));

    Canvas colon(kTileColumns, kTileHeight);
    for (Box dot : kColonDots) filled_dot(colon, dot);
    Stored numdot{"gImage_numdot", kTileColumns, kTileHeight / 8, {}};
    pack(colon, 0, 0, kTileColumns, kTileHeight / 8, numdot.bytes);
    arrays.push_back(numdot);

    std::filesystem::create_directories(out / "previews");
    write_source(
        (out / "pictures.cpp").string(),
        "// Generated by tools/picgen; do not edit, rebuild the picgen_update target.\n"
        "// Text: " +
            sans_bold.name() + ", " + sans.name() + ", " + serif_bold.name() + " and " +
            serif.name() +
            "\n// (DejaVuSans-Bold.ttf, DejaVuSans.ttf, DejaVuSerif-Bold.ttf, "
            "DejaVuSerif.ttf) rendered through FreeType.\n"
            "// The stars, the colon's dots and the rounded rectangle are drawn by picgen.",
        arrays);
    for (const Stored &s : arrays) {
      const bool tile = s.row_bytes * 8 == kTileHeight;
      write_preview((out / "previews" / (s.name + ".png")).string(), s,
                    tile ? kTileColumns : kPictureColumns, tile ? kTileHeight : kVisible, 3);
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
