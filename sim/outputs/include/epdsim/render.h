// The simulated panel's renderer and PNG writer: the glass as a picture.
//
// The model (panel.h) holds the glass as the controller drives it; landscape() turns it into
// the landscape view, render() into an image for people (scaled, dark ink on light grey paper,
// framed by the glass's border) and render_raw() into a 1:1 pure black/white image of the glass
// alone for exact comparisons. write_png (epdsim/png.h) saves either; write_scaled_png and
// write_raw_png write the same pictures faster.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "epdsim/error.h"
#include "epdsim/panel.h"
#include "epdsim/png.h"

namespace epdsim {

inline constexpr uint8_t kPaper[3] = {0xDC, 0xDC, 0xD2};  // light grey paper
inline constexpr uint8_t kInk[3] = {0x1E, 0x1E, 0x23};    // dark ink
inline constexpr uint8_t kFrame[3] = {0xE0, 0x30, 0x30};  // outline of a partial refresh's window
inline constexpr uint8_t kRed[3] = {0xC0, 0x20, 0x1C};    // red ink of a tri-colour glass

// The scaled pictures put the glass inside a margin of this many view pixels (each scale x
// scale picture pixels, so the margin keeps its share of the picture at every scale) on every
// side, in the colour of the glass's border: paper for a white border, ink for a black one.
// The glass's view pixel (x, y) is picture block (x + kBorderMargin, y + kBorderMargin).
inline constexpr int kBorderMargin = 4;
inline constexpr int kFramedWidth = kViewWidth + 2 * kBorderMargin;    // view pixels
inline constexpr int kFramedHeight = kViewHeight + 2 * kBorderMargin;  // view pixels

// The glass in the landscape view, the longer side across: with more gates than sources (or as
// many) gate g is column g and source s row sources - 1 - s; else source s is column s and gate
// g row g. A glass with red cells gives a view with its red plane.
View landscape(const Glass &glass);
// Every pixel a scale x scale block of paper or ink, RGB, inside the kBorderMargin margin in the
// colour of `border`: (view.width + 2 * kBorderMargin) * scale pixels across.
Image render(const View &view, int scale, Border border);
// One grey pixel per pixel, 255 white and 0 black.
Image render_raw(const View &view);

// The files a run writes, straight from the view without an RGB image: a palette PNG of
// scale x scale blocks of paper and ink (1 bit a pixel) in the border's margin, with a
// one-pixel kFrame outline along the inside of `frame` (a window of the view, so shifted by the
// margin; clipped to the glass) when it is not empty (then 2 bits a pixel). Pixel for pixel the
// same as render(view, scale, border) outside the outline.
Error write_scaled_png(const std::string &path, const View &view, int scale, const Window &frame,
                       Border border);
// The same as render_raw(view), the glass without a margin: a 1-bit grey PNG, 0 black and 1 white.
Error write_raw_png(const std::string &path, const View &view);

}  // namespace epdsim
