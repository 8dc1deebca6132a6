// Renderer and writer of the simulated panel's glass.
#include "epdsim/render.h"

#include <algorithm>
#include <cstdio>

namespace epdsim {

View landscape(const Glass &glass) {
  View view;
  const int sources = glass.sources, gates = glass.gates;
  const bool across = gates_across(gates, sources);
  view.width = across ? gates : sources;
  view.height = across ? sources : gates;
  const size_t n = static_cast<size_t>(view.width) * view.height;
  view.white.assign(n, 1);
  const bool red = std::find(glass.cells.begin(), glass.cells.end(), kRedCell) != glass.cells.end();
  if (red) view.red.assign(n, 0);
  for (int g = 0; g < gates; ++g)
    for (int s = 0; s < sources; ++s) {
      const size_t at = across ? static_cast<size_t>(sources - 1 - s) * view.width + g
                               : static_cast<size_t>(g) * view.width + s;
      const uint8_t cell = glass.cells[static_cast<size_t>(g) * sources + s];
      view.white[at] = cell == 1 ? 1 : 0;
      if (red && cell == kRedCell) view.red[at] = 1;
    }
  return view;
}

Image render(const View &view, int scale, Border border) {
  if (scale < 1) scale = 1;
  const uint8_t *edge = border == Border::white ? kPaper : kInk;
  Image image;
  image.width = (view.width + 2 * kBorderMargin) * scale;
  image.height = (view.height + 2 * kBorderMargin) * scale;
  image.channels = 3;
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
  uint8_t *out = image.pixels.data();
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const int vx = x / scale - kBorderMargin, vy = y / scale - kBorderMargin;
      const bool glass = vx >= 0 && vx < view.width && vy >= 0 && vy < view.height;
      const uint8_t *colour = !glass                  ? edge
                              : view.is_red(vx, vy)   ? kRed
                              : view.is_white(vx, vy) ? kPaper
                                                      : kInk;
      *out++ = colour[0];
      *out++ = colour[1];
      *out++ = colour[2];
    }
  return image;
}

Image render_raw(const View &view) {
  Image image;
  image.width = view.width;
  image.height = view.height;
  image.channels = 1;
  image.pixels.resize(view.white.size());
  for (size_t i = 0; i < view.white.size(); ++i) image.pixels[i] = view.white[i] ? 255 : 0;
  return image;
}

namespace {

// Sets pixel x of a packed row of Depth bits a pixel to `value` (first pixel in the high bits).
template <int Depth>
inline void put(uint8_t *row, int x, unsigned value) {
  constexpr int per_byte = 8 / Depth;
  const int shift = 8 - Depth * (x % per_byte + 1);
  const unsigned mask = ((1u << Depth) - 1) << shift;
  row[x / per_byte] = static_cast<uint8_t>((row[x / per_byte] & ~mask) | value << shift);
}

// One row of the view as Depth-bit pixels, each view pixel `scale` pixels wide, from pixel
// `left` of a row whose other pixels are 0.
// Red pixels take `red` (when the view has a red plane).
template <int Depth>
void pack_row(const View &view, int vy, int scale, int left, unsigned white, uint8_t *out,
              unsigned red = 0) {
  for (int vx = 0; vx < view.width; ++vx) {
    const unsigned value = view.is_red(vx, vy) ? red : view.is_white(vx, vy) ? white : 0;
    if (value == 0) continue;
    for (int k = 0; k < scale; ++k) put<Depth>(out, left + vx * scale + k, value);
  }
}

// One row of a scaled picture: view row vy between `margin` pixels of `edge` on each side, or,
// with vy = -1, a row of the margin above or below the glass. `out` holds 0s.
template <int Depth>
void pack_framed_row(const View &view, int vy, int scale, int margin, unsigned paper, unsigned edge,
                     uint8_t *out, unsigned red) {
  const int width = view.width * scale + 2 * margin;
  const auto fill = [&](int x0, int x1) {
    if (edge != 0)
      for (int x = x0; x < x1; ++x) put<Depth>(out, x, edge);
  };
  if (vy < 0) {
    fill(0, width);
    return;
  }
  fill(0, margin);
  pack_row<Depth>(view, vy, scale, margin, paper, out, red);
  fill(width - margin, width);
}

}  // namespace

Error write_scaled_png(const std::string &path, const View &view, int scale, const Window &frame,
                       Border border) {
  if (scale < 1) scale = 1;
  const int margin = kBorderMargin * scale;
  const int width = view.width * scale + 2 * margin;
  const int height = view.height * scale + 2 * margin;
  constexpr unsigned paper_index = 1, frame_index = 2;  // 0 is ink
  const unsigned edge_index = border == Border::white ? paper_index : 0;
  std::vector<PngColour> palette = {{kInk[0], kInk[1], kInk[2]}, {kPaper[0], kPaper[1], kPaper[2]}};
  // The outline in picture pixels: the inside edge of the window's blocks, on the glass.
  const int fx0 = std::max(frame.x, 0), fy0 = std::max(frame.y, 0);
  const int fx1 = std::min(frame.x + frame.w, view.width);
  const int fy1 = std::min(frame.y + frame.h, view.height);
  const bool outlined = !frame.empty() && fx0 < fx1 && fy0 < fy1;
  if (outlined) palette.push_back({kFrame[0], kFrame[1], kFrame[2]});
  const bool red = !view.red.empty();
  unsigned red_index = 0;
  if (red) {
    if (!outlined) palette.push_back({kFrame[0], kFrame[1], kFrame[2]});  // unused, keeps 3
    palette.push_back({kRed[0], kRed[1], kRed[2]});
    red_index = 3;
  }
  const bool two_bits = outlined || red;
  const int depth = two_bits ? 2 : 1;
  const int x0 = margin + fx0 * scale, x1 = margin + fx1 * scale - 1;
  const int y0 = margin + fy0 * scale, y1 = margin + fy1 * scale - 1;
  // The row of one view row (or, at -1, of the margin above and below), kept while it repeats.
  std::vector<uint8_t> plain((static_cast<size_t>(width) * depth + 7) / 8);
  int plain_row = -2;
  return write_png(path, width, height, depth, 1, palette, [&](int y, uint8_t *out) {
    const int vy = y < margin || y >= margin + view.height * scale ? -1 : (y - margin) / scale;
    if (plain_row != vy) {
      std::fill(plain.begin(), plain.end(), uint8_t{0});
      if (two_bits)
        pack_framed_row<2>(view, vy, scale, margin, paper_index, edge_index, plain.data(),
                           red_index);
      else
        pack_framed_row<1>(view, vy, scale, margin, paper_index, edge_index, plain.data(), 0);
      plain_row = vy;
    }
    std::copy(plain.begin(), plain.end(), out);
    if (!outlined || y < y0 || y > y1) return;
    if (y == y0 || y == y1) {
      for (int x = x0; x <= x1; ++x) put<2>(out, x, frame_index);
    } else {
      put<2>(out, x0, frame_index);
      put<2>(out, x1, frame_index);
    }
  });
}

// A tri-colour glass: a 2-bit palette of black, white and red instead.
Error write_raw_png(const std::string &path, const View &view) {
  if (!view.red.empty())
    return write_png(path, view.width, view.height, 2, 1, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}},
                     [&](int y, uint8_t *out) { pack_row<2>(view, y, 1, 0, 1, out, 2); });
  return write_png(path, view.width, view.height, 1, 1, {},
                   [&](int y, uint8_t *out) { pack_row<1>(view, y, 1, 0, 1, out); });
}

}  // namespace epdsim
