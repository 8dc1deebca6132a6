// JPEG decoding with libjpeg-turbo into one grey level per pixel, scaled down while it is
// decoded where the fit allows, with the EXIF orientation that the fit applies.
//
// libjpeg reports errors by its error_exit handler, which longjmps here. As in the PNG decoder,
// each function below that calls setjmp holds only plain pointers and integers, and every object
// with a destructor lives in decode_jpeg_gray, which calls setjmp nowhere. libjpeg prints
// nothing: its message handlers are ours. Warnings (corrupt data, a file that ends early) are
// errors here: a damaged picture is refused rather than shown half grey.
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE and size_t
#include <cstring>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <new>
#include <vector>

#include "picture_internal.h"

namespace epd213::picture_internal {
namespace {

// libjpeg's working memory beyond its row buffers (the coefficients of a progressive or
// multi-scan picture): enough for kMaxPicturePixels in four components.
constexpr long kMaxJpegMemory = 160L * 1024 * 1024;
// A progressive file may hold many scans, each a pass over the whole picture; real files have
// about ten.
constexpr int kMaxScans = 256;

struct Failure {
  jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
  std::jmp_buf jump;
  char cause[JMSG_LENGTH_MAX];
  int code;  // libjpeg's message code of the failure
  bool too_many_scans;
};

[[noreturn]] void fail_with(j_common_ptr cinfo) {
  auto *failure = reinterpret_cast<Failure *>(cinfo->err);
  if (!failure->cause[0]) {
    failure->code = cinfo->err->msg_code;
    (*cinfo->err->format_message)(cinfo, failure->cause);
  }
  std::longjmp(failure->jump, 1);
}

void on_error_exit(j_common_ptr cinfo) { fail_with(cinfo); }

// msg_level -1 is a warning: corrupt data, or the data ended early.
void on_emit(j_common_ptr cinfo, int msg_level) {
  if (msg_level < 0) fail_with(cinfo);
}

void on_output(j_common_ptr) {}

void on_progress(j_common_ptr cinfo) {
  auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    auto *failure = reinterpret_cast<Failure *>(cinfo->err);
    failure->too_many_scans = true;
    std::longjmp(failure->jump, 1);
  }
}

bool create(j_decompress_ptr cinfo, Failure *failure) {
  if (setjmp(failure->jump)) return false;
  jpeg_create_decompress(cinfo);
  return true;
}

bool read_header(j_decompress_ptr cinfo, Failure *failure, const std::uint8_t *data,
                 std::size_t size) {
  if (setjmp(failure->jump)) return false;
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);  // EXIF
  jpeg_read_header(cinfo, TRUE);
  return true;
}

bool start(j_decompress_ptr cinfo, Failure *failure) {
  if (setjmp(failure->jump)) return false;
  jpeg_start_decompress(cinfo);
  return true;
}

