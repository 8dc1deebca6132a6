// Steps of the picture loader, kept apart so each stays small: decoding to grey levels, then
// fitting and turning them into 1-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "epd213/picture.h"

namespace epd213::picture_internal {

// How the stored rows turn upright (EXIF 1 .. 8; they are turned while being fitted), and the
// upright picture's size at full scale, which its fit follows where the levels hold a reduced
// decode of it; 0 x 0: the stored size, turned.
struct Upright {
  int orientation = 1;
  int full_width = 0;
  int full_height = 0;

  bool turned() const { return orientation >= 5; }  // 5 .. 8 swap the sides
  int upright_width(const GrayPixels &p) const {
    return full_width > 0 ? full_width : turned() ? p.height : p.width;
  }
  int upright_height(const GrayPixels &p) const {
    return full_height > 0 ? full_height : turned() ? p.width : p.height;
  }
};

// A decoded picture: its grey levels as stored (0 black .. 255 white, rows top to bottom) and
// how they turn upright; decoded with reds, also each pixel's redness as a grey level
// (red_level(): 0 the reddest), else `reds` is empty.
struct Gray : GrayPixels, Upright {
  std::vector<std::uint8_t> reds;
};

// A pixel's redness, R - max(G, B) composited on white (`alpha` 255 opaque), as a grey level:
// 255 - redness, so that the dithering that makes dark pixels black makes red ones red.
inline std::uint8_t red_level(unsigned r, unsigned g, unsigned b, unsigned alpha = 255) {
  const unsigned most = g > b ? g : b;
  const unsigned redness = r > most ? r - most : 0;  // white under a transparent pixel: none
  return static_cast<std::uint8_t>(255u - (redness * alpha + 127u) / 255u);
}

// Decodes PNG data; `label` names it in messages ("'x.png'" or "the PNG data").
Result<Gray> decode_gray(const std::uint8_t *data, std::size_t size, const char *label,
                         bool reds = false);
// The same from an open file, read from where it stands as the decoder needs its bytes.
Result<Gray> decode_gray_file(int fd, const char *label, bool reds = false);

// Decodes JPEG data with the orientation its EXIF gives. Where `options` fits the picture into
// fewer pixels, the decoder scales it down as it decodes (n / 8 of each side), no further than
// to the fitted size: the levels are then a reduced picture, and `full_width` x `full_height`
// its upright size.
Result<Gray> decode_jpeg_gray(const std::uint8_t *data, std::size_t size,
                              const PictureOptions &options, const char *label, bool reds = false);
// The EXIF orientation (1 .. 8) in the payload of an APP1 marker; 1 when there is none.
int exif_orientation(const std::uint8_t *app1, std::size_t size);
// The fewest eighths n (1 .. 8) of a width x height JPEG that a decode may keep, whose
// ceil(width n / 8) x ceil(height n / 8) pixels are still at least need_width x need_height.
int jpeg_scale_eighths(int width, int height, int need_width, int need_height);

// Where a width x height picture lands when fitted (contain) and centred in a box.
Rect fit_rect(int width, int height, int box_width, int box_height);
// Where a width x height picture lands when it covers a box, centred: it may reach past the
// box's sides (a negative x or y).
Rect cover_rect(int width, int height, int box_width, int box_height);
// Where an upright width x height picture lands in the result that `options` asks for; with
// Fit::cover and Fit::none it may reach past the box, which cuts it off.
Rect placement(int width, int height, const PictureOptions &options);

// The fitted, centred and dithered bitmap of `gray` turned as `upright` says; `options` must
// be valid.
Result<Bitmap> to_bitmap(const GrayPixels &gray, const Upright &upright,
                         const PictureOptions &options, const char *label);
inline Result<Bitmap> to_bitmap(const Gray &gray, const PictureOptions &options,
                                const char *label) {
  return to_bitmap(gray, gray, options, label);
}
// The black, white and red picture of `gray` decoded with reds (see epd213/picture.h).
Result<RedBitmap> to_red_bitmap(const Gray &gray, const PictureOptions &options, const char *label);

}  // namespace epd213::picture_internal
