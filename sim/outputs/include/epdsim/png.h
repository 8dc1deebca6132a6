// The one PNG writer of the tree: the simulator's pictures of the glass, the tests' goldens, the
// generators' sample sheets and previews, and the example's icon. Only libpng: no part of the
// simulator or the product comes with it (target epdsim_png).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "epdsim/error.h"

namespace epdsim {

// 8 bits a sample, row by row.
struct Image {
  int width = 0;
  int height = 0;
  int channels = 1;             // 1 grey, 3 RGB
  std::vector<uint8_t> pixels;  // row by row, channels bytes a pixel
};

struct PngColour {
  uint8_t r, g, b;
};

// Fills row y of the picture, packed at the writer's depth (the first pixel in the high bits
// of a byte below 8 bits), into `out`, which holds 0s.
using PngRow = std::function<void(int y, uint8_t *out)>;

// Writes a PNG of `height` rows of `width` pixels at `depth` bits a sample (1, 2, 4 or 8) and
// `channels` samples a pixel (1 or, at 8 bits, 3 for RGB); with a palette, a pixel is an index
// into it. Rows below 8 bits go unfiltered: they compress well as they are.
Error write_png(const std::string &path, int width, int height, int depth, int channels,
                const std::vector<PngColour> &palette, const PngRow &row);
Error write_png(const std::string &path, const Image &image);

}  // namespace epdsim
