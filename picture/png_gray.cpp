// PNG decoding with libpng into one grey level per pixel.
//
// libpng reports errors by longjmp. Each function below that calls setjmp holds only plain
// pointers and integers, and every object with a destructor lives in decode_gray, which calls
// setjmp nowhere; no C++ exception can pass through libpng (its memory comes from malloc and
// the callbacks do not throw). libpng prints nothing: its error and warning handlers are ours.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "picture_internal.h"

namespace epd213::picture_internal {
namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

struct Source {
  const std::uint8_t *data;
  std::size_t size;
  std::size_t pos;
  bool truncated;
  char cause[120];   // libpng's first error message
  char detail[120];  // libpng's first warning: for a bad IHDR, what is wrong with it
};

void on_error(png_structp png, png_const_charp message) {
  auto *source = static_cast<Source *>(png_get_error_ptr(png));
  if (!source->cause[0]) std::snprintf(source->cause, sizeof source->cause, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp png, png_const_charp message) {
  auto *source = static_cast<Source *>(png_get_error_ptr(png));
  if (!source->detail[0]) std::snprintf(source->detail, sizeof source->detail, "%s", message);
}

void on_read(png_structp png, png_bytep out, std::size_t count) {
  auto *source = static_cast<Source *>(png_get_io_ptr(png));
  if (source->size - source->pos < count) {
    source->truncated = true;
    png_error(png, "the file ends early");
  }
  std::memcpy(out, source->data + source->pos, count);
  source->pos += count;
}

struct Header {
  png_uint_32 width;
  png_uint_32 height;
  int channels;  // after the transforms: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA, 8 bits each
  int passes;    // 7 when interlaced
  std::size_t row_bytes;
};

// Reads the chunks up to the image data.
bool read_info(png_structp png, png_infop info, Header *header) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Only kMaxPicturePixels limits the size, checked by the caller on the numbers read here.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  // A CRC mismatch in any chunk, ancillary ones too, means a damaged file.
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
  png_read_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  return true;
}

// Sets the transforms that turn every format into 8-bit grey, grey + alpha, RGB or RGBA. This
// allocates row buffers, so it runs only once the size is known to be within the limit.
bool start_image(png_structp png, png_infop info, Header *header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to an alpha channel
  png_set_scale_16(png);
  header->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  header->channels = png_get_channels(png, info);
  header->row_bytes = png_get_rowbytes(png, info);
  return true;
}

// Grey level of one pixel: BT.601 luminance of the stored values, composited on white.
inline std::uint8_t level(const png_byte *p, int channels) {
  std::uint32_t luma1000;  // luminance x 1000
  std::uint32_t alpha = 255;
  switch (channels) {
    case 1: luma1000 = p[0] * 1000u; break;
    case 2:
      luma1000 = p[0] * 1000u;
      alpha = p[1];
      break;
    case 3: luma1000 = 299u * p[0] + 587u * p[1] + 114u * p[2]; break;
    default:
      luma1000 = 299u * p[0] + 587u * p[1] + 114u * p[2];
      alpha = p[3];
      break;
  }
  const std::uint32_t on_white = luma1000 * alpha + 255000u * (255u - alpha);  // x 255000
  return static_cast<std::uint8_t>((on_white + 127500u) / 255000u);
}

void to_levels(const png_byte *row, std::uint8_t *out, png_uint_32 width, int channels) {
  for (png_uint_32 x = 0; x < width; ++x) out[x] = level(row + std::size_t{x} * channels, channels);
}

// Reads the image data row by row into `levels`, then the chunks after it through IEND.
bool read_rows(png_structp png, const Header *header, png_bytep row, std::uint8_t *levels) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (png_uint_32 y = 0; y < header->height; ++y) {
    png_read_row(png, row, nullptr);
    to_levels(row, levels + std::size_t{y} * header->width, header->width, header->channels);
  }
  png_read_end(png, nullptr);
  return true;
}

// Reads an interlaced image whole into `rows`, then the chunks after it through IEND.
bool read_image(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

struct PngGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

Error damaged(const char *label, const Source &source) {
  if (source.truncated) return {Errc::bad_png, "cannot read %s: the PNG file is truncated", label};
  if (std::strstr(source.cause, "memory"))
    return {Errc::out_of_memory, "cannot read %s: out of memory (%s)", label, source.cause};
  if (source.detail[0] && std::strcmp(source.cause, "Invalid IHDR data") == 0)
    return {Errc::bad_png, "cannot read %s: damaged PNG data (%s: %s)", label, source.cause,
            source.detail};
  return {Errc::bad_png, "cannot read %s: damaged PNG data (%s)", label, source.cause};
}

}  // namespace

Result<Gray> decode_gray(const std::uint8_t *data, std::size_t size, const char *label) {
  if (size == 0) return Error(Errc::not_png, "cannot read %s: the file is empty", label);
  if (data == nullptr)
    return Error(Errc::invalid_argument, "cannot read %s: no data was given", label);
  const std::size_t compared = size < sizeof kSignature ? size : sizeof kSignature;
  if (std::memcmp(data, kSignature, compared) != 0)
    return Error(Errc::not_png, "cannot read %s: not a PNG file", label);
  if (size < sizeof kSignature)
    return Error(Errc::bad_png, "cannot read %s: the PNG file is truncated", label);

  Source source{data, size, 0, false, {}, {}};
  PngGuard guard;
  guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning);
  if (guard.png) guard.info = png_create_info_struct(guard.png);
  if (!guard.png || !guard.info)
    return Error(Errc::out_of_memory, "cannot read %s: out of memory for the PNG decoder", label);
  png_set_read_fn(guard.png, &source, on_read);

  Header header{};
  if (!read_info(guard.png, guard.info, &header)) return damaged(label, source);
  const unsigned long long pixels = 1ull * header.width * header.height;
  if (pixels > static_cast<unsigned long long>(kMaxPicturePixels))
    return Error(Errc::picture_too_large,
                 "cannot read %s: %lu x %lu pixels is more than the %ld a picture may have", label,
                 static_cast<unsigned long>(header.width),
                 static_cast<unsigned long>(header.height), kMaxPicturePixels);
  if (!start_image(guard.png, guard.info, &header)) return damaged(label, source);

  Gray gray;
  gray.width = static_cast<int>(header.width);
  gray.height = static_cast<int>(header.height);
  try {
    gray.levels.resize(static_cast<std::size_t>(pixels));
    if (header.passes == 1) {
      std::vector<png_byte> row(header.row_bytes);
      if (!read_rows(guard.png, &header, row.data(), gray.levels.data()))
        return damaged(label, source);
    } else {
      std::vector<png_byte> image(header.row_bytes * header.height);
      std::vector<png_bytep> rows(header.height);
      for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = image.data() + header.row_bytes * y;
      if (!read_image(guard.png, rows.data())) return damaged(label, source);
      for (png_uint_32 y = 0; y < header.height; ++y)
        to_levels(rows[y], gray.levels.data() + std::size_t{y} * header.width, header.width,
                  header.channels);
    }
  } catch (const std::bad_alloc &) {
    return Error(Errc::out_of_memory, "cannot read %s: not enough memory for %lu x %lu pixels",
                 label, static_cast<unsigned long>(header.width),
                 static_cast<unsigned long>(header.height));
  }
  return gray;
}

}  // namespace epd213::picture_internal
