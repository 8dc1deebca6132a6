// Reading results back: the grey level the loader gave each pixel, and bitmaps as ASCII rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "epd213/picture.h"
#include "png_files.h"

namespace probe {

// The grey level of every pixel of the result (0 .. 255, rounded down where it is not whole),
// found from the threshold: a pixel is white exactly when its level is at least the threshold,
// so the number of thresholds 1 .. 256 that leave it white is its level.
inline std::vector<int> levels(const png_files::Bytes &file, int box_width = 0,
                               int box_height = 0) {
  epd213::PictureOptions options;
  options.fit_width = box_width;
  options.fit_height = box_height;
  options.dither = epd213::Dither::threshold;
  std::vector<int> out;
  for (int t = 1; t <= 256; ++t) {
    options.threshold = t;
    auto bitmap = epd213::decode_png(file.data(), file.size(), options);
    if (!bitmap.ok()) {
      ADD_FAILURE() << bitmap.error().message();
      return {};
    }
    out.resize(static_cast<std::size_t>(bitmap->width) * bitmap->height);
    for (int y = 0; y < bitmap->height; ++y)
      for (int x = 0; x < bitmap->width; ++x)
        if (!bitmap->black(x, y)) ++out[static_cast<std::size_t>(y) * bitmap->width + x];
  }
  return out;
}

// Rows of '#' (black) and '.' (white).
inline std::vector<std::string> rows(const epd213::Bitmap &bitmap) {
  std::vector<std::string> out(bitmap.height, std::string(bitmap.width, '.'));
  for (int y = 0; y < bitmap.height; ++y)
    for (int x = 0; x < bitmap.width; ++x)
      if (bitmap.black(x, y)) out[y][x] = '#';
  return out;
}

inline epd213::PictureOptions options(int box_width, int box_height, epd213::Dither dither,
                                      int threshold = 128) {
  epd213::PictureOptions o;
  o.fit_width = box_width;
  o.fit_height = box_height;
  o.dither = dither;
  o.threshold = threshold;
  return o;
}

}  // namespace probe
