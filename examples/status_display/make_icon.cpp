// Draws the status display's icon, a 64 x 64 thermometer in 8-bit grey (black ink on white,
// edges smoothed by 4 x 4 supersampling), and writes it as a PNG file:
//   make_icon icon.png           writes the icon
//   make_icon --check icon.png   exits 1 unless the file holds exactly these pixels
// The build makes this program only inside epd213's tree (it needs libpng's headers).
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "epdsim/png.h"

namespace {

constexpr int kSize = 64;
constexpr int kSamples = 4;  // per axis and pixel

// Signed distance from (x, y) to a capsule: the segment (x0, y0)-(x1, y1) widened by r.
double capsule(double x, double y, double x0, double y0, double x1, double y1, double r) {
  const double dx = x1 - x0, dy = y1 - y0;
  const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - r;
}

double circle(double x, double y, double cx, double cy, double r) {
  return std::hypot(x - cx, y - cy) - r;
}

// Whether the point is ink.
bool ink(double x, double y) {
  constexpr double axis_x = 26;  // the tube's axis
  // The glass: tube and bulb as one outline, 3 pixels thick.
  const double glass =
      std::min(capsule(x, y, axis_x, 10, axis_x, 40, 8), circle(x, y, axis_x, 49, 12));
  if (glass <= 0 && glass > -3) return true;
  // The liquid, 2 pixels clear of the glass: a column rising from a filled bulb.
  if (circle(x, y, axis_x, 49, 7) <= 0 || capsule(x, y, axis_x, 24, axis_x, 49, 3) <= 0)
    return true;
  // The scale: long ticks every 12 pixels, short ones between.
  for (int i = 0; i < 5; ++i) {
    const double tick_y = 12 + 6 * i;
    const double length = i % 2 == 0 ? 14 : 8;
    if (capsule(x, y, 39, tick_y, 39 + length, tick_y, 1.2) <= 0) return true;
  }
  return false;
}

std::vector<png_byte> draw() {
  std::vector<png_byte> grey(kSize * kSize);
  for (int py = 0; py < kSize; ++py)
    for (int px = 0; px < kSize; ++px) {
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          covered += ink(px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples) ? 1 : 0;
      grey[py * kSize + px] = static_cast<png_byte>(
          255 - (255 * covered + kSamples * kSamples / 2) / (kSamples * kSamples));
    }
  return grey;
}

}  // namespace

int main(int argc, char **argv) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (!(argc == 2 || check)) {
    std::fprintf(stderr, "usage: make_icon [--check] FILE.png\n");
    return 64;
  }
  const char *path = argv[argc - 1];
  const std::vector<png_byte> pixels = draw();
  if (!check) {
    epdsim::Image image;
    image.width = image.height = kSize;
    image.pixels = pixels;
    if (const epdsim::Error e = epdsim::write_png(path, image); !e.ok()) {
      std::fprintf(stderr, "make_icon: %s\n", e.message().c_str());
      return 1;
    }
    return 0;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    std::fprintf(stderr, "make_icon: cannot read '%s': %s\n", path, image.message);
    return 1;
  }
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> stored(PNG_IMAGE_SIZE(image));
  const bool read = png_image_finish_read(&image, nullptr, stored.data(), 0, nullptr) != 0;
  if (!read || stored != pixels) {
    std::fprintf(stderr, "make_icon: '%s' is not the icon this program draws; run make_icon '%s'\n",
                 path, path);
    return 1;
  }
  return 0;
}
