// The simulated panel's renderer and PNG writer: the glass as a picture.
//
// The model (panel.h) holds the glass as the controller drives it; landscape() turns it into
// the landscape view, render() into an image for people (scaled, dark ink on light grey paper)
// and render_raw() into a 1:1 pure black/white image for exact comparisons. write_png saves
// either with libpng; write_scaled_png and write_raw_png write the same pictures faster.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "epdsim/error.h"
#include "epdsim/panel.h"

namespace epdsim {

struct Image {
  int width = 0;
  int height = 0;
  int channels = 1;             // 1 grey, 3 RGB
  std::vector<uint8_t> pixels;  // row by row, channels bytes a pixel
};

inline constexpr uint8_t kPaper[3] = {0xDC, 0xDC, 0xD2};  // light grey paper
inline constexpr uint8_t kInk[3] = {0x1E, 0x1E, 0x23};    // dark ink
inline constexpr uint8_t kFrame[3] = {0xE0, 0x30, 0x30};  // outline of a partial refresh's window

// The glass (gate-major, kGlassSources values a gate, 1 = white) in the landscape view:
// gate g is column g, source s is row 121 - s.
View landscape(const std::vector<uint8_t> &glass);
// Every pixel a scale x scale block of paper or ink, RGB.
Image render(const View &view, int scale);
// One grey pixel per pixel, 255 white and 0 black.
Image render_raw(const View &view);
Error write_png(const std::string &path, const Image &image);

// The files a run writes, straight from the view without an RGB image: a palette PNG of
// scale x scale blocks of paper and ink (1 bit a pixel), with a one-pixel kFrame outline along
// the inside of `frame` when it is not empty (then 2 bits a pixel). Pixel for pixel the same as
// render(view, scale) outside the outline.
Error write_scaled_png(const std::string &path, const View &view, int scale, const Window &frame);
// The same as render_raw(view): a 1-bit grey PNG, 0 black and 1 white.
Error write_raw_png(const std::string &path, const View &view);

}  // namespace epdsim
