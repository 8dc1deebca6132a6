// Renderer and writer of the simulated panel's glass.
#include "epdsim/render.h"

#include <png.h>

namespace epdsim {

// Gate g becomes column g and source s becomes row kGlassSources - 1 - s, so source 0 lies on the
// bottom row. The glass is read gate by gate and must hold at least kGlassGates * kGlassSources
// entries.
View landscape(const std::vector<uint8_t> &glass) {
  View view;
  view.white.assign(static_cast<size_t>(view.width) * view.height, 1);
  for (int g = 0; g < kGlassGates; ++g)
    for (int s = 0; s < kGlassSources; ++s)
      view.white[static_cast<size_t>(kGlassSources - 1 - s) * view.width + g] =
          glass[static_cast<size_t>(g) * kGlassSources + s];
  return view;
}

Image render(const View &view, int scale) {
  // A scale of 0 would give an empty picture, a negative one negative sizes.
  if (scale < 1) scale = 1;
  Image image;
  image.width = view.width * scale;
  image.height = view.height * scale;
  image.channels = 3;
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
  uint8_t *out = image.pixels.data();
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // Integer division repeats a view pixel scale times both ways: at scale 3, x 3 to 5 read
      // view column 1.
      const uint8_t *colour = view.is_white(x / scale, y / scale) ? kPaper : kInk;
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

bool write_png(const std::string &path, const Image &image, std::string &error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = image.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  // The row stride 0 tells libpng that rows are packed without padding, as render and render_raw
  // fill them.
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
    error = "cannot write " + path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

}  // namespace epdsim
