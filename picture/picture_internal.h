// Steps of the picture loader, kept apart so each stays small: decoding to grey levels, then
// fitting and turning them into 1-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "epd213/picture.h"

namespace epd213::picture_internal {

using Gray = GrayPixels;

// Decodes PNG data; `label` names it in messages ("'x.png'" or "the PNG data").
Result<Gray> decode_gray(const std::uint8_t *data, std::size_t size, const char *label);
// The same from an open file, read from where it stands as the decoder needs its bytes.
Result<Gray> decode_gray_file(int fd, const char *label);

// Decodes JPEG data, turned upright as its EXIF orientation says.
Result<Gray> decode_jpeg_gray(const std::uint8_t *data, std::size_t size, const char *label);
// The EXIF orientation (1 .. 8) in the payload of an APP1 marker; 1 when there is none.
int exif_orientation(const std::uint8_t *app1, std::size_t size);
// `in` turned as EXIF orientation `orientation` asks, so that it reads upright.
Gray oriented(const Gray &in, int orientation);

// Where a width x height picture lands when fitted (contain) and centred in a box.
Rect fit_rect(int width, int height, int box_width, int box_height);

// The fitted, centred and dithered bitmap; `options` must be valid.
Result<Bitmap> to_bitmap(const Gray &gray, const PictureOptions &options, const char *label);

}  // namespace epd213::picture_internal
