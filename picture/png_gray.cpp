// PNG decoding with libpng into one grey level per pixel.
//
// libpng reports errors by longjmp. Each function below that calls setjmp holds only plain
// pointers and integers, and every object with a destructor lives in decode_gray, which calls
// setjmp nowhere; no C++ exception can pass through libpng (its memory comes from malloc and
// the callbacks do not throw). libpng prints nothing: its error and warning handlers are ours.
//
// Memory is bounded whatever the file holds: the bytes are read as libpng asks for them (a file
// is never held whole), only the chunks the picture needs are kept (IHDR, PLTE, tRNS, IDAT),
// every other one is skipped unread into memory however long it says it is, and an interlaced
// picture is read pass by pass into the grey levels, without an image buffer. The peak is the
// grey levels (one byte a pixel, at most kMaxPicturePixels) and a row.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "picture_internal.h"

namespace epd213::picture_internal {
namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The largest chunk libpng may hold in memory: the kept ones are far smaller (a PLTE is 768
// bytes, a tRNS 256; IDAT streams through a small buffer).
constexpr png_alloc_size_t kMaxChunkBytes = 64 * 1024;
// Every ancillary chunk libpng knows but the picture does not need: skipped, never decoded.
constexpr png_byte kSkipped[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0"
    "sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
constexpr int kSkippedCount = static_cast<int>(sizeof kSkipped / 5);

// The bytes libpng reads: from memory, or from a file through a small buffer.
struct Source {
  const std::uint8_t *data;  // memory: all of it; file: the buffer
  std::size_t size;          // memory: all of it; file: bytes in the buffer
  std::size_t pos;
  int fd;  // -1 for memory
  bool truncated;
  int read_error;    // errno of a failed read of the file
  char cause[120];   // libpng's first error message
  char detail[120];  // libpng's first warning: for a bad IHDR, what is wrong with it
  std::uint8_t buffer[16384];
};

// Refills a file source's buffer; false at the end of the file or on a read error.
bool refill(Source *source) {
  for (;;) {
    const ssize_t got = ::read(source->fd, source->buffer, sizeof source->buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) source->read_error = errno;
    if (got <= 0) return false;
    source->data = source->buffer;
    source->size = static_cast<std::size_t>(got);
    source->pos = 0;
    return true;
  }
}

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
  while (count > 0) {
    if (source->pos == source->size && (source->fd < 0 || !refill(source))) {
      if (source->read_error == 0) source->truncated = true;
      png_error(png, "the file ends early");
    }
    const std::size_t n = std::min(count, source->size - source->pos);
    std::memcpy(out, source->data + source->pos, n);
    source->pos += n;
    out += n;
    count -= n;
  }
}

struct Header {
  png_uint_32 width;
  png_uint_32 height;
  int channels;  // after the transforms: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA, 8 bits each
  bool interlaced;
  std::size_t row_bytes;
};

// Reads the chunks up to the image data.
bool read_info(png_structp png, png_infop info, Header *header) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Only kMaxPicturePixels limits the size, checked by the caller on the numbers read here.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_chunk_cache_max(png, 8);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, kSkippedCount);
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
  // No png_set_interlace_handling: the passes come as their own small pictures (read_passes).
  header->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  png_read_update_info(png, info);
  header->channels = png_get_channels(png, info);
  header->row_bytes = png_get_rowbytes(png, info);
  return true;
}

// Grey level of one pixel (gray_level()).
inline std::uint8_t level(const png_byte *p, int channels) {
  switch (channels) {
    case 1: return p[0];
    case 2: return gray_level(p[0], p[1]);
    case 3: return gray_level(p[0], p[1], p[2]);
    default: return gray_level(p[0], p[1], p[2], p[3]);
  }
}

// Redness of one pixel as a grey level (red_level); grey pixels have none.
inline std::uint8_t redness(const png_byte *p, int channels) {
  if (channels < 3) return 255;
  return red_level(p[0], p[1], p[2], channels == 4 ? p[3] : 255u);
}

