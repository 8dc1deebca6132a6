#include "epdsim/png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>

namespace epdsim {

namespace {

// The libpng calls of write_png. libpng reports an error by longjmp back to the setjmp here,
// so this function owns nothing a jump could leave half made: the caller holds the file, the
// palette and the row buffer. False when libpng failed.
bool write_rows(png_structp png, png_infop info, FILE *file, int width, int height, int depth,
                int colour_type, const png_color *colours, int colour_count, png_byte *packed,
                size_t row_bytes, const PngRow &row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
               colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colour_count > 0) png_set_PLTE(png, info, colours, colour_count);
  if (depth < 8) {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    std::fill(packed, packed + row_bytes, png_byte{0});
    row(y, packed);
    png_write_row(png, packed);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

Error write_png(const std::string &path, int width, int height, int depth, int channels,
                const std::vector<PngColour> &palette, const PngRow &row) {
  const bool valid = width > 0 && height > 0 &&
                     (depth == 1 || depth == 2 || depth == 4 || depth == 8) &&
                     (channels == 1 || (channels == 3 && depth == 8 && palette.empty()));
  if (!valid) return Error("cannot write " + path + ": no such PNG format");
  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) return Error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Error("cannot write " + path + ": out of memory");
  }
  const size_t row_bytes = (static_cast<size_t>(width) * depth * channels + 7) / 8;
  std::vector<png_byte> packed(row_bytes);
  std::vector<png_color> colours;
  colours.reserve(palette.size());
  for (const PngColour &c : palette) colours.push_back({c.r, c.g, c.b});
  const int colour_type = !palette.empty() ? PNG_COLOR_TYPE_PALETTE
                          : channels == 3  ? PNG_COLOR_TYPE_RGB
                                           : PNG_COLOR_TYPE_GRAY;
  const bool written =
      write_rows(png, info, file.get(), width, height, depth, colour_type, colours.data(),
                 static_cast<int>(colours.size()), packed.data(), row_bytes, row);
  png_destroy_write_struct(&png, &info);
  if (!written || std::fflush(file.get()) != 0 || std::ferror(file.get()))
    return Error("cannot write " + path);
  return {};
}

Error write_png(const std::string &path, const Image &image) {
  const size_t row_bytes = static_cast<size_t>(image.width) * image.channels;
  if (image.pixels.size() < row_bytes * static_cast<size_t>(std::max(image.height, 0)))
    return Error("cannot write " + path + ": the image is short of pixels");
  return write_png(path, image.width, image.height, 8, image.channels, {},
                   [&](int y, uint8_t *out) {
                     const uint8_t *from = image.pixels.data() + row_bytes * y;
                     std::copy(from, from + row_bytes, out);
                   });
}

}  // namespace epdsim
