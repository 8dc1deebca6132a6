// Pictures from PNG and JPEG files, turned into 1-bit bitmaps for the glass or for a canvas.
//
//   epd213::Result<epd213::Bitmap> picture = epd213::load_png("photo.png");
//   if (!picture.ok()) { std::fprintf(stderr, "%s\n", picture.error().message()); return 1; }
//   // picture->width == 250, picture->height == 122: the photo fitted and centred on white.
//
//   epd213::PictureOptions icon;
//   icon.fit_width = icon.fit_height = 0;  // the picture's own size, e.g. a 64 x 64 icon
//   auto bitmap = epd213::load_png("icon.png", icon);
//
// Reading: any PNG colour type and bit depth (grey 1/2/4/8/16, grey + alpha, RGB 8/16, RGBA,
// palette with or without transparency), interlaced or not. Transparent parts are composited on
// white. 16-bit samples are rounded to 8 bits. No gamma correction: the grey level of a pixel is
// the luminance of its stored values, Y = 0.299 R + 0.587 G + 0.114 B (ITU-R BT.601 weights),
// rounded to 0 (black) .. 255 (white); gAMA, sRGB and iCCP chunks are ignored.
//
// PNG memory: a file is read as it is decoded, never held whole. Only the chunks a picture needs
// are kept (IHDR, PLTE, tRNS, IDAT); every other chunk (text, profiles, and the rest) is
// skipped unread, never inflated, however long it claims to be. Decoding takes one byte a pixel
// of the picture (at most kMaxPicturePixels) and a row; fitting four bytes a pixel of the
// result's fitted area.
//
// JPEG (libjpeg-turbo): baseline and progressive, greyscale, YCbCr, RGB, CMYK and YCCK (Adobe's
// inverted CMYK as Photoshop writes it, and plain CMYK). The grey level is the decoder's
// luminance Y; CMYK becomes R = (255 - C)(255 - K) / 255 etc., then the same weights as PNG.
// An EXIF orientation (1 .. 8) is applied, so the result reads upright as a photo viewer shows
// it. Where the fit shrinks the picture, it is scaled down while it is decoded (n / 8 of each
// side, as few eighths as still give at least the fitted size, so the area sampling below still
// averages at least one decoded pixel into each result pixel): a photo many times the box's
// size decodes in a fraction of the time and memory. Where the picture is placed follows its
// own size. A file with corrupt data or one that ends early is refused, not shown half grey. The
// decoder's working memory is capped (160 MiB, enough for kMaxPicturePixels in four colours),
// and files of more than 256 scans are refused.
//
// Size: the result is fit_width x fit_height pixels with the picture fitted inside it keeping
// its aspect ratio (scaled up or down until it touches two opposite sides), centred (a spare odd
// pixel goes right or below) on white. Fit::cover scales it until it covers the box instead
// and cuts off what lies outside, centred the same way; Fit::none keeps its size and centres it
// (with Dither::threshold, or any dither at the default brightness and contrast, a picture of
// only black and white pixels keeps every pixel). A picture of exactly the box's size is kept
// 1:1 by every fit. With
// 0 x 0 the result has the picture's own size. Scaling is area sampling: every result pixel is
// the mean of the source area it covers, weighted by coverage. Shrinking thus averages; enlarging
// repeats each source pixel as a sharp block, and only result pixels that straddle two source
// pixels take the weighted mean of both.
//
// 1-bit: Dither::threshold makes a pixel black where its grey level is below `threshold`, so a
// picture of only black and white pixels lands exactly. Dither::floyd_steinberg diffuses each
// pixel's error (7/16 ahead, 3/16, 5/16, 1/16 on the next row) in serpentine order (rows
// alternate left-to-right and right-to-left), deciding at the same `threshold`; error that
// would fall off the picture is dropped, and the white margin around a fitted picture stays
// white. Dither::atkinson passes 1/8 of each pixel's error to each of six neighbours (two ahead,
// three on the next row, one two rows down), left to right, dropping the other quarter.
// Dither::ordered compares each pixel with its cell of the 8 x 8 Bayer matrix, anchored at the
// picture's top left: black where level < 4 * m + 2 + threshold - 128, m being 0 .. 63, so a
// grey level of g gives about (256 - g) / 256 of black and `threshold` shifts it.
//
// Black, white and red, for a tri-colour panel (load_picture_red, decode_picture_red,
// from_rgb): a pixel's redness is how much its red exceeds its green and blue, R - max(G, B)
// (0 for greys, 255 for pure red; a transparent pixel's is taken on white). The picture is
// fitted as above; then its redness, as the grey level 255 - redness, is dithered with the same
// method and threshold (brightness and contrast leave it alone), and where that makes a pixel
// black, the pixel is red. Every other pixel is black or white as the 1-bit loaders make it
// from its grey level. With Dither::threshold and threshold 128 a pixel is red from a redness
// of 128 on: (128, 0, 0) is red, pink (255, 128, 128) of redness 127 is not. PNG grey levels
// are as above; JPEG ones come from the decoded RGB with the same weights.
//
// Errors (the message names the file and the cause, e.g. "cannot read 'x.png': not a PNG file"):
//   file_not_found     the path does not exist
//   file_unreadable    a directory, no permission, or a read error
//   not_png            empty, or does not start with the PNG signature
//   bad_png            truncated, a CRC mismatch, a bad header (such as 0 x 0), corrupt data
//   not_jpeg           empty, or does not start with a JPEG's start-of-image marker
//   bad_jpeg           truncated, corrupt data, a bad header, too many scans
//   not_picture        (load_picture, decode_picture) empty, or neither PNG nor JPEG
//   picture_too_large  more than kMaxPicturePixels, or (PNG) wider than kMaxPictureWidth,
//                      refused before the pixels are allocated
//   out_of_memory      the pixels did not fit in memory
//   invalid_argument   options out of range (see PictureOptions)
// Nothing is printed and nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "epd213/error.h"
#include "epd213/geometry.h"