// Reads every row into `levels` (and `reds` unless null): grey directly, RGB (3 bytes a pixel)
// and CMYK (4) through `row`, then the rest of the file.
bool read_rows(j_decompress_ptr cinfo, Failure *failure, std::uint8_t *levels, std::uint8_t *reds,
               std::uint8_t *row, bool inverted) {
  if (setjmp(failure->jump)) return false;
  const JDIMENSION width = cinfo->output_width;
  const bool cmyk = cinfo->out_color_space == JCS_CMYK;
  while (cinfo->output_scanline < cinfo->output_height) {
    const std::size_t at = std::size_t{cinfo->output_scanline} * width;
    std::uint8_t *out = levels + at;
    JSAMPROW rows[1] = {row != nullptr ? row : out};
    if (jpeg_read_scanlines(cinfo, rows, 1) != 1) continue;
    if (row == nullptr) continue;
    for (JDIMENSION x = 0; x < width; ++x) {
      unsigned r, g, b;
      if (cmyk) {
        const std::uint8_t *p = row + std::size_t{x} * 4;
        // Adobe's CMYK is stored inverted: 255 - C etc.; red = (255 - C) (255 - K) / 255.
        const unsigned c = inverted ? p[0] : 255u - p[0], m = inverted ? p[1] : 255u - p[1];
        const unsigned y = inverted ? p[2] : 255u - p[2], k = inverted ? p[3] : 255u - p[3];
        const unsigned luma1000 = (299u * c + 587u * m + 114u * y) * k / 255u;
        out[x] = static_cast<std::uint8_t>((luma1000 + 500u) / 1000u);
        r = c * k / 255u, g = m * k / 255u, b = y * k / 255u;
      } else {
        const std::uint8_t *p = row + std::size_t{x} * 3;
        r = p[0], g = p[1], b = p[2];
        out[x] = gray_level(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                            static_cast<std::uint8_t>(b));
      }
      if (reds != nullptr) reds[at + x] = red_level(r, g, b);
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

struct JpegGuard {
  jpeg_decompress_struct cinfo{};
  bool created = false;
  ~JpegGuard() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

unsigned read16(const std::uint8_t *p, bool big) {
  return big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
}
std::uint32_t read32(const std::uint8_t *p, bool big) {
  return big ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | p[2] << 8 | p[3])
             : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | p[1] << 8 | p[0]);
}

}  // namespace

int exif_orientation(const std::uint8_t *app1, std::size_t size) {
  static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (size < 6 + 8 || std::memcmp(app1, kExif, 6) != 0) return 1;
  const std::uint8_t *tiff = app1 + 6;
  const std::size_t n = size - 6;
  bool big;
  if (tiff[0] == 'I' && tiff[1] == 'I')
    big = false;
  else if (tiff[0] == 'M' && tiff[1] == 'M')
    big = true;
  else
    return 1;
  if (read16(tiff + 2, big) != 42) return 1;
  const std::uint32_t ifd = read32(tiff + 4, big);
  if (ifd > n || n - ifd < 2) return 1;
  const unsigned entries = read16(tiff + ifd, big);
  for (unsigned i = 0; i < entries; ++i) {
    const std::size_t at = ifd + 2 + std::size_t{i} * 12;
    if (at + 12 > n) return 1;
    if (read16(tiff + at, big) != 0x0112) continue;
    if (read16(tiff + at + 2, big) != 3) return 1;  // SHORT
    const unsigned value = read16(tiff + at + 8, big);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

int jpeg_scale_eighths(int width, int height, int need_width, int need_height) {
  for (int n = 1; n < 8; ++n)
    if ((1LL * width * n + 7) / 8 >= need_width && (1LL * height * n + 7) / 8 >= need_height)
      return n;
  return 8;
}

Result<Gray> decode_jpeg_gray(const std::uint8_t *data, std::size_t size,
                              const PictureOptions &options, const char *label, bool reds) {
  if (size == 0) return Error(Errc::not_jpeg, "cannot read %s: the file is empty", label);
  if (data == nullptr)
    return Error(Errc::invalid_argument, "cannot read %s: no data was given", label);
  if (data[0] != 0xFF || (size > 1 && data[1] != 0xD8))
    return Error(Errc::not_jpeg, "cannot read %s: not a JPEG file", label);
  if (size < 4) return Error(Errc::bad_jpeg, "cannot read %s: the JPEG file is truncated", label);

  Failure failure{};
  JpegGuard guard;
  guard.cinfo.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = on_error_exit;
  failure.manager.emit_message = on_emit;
  failure.manager.output_message = on_output;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = on_progress;
  const auto too_large = [&]() -> Error {
    return {Errc::picture_too_large,
            "cannot read %s: %u x %u pixels is more than the %ld a picture may have",
            label,
            guard.cinfo.image_width,
            guard.cinfo.image_height,
            kMaxPicturePixels};
  };
  const auto damaged = [&]() -> Error {
    if (failure.too_many_scans)
      return {Errc::bad_jpeg, "cannot read %s: the JPEG file has more than %d scans", label,
              kMaxScans};
    if (failure.code == JERR_IMAGE_TOO_BIG)  // above libjpeg's own limit, found in the header
      return too_large();
    if (failure.code == JWRN_JPEG_EOF)
      return {Errc::bad_jpeg, "cannot read %s: the JPEG file is truncated", label};
    if (failure.code == JERR_OUT_OF_MEMORY || failure.code == JERR_NO_BACKING_STORE)
      return {Errc::out_of_memory,
              "cannot read %s: decoding it needs more than the %ld MiB allowed", label,
              kMaxJpegMemory / (1024 * 1024)};
    return {Errc::bad_jpeg, "cannot read %s: damaged JPEG data (%s)", label, failure.cause};
  };
  if (!create(&guard.cinfo, &failure)) return damaged();
  guard.created = true;
  j_decompress_ptr cinfo = &guard.cinfo;
  cinfo->mem->max_memory_to_use = kMaxJpegMemory;
  cinfo->progress = &progress;

  if (!read_header(cinfo, &failure, data, size)) return damaged();
  const unsigned long long pixels = 1ull * cinfo->image_width * cinfo->image_height;
  if (pixels > static_cast<unsigned long long>(kMaxPicturePixels)) return too_large();
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  // With reds the colours are kept: grey then comes from the decoded RGB, by the same weights.
  cinfo->out_color_space = cmyk ? JCS_CMYK : reds ? JCS_RGB : JCS_GRAYSCALE;
  // The first APP1 that holds EXIF: XMP comes in an APP1 too, also before it.
  int orientation = 1;
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
        std::memcmp(m->data, "Exif\0", 6) == 0) {
      orientation = exif_orientation(m->data, m->data_length);
      break;
    }
  // Decoded at the fewest eighths that still give the fitted size at least: scaling in the
  // DCT skips most of the work, and the fit still averages at least one pixel into each.
  const bool turned = orientation >= 5;
  const int stored_width = static_cast<int>(cinfo->image_width);
  const int stored_height = static_cast<int>(cinfo->image_height);
  Gray gray;
  gray.orientation = orientation;
  gray.full_width = turned ? stored_height : stored_width;
  gray.full_height = turned ? stored_width : stored_height;
  const Rect place = placement(gray.full_width, gray.full_height, options);
  cinfo->scale_num = static_cast<unsigned>(jpeg_scale_eighths(stored_width, stored_height,
                                                              turned ? place.height : place.width,
                                                              turned ? place.width : place.height));
  cinfo->scale_denom = 8;
  if (!start(cinfo, &failure)) return damaged();

  gray.width = static_cast<int>(cinfo->output_width);
  gray.height = static_cast<int>(cinfo->output_height);
  try {
    gray.levels.resize(static_cast<std::size_t>(gray.width) * gray.height);
    if (reds) gray.reds.resize(gray.levels.size());
    const std::size_t samples = cmyk ? 4 : reds ? 3 : 0;
    std::vector<std::uint8_t> row(std::size_t{cinfo->output_width} * samples);
    if (!read_rows(cinfo, &failure, gray.levels.data(), reds ? gray.reds.data() : nullptr,
                   samples != 0 ? row.data() : nullptr, cinfo->saw_Adobe_marker != 0))
      return damaged();
    return gray;
  } catch (const std::bad_alloc &) {
    return Error(Errc::out_of_memory, "cannot read %s: not enough memory for %d x %d pixels", label,
                 gray.width, gray.height);
  }
}

}  // namespace epd213::picture_internal