void to_levels(const png_byte *row, std::uint8_t *out, std::uint8_t *reds, png_uint_32 width,
               int channels) {
  gray_levels(row, static_cast<int>(width), channels, channels, 1, out);
  if (reds != nullptr)
    for (png_uint_32 x = 0; x < width; ++x)
      reds[x] = redness(row + std::size_t{x} * channels, channels);
}

// Reads the image data row by row into `levels` (and `reds` unless null), then the chunks after
// it through IEND.
bool read_rows(png_structp png, const Header *header, png_bytep row, std::uint8_t *levels,
               std::uint8_t *reds) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (png_uint_32 y = 0; y < header->height; ++y) {
    png_read_row(png, row, nullptr);
    const std::size_t at = std::size_t{y} * header->width;
    to_levels(row, levels + at, reds != nullptr ? reds + at : nullptr, header->width,
              header->channels);
  }
  png_read_end(png, nullptr);
  return true;
}

// Reads the seven passes of an interlaced image, each row straight into its pixels of `levels`,
// then the chunks after it through IEND. libpng skips a pass without pixels, and so does this.
bool read_passes(png_structp png, const Header *header, png_bytep row, std::uint8_t *levels,
                 std::uint8_t *reds) {
  if (setjmp(png_jmpbuf(png))) return false;
  const png_uint_32 width = header->width, height = header->height;
  for (int pass = 0; pass < PNG_INTERLACE_ADAM7_PASSES; ++pass) {
    const png_uint_32 columns = PNG_PASS_COLS(width, pass), rows = PNG_PASS_ROWS(height, pass);
    if (columns == 0 || rows == 0) continue;
    for (png_uint_32 r = 0; r < rows; ++r) {
      png_read_row(png, row, nullptr);
      const std::size_t at = std::size_t{PNG_ROW_FROM_PASS_ROW(r, pass)} * width;
      for (png_uint_32 c = 0; c < columns; ++c) {
        const png_byte *p = row + std::size_t{c} * header->channels;
        levels[at + PNG_COL_FROM_PASS_COL(c, pass)] = level(p, header->channels);
        if (reds != nullptr)
          reds[at + PNG_COL_FROM_PASS_COL(c, pass)] = redness(p, header->channels);
      }
    }
  }
  png_read_end(png, nullptr);
  return true;
}

struct PngGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

Error damaged(const char *label, const Source &source) {
  if (source.read_error != 0)
    return {Errc::file_unreadable, "cannot read %s: %s", label, std::strerror(source.read_error)};
  if (source.truncated) return {Errc::bad_png, "cannot read %s: the PNG file is truncated", label};
  if (std::strstr(source.cause, "memory"))
    return {Errc::out_of_memory, "cannot read %s: out of memory (%s)", label, source.cause};
  if (source.detail[0] && std::strcmp(source.cause, "Invalid IHDR data") == 0)
    return {Errc::bad_png, "cannot read %s: damaged PNG data (%s: %s)", label, source.cause,
            source.detail};
  return {Errc::bad_png, "cannot read %s: damaged PNG data (%s)", label, source.cause};
}

}  // namespace

namespace {

// The signature, and the IHDR chunk's length, type, width and height.
constexpr std::size_t kIhdrEnd = 24;

png_uint_32 be32(const std::uint8_t *p) {
  return (png_uint_32{p[0]} << 24) | (png_uint_32{p[1]} << 16) | (png_uint_32{p[2]} << 8) | p[3];
}

Error size_error(png_uint_32 width, png_uint_32 height, const char *label) {
  const unsigned long long pixels = 1ull * width * height;
  if (pixels > static_cast<unsigned long long>(kMaxPicturePixels))
    return {Errc::picture_too_large,
            "cannot read %s: %lu x %lu pixels is more than the %ld a picture may have",
            label,
            static_cast<unsigned long>(width),
            static_cast<unsigned long>(height),
            kMaxPicturePixels};
  if (width > static_cast<png_uint_32>(kMaxPictureWidth))
    return {Errc::picture_too_large,
            "cannot read %s: %lu pixels wide is more than the %ld a picture may be", label,
            static_cast<unsigned long>(width), kMaxPictureWidth};
  return {};
}

// Decodes what `source` holds from its first byte, the PNG signature.
Result<Gray> decode(Source &source, const char *label, bool reds) {
  const std::size_t compared = source.size < sizeof kSignature ? source.size : sizeof kSignature;
  if (std::memcmp(source.data, kSignature, compared) != 0)
    return Error(Errc::not_png, "cannot read %s: not a PNG file", label);
  if (source.size < sizeof kSignature)
    return Error(Errc::bad_png, "cannot read %s: the PNG file is truncated", label);

  PngGuard guard;
  guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning);
  if (guard.png) guard.info = png_create_info_struct(guard.png);
  if (!guard.png || !guard.info)
    return Error(Errc::out_of_memory, "cannot read %s: out of memory for the PNG decoder", label);
  png_set_read_fn(guard.png, &source, on_read);