namespace epd213 {

// Pictures with more pixels than this (4096 x 4096) are refused, also as a fitting box.
inline constexpr long kMaxPicturePixels = 16L * 1024 * 1024;
// Pictures wider than this are refused too: the decoder holds a few rows, each up to 8 bytes a
// pixel, so a picture of kMaxPicturePixels in one row would take hundreds of MiB.
inline constexpr long kMaxPictureWidth = 65536;

enum class Dither : std::uint8_t {
  floyd_steinberg,  // error diffusion, serpentine: grey areas become dot patterns
  threshold,        // black where the grey level is below PictureOptions::threshold
  atkinson,         // error diffusion of 3/4 of the error: more contrast, lighter shadows
  ordered,          // Bayer 8 x 8 ordered dithering: a regular cross-hatch, steady under edits
};

// How a picture meets the result's box (PictureOptions::fit_width x fit_height).
enum class Fit : std::uint8_t {
  contain,  // scaled until it touches two opposite sides, all of it inside: white margins
  cover,    // scaled until it covers the box, centred, the rest cut off: no margins
  none,     // at its own size, centred; a larger picture is cut off, a smaller one has margins
};

struct PictureOptions {
  // The size of the result, in pixels; the picture is fitted and centred in it. Both above 0,
  // at most kMaxPicturePixels in all, or both 0 for the picture's own size.
  int fit_width = kGlassWidth;
  int fit_height = kGlassHeight;
  Fit fit = Fit::contain;
  Dither dither = Dither::floyd_steinberg;
  // Grey levels 0 .. threshold - 1 become black, threshold .. 255 white. 0 .. 256.
  int threshold = 128;
  // Applied to every grey level after fitting, before turning it into 1-bit:
  // level' = (level - 128) * contrast / 100 + 128 + brightness, kept within 0 .. 255.
  int brightness = 0;  // -255 .. 255; above 0 lighter
  int contrast = 100;  // percent, 0 .. 1000; 100 unchanged, 0 all mid grey, 200 twice as steep
};

// Reads the PNG file at `path`.
Result<Bitmap> load_png(const char *path, const PictureOptions &options = {});

// Decodes a PNG file held in memory (`size` bytes at `data`); messages say "the PNG data"
// where load_png names the file.
Result<Bitmap> decode_png(const std::uint8_t *data, std::size_t size,
                          const PictureOptions &options = {});

// Reads the JPEG file at `path`.
Result<Bitmap> load_jpeg(const char *path, const PictureOptions &options = {});
// Decodes a JPEG file held in memory; messages say "the JPEG data".
Result<Bitmap> decode_jpeg(const std::uint8_t *data, std::size_t size,
                           const PictureOptions &options = {});

// A picture as grey levels, one byte a pixel, 0 black .. 255 white, rows top to bottom.
struct GrayPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> levels;  // width * height
};

