// Outlines in pixel space, rendered with FreeType's anti-aliasing rasterizer and thresholded
// into 1-bit ink.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace picgen {

struct Point {
  double x, y;  // pixels, y downwards
};

// One closed contour with FreeType's point tags (FT_CURVE_TAG_ON, _CONIC, _CUBIC).
struct Contour {
  std::vector<Point> points;
  std::vector<char> tags;
};

// Filled with the non-zero winding rule: a hole is a contour of the opposite orientation.
using Shape = std::vector<Contour>;

Contour polygon(const std::vector<Point> &corners);
Contour reversed(const Contour &c);

// A face whose glyphs are taken unhinted in font units, so that each axis scales freely.
class Font {
 public:
  Font(FT_Library lib, const std::string &path);
  ~Font();
  Font(const Font &) = delete;
  Font &operator=(const Font &) = delete;

  std::string name() const;      // family and style, e.g. "DejaVu Sans Bold"
  double cap_height_em() const;  // ink height of 'H' in ems
  // The text's glyphs with the baseline at y = 0 and the pen starting at x = 0, scaled by
  // sx and sy pixels per em; returns the pen position after the last glyph.
  double layout(std::string_view text, double sx, double sy, double x0, double y0,
                Shape &out) const;

 private:
  FT_Face face_ = nullptr;
};

// 8-bit coverage canvas; ink() gives the thresholded 1-bit picture.
class Canvas {
 public:
  Canvas(int width, int height);
  int width() const { return w_; }
  int height() const { return h_; }
  // Adds the shape's coverage, moved by whole pixels (dx, dy) so that the move is exact.
  void fill(FT_Library lib, const Shape &shape, int dx, int dy);
  bool ink(int x, int y) const;
  void set_ink(int x, int y);

 private:
  int w_, h_;
  std::vector<std::uint8_t> cov_;
};

struct Box {
  int x0, y0, x1, y1;  // inclusive; empty when x1 < x0
  int w() const { return x1 - x0 + 1; }
  int h() const { return y1 - y0 + 1; }
  bool operator==(const Box &) const = default;
};

Box ink_box(const Canvas &c);

}  // namespace picgen