  // A valid size in the IHDR chunk is checked before libpng reads it: libpng has limits of its own
  // that depend on the machine (on 32-bit systems it refuses widths near 2^29 as damaged data).
  // Sizes past PNG's own 2^31 - 1 are left to libpng, as damaged data.
  if (source.size >= kIhdrEnd && std::memcmp(source.data + 12, "IHDR", 4) == 0) {
    const png_uint_32 width = be32(source.data + 16), height = be32(source.data + 20);
    if (width <= PNG_UINT_31_MAX && height <= PNG_UINT_31_MAX)
      if (Error e = size_error(width, height, label); !e.ok()) return e;
  }

  Header header{};
  if (!read_info(guard.png, guard.info, &header)) return damaged(label, source);
  if (Error e = size_error(header.width, header.height, label); !e.ok()) return e;
  const unsigned long long pixels = 1ull * header.width * header.height;
  if (!start_image(guard.png, guard.info, &header)) return damaged(label, source);

  Gray gray;
  gray.width = static_cast<int>(header.width);
  gray.height = static_cast<int>(header.height);
  try {
    gray.levels.resize(static_cast<std::size_t>(pixels));
    if (reds) gray.reds.resize(static_cast<std::size_t>(pixels));
    std::vector<png_byte> row(header.row_bytes);
    std::uint8_t *red = reds ? gray.reds.data() : nullptr;
    const bool read = header.interlaced
                          ? read_passes(guard.png, &header, row.data(), gray.levels.data(), red)
                          : read_rows(guard.png, &header, row.data(), gray.levels.data(), red);
    if (!read) return damaged(label, source);
  } catch (const std::bad_alloc &) {
    return Error(Errc::out_of_memory, "cannot read %s: not enough memory for %lu x %lu pixels",
                 label, static_cast<unsigned long>(header.width),
                 static_cast<unsigned long>(header.height));
  }
  return gray;
}

}  // namespace

Result<Gray> decode_gray(const std::uint8_t *data, std::size_t size, const char *label, bool reds) {
  if (size == 0) return Error(Errc::not_png, "cannot read %s: the file is empty", label);
  if (data == nullptr)
    return Error(Errc::invalid_argument, "cannot read %s: no data was given", label);
  std::unique_ptr<Source> source(new (std::nothrow) Source());
  if (!source) return Error(Errc::out_of_memory, "cannot read %s: out of memory", label);
  source->data = data;
  source->size = size;
  source->fd = -1;
  return decode(*source, label, reds);
}

Result<Gray> decode_gray_file(int fd, const char *label, bool reds) {
  std::unique_ptr<Source> source(new (std::nothrow) Source());
  if (!source) return Error(Errc::out_of_memory, "cannot read %s: out of memory", label);
  source->fd = fd;
  source->data = source->buffer;
  // The signature's and the size's bytes, however the reads split them.
  while (source->size < kIhdrEnd) {
    const ssize_t got =
        ::read(fd, source->buffer + source->size, sizeof source->buffer - source->size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      return Error(Errc::file_unreadable, "cannot read %s: %s", label, std::strerror(errno));
    if (got == 0) break;
    source->size += static_cast<std::size_t>(got);
  }
  if (source->size == 0) return Error(Errc::not_png, "cannot read %s: the file is empty", label);
  return decode(*source, label, reds);
}

}  // namespace epd213::picture_internal