// The grey level of a pixel of 8-bit samples as the loaders compute it: the BT.601 luminance
// 0.299 R + 0.587 G + 0.114 B of the stored values (no gamma), composited on white by `alpha`
// (255 opaque, 0 transparent: white), rounded to 0 (black) .. 255 (white).
constexpr std::uint8_t gray_level(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                  std::uint8_t alpha = 255) {
  const std::uint32_t luma1000 = 299u * r + 587u * g + 114u * b;               // luminance x 1000
  const std::uint32_t on_white = luma1000 * alpha + 255000u * (255u - alpha);  // x 255000
  return static_cast<std::uint8_t>((on_white + 127500u) / 255000u);
}
// The same for a grey sample.
constexpr std::uint8_t gray_level(std::uint8_t grey, std::uint8_t alpha) {
  return gray_level(grey, grey, grey, alpha);
}

// The grey levels of a row of `width` pixels of 8-bit samples, written to out[0 .. width):
// `channels` 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA), pixel x's first sample at
// samples + x * pixel_stride and the others `sample_stride` apart. Each as gray_level().
void gray_levels(const std::uint8_t *samples, int width, int channels, std::ptrdiff_t pixel_stride,
                 std::ptrdiff_t sample_stride, std::uint8_t *out);

// Whether a picture of width x height pixels may be made: invalid_argument when a side is not
// above 0 ("<what> of W x H pixels has no pixels"), picture_too_large past kMaxPicturePixels
// ("<what> of W x H pixels is more than the N pixels a picture may have").
Error check_picture_size(long long width, long long height, const char *what = "the picture");

// Fits, adjusts and dithers grey pixels as the loaders do a decoded file; messages say "the
// picture". Errors: invalid_argument (the options, or levels that are not width * height of
// them with both sides above 0), picture_too_large (more than kMaxPicturePixels),
// out_of_memory.
Result<Bitmap> from_gray(const GrayPixels &pixels, const PictureOptions &options = {});

// A picture in black, white and red: two bitmaps of one size, `black` set where the pixel is
// black, `red` where it is red (never both); white where neither is set.
struct RedBitmap {
  Bitmap black;
  Bitmap red;
};

// A picture as RGB bytes, 3 a pixel (red, green, blue), rows top to bottom.
struct RgbPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3
};

// A PNG or JPEG file (or one held in memory) in black, white and red; errors as load_picture.
Result<RedBitmap> load_picture_red(const char *path, const PictureOptions &options = {});
Result<RedBitmap> decode_picture_red(const std::uint8_t *data, std::size_t size,
                                     const PictureOptions &options = {},
                                     const char *name = nullptr);
// RGB pixels fitted and dithered to black, white and red; errors as from_gray.
Result<RedBitmap> from_rgb(const RgbPixels &pixels, const PictureOptions &options = {});

// Reads a PNG or a JPEG file, told apart by their first bytes (not by the name).
Result<Bitmap> load_picture(const char *path, const PictureOptions &options = {});
// The same for a file held in memory; `name` names it in messages (default "the picture data"),
// for example "standard input".
Result<Bitmap> decode_picture(const std::uint8_t *data, std::size_t size,
                              const PictureOptions &options = {}, const char *name = nullptr);

}  // namespace epd213
