/*
 * Turns text and polygons into contours in pixel space and rasterizes them into 8-bit coverage
 * that is read back as ink. Font::layout appends glyph contours to a Shape, which callers can mix
 * with contours from polygon and reversed. Canvas::fill converts that Shape to a FreeType outline
 * and adds its coverage to the canvas, so repeated fills accumulate. ink_box then scans the
 * thresholded result. Pixel y runs downwards here and upwards in FreeType, so y is flipped on the
 * way in and again on the way out.
 */
#include "raster.h"

#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

namespace picgen {

Contour polygon(const std::vector<Point> &corners) {
  Contour c;
  c.points = corners;
  c.tags.assign(corners.size(), FT_CURVE_TAG_ON);
  return c;
}

// Reversing the order flips the orientation, which turns a filled contour into a hole. Tags are
// reversed along with the points so that curve control points keep their neighbours.
Contour reversed(const Contour &c) {
  Contour r;
  r.points.assign(c.points.rbegin(), c.points.rend());
  r.tags.assign(c.tags.rbegin(), c.tags.rend());
  return r;
}

Font::Font(FT_Library lib, const std::string &path) {
  if (FT_New_Face(lib, path.c_str(), 0, &face_) != 0) {
    throw std::runtime_error("picgen: font not found or unreadable: " + path);
  }
}

Font::~Font() { FT_Done_Face(face_); }

std::string Font::name() const {
  std::string style = face_->style_name;
  return std::string(face_->family_name) +
         (style == "Book" || style == "Regular" ? "" : " " + style);
}

double Font::cap_height_em() const {
  FT_Load_Char(face_, 'H', FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
  FT_BBox b;
  FT_Outline_Get_CBox(&face_->glyph->outline, &b);
  return double(b.yMax - b.yMin) / face_->units_per_EM;
}

double Font::layout(std::string_view text, double sx, double sy, double x0, double y0,
                    Shape &out) const {
  // With 2048 units per em and sx = 32, kx is 1/64, so an advance of 1024 units moves the pen 16
  // pixels.
  const double kx = sx / face_->units_per_EM;
  const double ky = sy / face_->units_per_EM;
  double pen = x0;
  FT_UInt prev = 0;
  for (char ch : text) {
    // Each byte is one character code; the cast keeps bytes above 127 from turning negative.
    FT_UInt g = FT_Get_Char_Index(face_, static_cast<unsigned char>(ch));
    if (g == 0) throw std::runtime_error(std::string("picgen: no glyph for '") + ch + "'");
    if (prev != 0 && FT_HAS_KERNING(face_)) {
      FT_Vector k;
      FT_Get_Kerning(face_, prev, g, FT_KERNING_UNSCALED, &k);
      pen += k.x * kx;
    }
    FT_Load_Glyph(face_, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    const FT_Outline &o = face_->glyph->outline;
    int start = 0;
    for (int ci = 0; ci < o.n_contours; ++ci) {
      Contour c;
      for (int i = start; i <= o.contours[ci]; ++i) {
        c.points.push_back({pen + o.points[i].x * kx, y0 - o.points[i].y * ky});
        c.tags.push_back(static_cast<char>(FT_CURVE_TAG(o.tags[i])));
      }
      // FreeType stores the index of each contour's last point, so the next contour starts one
      // later.
      start = o.contours[ci] + 1;
      out.push_back(std::move(c));
    }
    pen += face_->glyph->metrics.horiAdvance * kx;
    prev = g;
  }
  return pen;
}

Canvas::Canvas(int width, int height) : w_(width), h_(height), cov_(size_t(width) * height, 0) {}

void Canvas::fill(FT_Library lib, const Shape &shape, int dx, int dy) {
  // FreeType's y axis points up: pixel row y of the canvas is scanline h - 1 - y.
  // FreeType 2.13.3 made the tag, contour and count fields unsigned: take their types from the
  // header so the code builds with either.
  using Tag = std::remove_pointer_t<decltype(FT_Outline::tags)>;
  using End = std::remove_pointer_t<decltype(FT_Outline::contours)>;
  std::vector<FT_Vector> pts;
  std::vector<Tag> tags;
  std::vector<End> ends;
  for (const Contour &c : shape) {
    for (size_t i = 0; i < c.points.size(); ++i) {
      // Coordinates are 26.6 fixed point: 1.5 pixels become 96. Rounding before adding dx keeps
      // the shape's subpixel position identical for every offset.
      FT_Pos x = std::lround(c.points[i].x * 64) + FT_Pos(dx) * 64;
      FT_Pos y = FT_Pos(h_) * 64 - (std::lround(c.points[i].y * 64) + FT_Pos(dy) * 64);
      pts.push_back({x, y});
      tags.push_back(static_cast<Tag>(c.tags[i]));
    }
    ends.push_back(static_cast<End>(pts.size() - 1));
  }
  if (pts.empty()) return;
  FT_Outline o{};
  o.n_contours = static_cast<decltype(o.n_contours)>(ends.size());
  o.n_points = static_cast<decltype(o.n_points)>(pts.size());
  o.points = pts.data();
  o.tags = tags.data();
  o.contours = ends.data();
  o.flags = FT_OUTLINE_NONE;

  FT_Raster_Params p{};
  // DIRECT hands spans to the callback instead of writing a bitmap, and CLIP limits them to
  // clip_box.
  p.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  p.clip_box = {0, 0, w_, h_};
  p.user = this;
  p.gray_spans = [](int y, int count, const FT_Span *spans, void *user) {
    auto *self = static_cast<Canvas *>(user);
    int row = self->h_ - 1 - y;
    if (row < 0 || row >= self->h_) return;
    for (int s = 0; s < count; ++s) {
      for (int x = spans[s].x; x < spans[s].x + spans[s].len; ++x) {
        if (x < 0 || x >= self->w_) continue;
        auto &v = self->cov_[size_t(row) * self->w_ + x];
        // The sum saturates: 200 + 100 gives 255, where a plain byte would wrap to 44.
        v = static_cast<std::uint8_t>(std::min(255, v + spans[s].coverage));
      }
    }
  };
  if (FT_Outline_Render(lib, &o, &p) != 0) throw std::runtime_error("picgen: render failed");
}

bool Canvas::ink(int x, int y) const {
  return x >= 0 && y >= 0 && x < w_ && y < h_ && cov_[size_t(y) * w_ + x] >= 128;
}

void Canvas::set_ink(int x, int y) {
  if (x >= 0 && y >= 0 && x < w_ && y < h_) cov_[size_t(y) * w_ + x] = 255;
}

Box ink_box(const Canvas &c) {
  // Inverted start values let the first ink pixel set all four sides; a blank canvas keeps x1 =
  // -1, which reads as empty.
  Box b{c.width(), c.height(), -1, -1};
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      if (!c.ink(x, y)) continue;
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x);
      b.y1 = std::max(b.y1, y);
    }
  }
  return b;
}

}  // namespace picgen
