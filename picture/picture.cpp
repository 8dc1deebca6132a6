// The picture loader's public face: options, reading the file, fitting and dithering.
#include "epd213/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "bayer.h"
#include "picture_internal.h"

namespace epd213 {
namespace picture_internal {
namespace {

// Source pixels that one result pixel covers along an axis, with the length of each overlap
// in units of 1/dst source pixel (the overlaps of one result pixel add up to src).
struct Spans {
  // The first three vectors run parallel, one entry per result pixel of the window, while
  // `overlap` is one flat list that holds the weights of all of them end to end. Weight k of
  // result pixel i is overlap[offset[i] + k] and belongs to source pixel first[i] + k.
  std::vector<int> first;           // per result pixel: its first source pixel
  std::vector<int> count;           // per result pixel: how many source pixels it covers
  std::vector<std::size_t> offset;  // per result pixel: where its overlaps start in `overlap`
  std::vector<long long> overlap;

  // Result pixels begin .. begin + n - 1 of `dst` (the window that is kept), as 0 .. n - 1.
  Spans(int src, int dst, int begin, int n) : first(n), count(n), offset(n) {
    // Neighbouring result pixels share at most one source pixel, so src + n entries are enough and
    // the list does not grow while it is filled.
    overlap.reserve(static_cast<std::size_t>(src) + n);
    for (int i = 0; i < n; ++i) {
      // Both axes are scaled up to whole numbers: a source pixel is `dst` long and a result pixel
      // `src` long. With src 5 and dst 2, result pixel 0 spans 0..5 and overlaps source pixels 0,
      // 1 and 2 by 2, 2 and 1; result pixel 1 spans 5..10 and overlaps pixels 2, 3 and 4 by 1, 2
      // and 2. When enlarging, a result pixel may lie within a single source pixel.
      const long long lo = 1LL * (begin + i) * src, hi = lo + src;
      // The end is exclusive, hence hi - 1: a source pixel that begins exactly at `hi` would
      // otherwise be counted with an overlap of 0, and for the last result pixel it would lie past
      // the end of the picture.
      const int j0 = static_cast<int>(lo / dst), j1 = static_cast<int>((hi - 1) / dst);
      first[i] = j0;
      count[i] = j1 - j0 + 1;
      offset[i] = overlap.size();
      for (int j = j0; j <= j1; ++j) {
        const long long a = lo > 1LL * j * dst ? lo : 1LL * j * dst;
        const long long b = hi < 1LL * (j + 1) * dst ? hi : 1LL * (j + 1) * dst;
        overlap.push_back(b - a);
      }
    }
  }
};

// Where a result pixel counted in the stored picture's directions lands in the upright result
// of width x height: at base + x * across + y * down.
struct Turn {
  // `base` is the index of the stored picture's first pixel, `across` the index step for one
  // stored pixel to the right and `down` the step for one stored row.
  std::ptrdiff_t base, across, down;

  Turn(int orientation, int width, int height) {
    const std::ptrdiff_t w = width, last_row = std::ptrdiff_t{height - 1} * width;
    // For orientation 6 and an upright result 2 wide and 3 high, base is 1, across 2 and down -1:
    // the stored top left pixel lands at the top right, and stored pixel (2, 1) lands at 1 + 4 - 1
    // = 4, the left pixel of the last row. Orientations 5 to 8 swap the axes, so there `across`
    // moves by whole rows. These cases must agree with those of stored_window().
    switch (orientation) {
      case 2: base = w - 1, across = -1, down = w; break;
      case 3: base = last_row + w - 1, across = -1, down = -w; break;
      case 4: base = last_row, across = 1, down = -w; break;
      case 5: base = 0, across = w, down = 1; break;
      case 6: base = w - 1, across = w, down = -1; break;
      case 7: base = last_row + w - 1, across = -w, down = -1; break;
      case 8: base = last_row, across = -w, down = 1; break;
      default: base = 0, across = 1, down = w; break;
    }
  }
};

// Area sampling of `gray` into width x height pixels in its stored directions, of which the
// window `keep` (in those pixels) is computed, each put into `out` where `turn` says. The sums
// are exact integers held in doubles, so a uniform area keeps its level exactly, and turning
// before or after sampling gives the same levels.
void resample(const GrayPixels &gray, int width, int height, const Rect &keep, const Turn &turn,
              std::vector<float> &out) {
  const int w = gray.width, h = gray.height;
  float *const upright = out.data();
  // At equal size each result pixel is one source pixel, so the levels are copied without building
  // spans. The copy still goes through `turn`, so a turned picture can take this path too.
  if (w == width && h == height) {
    for (int y = 0; y < keep.height; ++y) {
      const std::uint8_t *row =
          gray.levels.data() + static_cast<std::size_t>(keep.y + y) * w + keep.x;
      // The turn counts from the corner of the kept window, as x and y do here, while keep.x and
      // keep.y only move the place that is read in the source.
      const std::ptrdiff_t at = turn.base + y * turn.down;
      for (int x = 0; x < keep.width; ++x) upright[at + x * turn.across] = row[x];
    }
    return;
  }
  // The spans need the whole placed size as their scale and the window as the part to build.
  // `width` and `height` are narrowed to the window only afterwards; doing that first would change
  // the scale.
  const Spans across(w, width, keep.x, keep.width), down(h, height, keep.y, keep.height);
  width = keep.width;
  height = keep.height;
  // A result pixel's weights add up to w across and to h down, so their products add up to w * h.
  // Dividing by that makes a uniform area of level 200 come out as exactly 200.
  const double area = static_cast<double>(w) * h;  // of a result pixel, in these units
  std::vector<double> column_sums(static_cast<std::size_t>(w));
  // The sampling is split by axis: the source rows under a result row are first summed per column,
  // then those sums are combined for each result pixel. Overlapping rows are thus weighted once
  // per result row and not once per result pixel.
  for (int y = 0; y < height; ++y) {
    // The sums belong to one result row, so they start again from zero for the next.
    std::fill(column_sums.begin(), column_sums.end(), 0.0);
    for (int k = 0; k < down.count[y]; ++k) {
      const double weight = static_cast<double>(down.overlap[down.offset[y] + k]);
      const std::uint8_t *row =
          gray.levels.data() + static_cast<std::size_t>(down.first[y] + k) * w;
      for (int x = 0; x < w; ++x) column_sums[x] += weight * row[x];
    }
    const std::ptrdiff_t at = turn.base + y * turn.down;
    for (int x = 0; x < width; ++x) {
      double sum = 0;
      for (int k = 0; k < across.count[x]; ++k)
        sum += static_cast<double>(across.overlap[across.offset[x] + k]) *
               column_sums[across.first[x] + k];
      upright[at + x * turn.across] = static_cast<float>(sum / area);
    }
  }
}

// Floyd-Steinberg in serpentine order: `level(x, y)` gives each pixel's level in 256ths, and
// `black(x, y)` marks the pixels whose level, with the error it received, is below
// `threshold`. The errors are whole 16ths of a level, passed on as 7, 3, 5 and 1 256ths of
// them, so nothing of them is lost on the way; a pixel rounds what it received to 16ths.
template <typename Level, typename Black>
void diffuse(int width, int height, int threshold, Level level, Black black) {
  // Errors received from the row above, in 256ths, at x + 1 (0 and width + 1 take what falls
  // off the edges).
  std::vector<int> here(static_cast<std::size_t>(width) + 2), below(here.size());
  // Levels and received errors are compared in 256ths, so the threshold is scaled alike: 128
  // becomes 32768.
  const int black_below = threshold * 256;
  for (int y = 0; y < height; ++y) {
    // What the previous row collected in `below` becomes what this row receives. The swapped
    // buffer still holds errors that have been used already, so it has to be cleared before this
    // row adds to it.
    here.swap(below);
    std::fill(below.begin(), below.end(), 0);
    // Even rows run left to right and odd ones right to left, which keeps the errors from drifting
    // to one side. `step` mirrors the weights below along with the direction.
    const bool forward = y % 2 == 0;
    const int step = forward ? 1 : -1;
    int error = 0;  // of the previous pixel of the row, in 16ths
    for (int i = 0; i < width; ++i) {
      const int x = forward ? i : width - 1 - i;
      const auto at = static_cast<std::size_t>(x) + 1;
      // `error` is in 16ths, so 7 * error is 7/16 of it expressed in 256ths. With threshold 128
      // and two pixels of level 100, the first has 25608, goes black and leaves an error of 1600;
      // the second has 25600 + 8 + 11200 = 36808 and stays white.
      const int received = level(x, y) + here[at] + 8 + 7 * error;  // 256ths, rounding
      // The shift rounds down for negative values as well, so with the 8 added above the result is
      // the nearest 16th.
      const int in_16ths = received >> 4;
      if (received < black_below) {
        error = in_16ths;
        black(x, y);
      } else {
        // White stands for level 255, that is 4080 sixteenths. In the example above the second
        // pixel has 2300 sixteenths and passes on 2300 - 4080 = -1780, which darkens its
        // neighbours.
        error = in_16ths - 255 * 16;
      }
      // With the 7 carried along the row, the shares 3, 5 and 1 make up 16 sixteenths, so the
      // whole error is handed on. `at` is x + 1, which keeps at - step and at + step inside the
      // buffer at both ends of the row.
      below[at - step] += 3 * error;
      below[at] += 5 * error;
      below[at + step] += error;
    }
  }
}

// Atkinson's diffusion, left to right on every row, in place.
void atkinson(std::vector<float> &levels, int width, int height, float threshold) {
  // Errors go only to the same row or lower ones, so there is no test for y below 0. Shares that
  // fall off the sides or the bottom are dropped.
  auto add = [&](int x, int y, float e) {
    if (x >= 0 && x < width && y < height) levels[static_cast<std::size_t>(y) * width + x] += e;
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float &level = levels[static_cast<std::size_t>(y) * width + x];
      const float new_level = level < threshold ? 0.0f : 255.0f;
      // An eighth of the error goes to each of six neighbours, so a quarter of it is given up.
      // That makes contrast stronger than with Floyd-Steinberg, and light and dark areas lose some
      // detail.
      const float e = (level - new_level) / 8;
      // The pixel is settled in place as 0 or 255 and the errors go to pixels not yet visited, so
      // it is not changed again. The closing loop of to_bitmap() turns these levels into bits.
      level = new_level;
      add(x + 1, y, e);
      add(x + 2, y, e);
      add(x - 1, y + 1, e);
      add(x, y + 1, e);
      add(x + 1, y + 1, e);
      add(x, y + 2, e);
    }
}

// Ordered dithering: every level becomes 0 or 255 against its Bayer cell.
void ordered(std::vector<float> &levels, int width, int height, float threshold) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float &level = levels[static_cast<std::size_t>(y) * width + x];
      // The threshold moves the whole pattern by its distance from 128: a matrix entry of 10 gives
      // a limit of 42 at threshold 128 and of 14 at threshold 100. The matrix is laid from the top
      // left of the kept window, not of the box.
      const float cell = 4.0f * detail::kBayer[y % 8][x % 8] + 2.0f + threshold - 128.0f;
      level = level < cell ? 0.0f : 255.0f;
    }
}

// Brightness and contrast, in place.
void adjust(std::vector<float> &levels, int brightness, int contrast) {
  if (brightness == 0 && contrast == 100) return;
  // Contrast stretches the levels about 128 and brightness is added after it, so it is not scaled.
  // With contrast 200 and brightness 10, level 100 becomes -28 * 2 + 128 + 10 = 82; contrast 0
  // turns every level into 128 plus the brightness.
  const float factor = static_cast<float>(contrast) / 100.0f;
  for (float &level : levels)
    level = std::clamp((level - 128.0f) * factor + 128.0f + static_cast<float>(brightness), 0.0f,
                       255.0f);
}

}  // namespace

// Gives the largest centred rectangle of the picture's shape that fits inside the box. Both sides
// of the picture must be above 0, as they are divisors here. A picture of 400 x 300 in a box of
// 250 x 122 becomes {43, 0, 163, 122}.
Rect fit_rect(int width, int height, int box_width, int box_height) {
  if (width == box_width && height == box_height) return {0, 0, width, height};
  // The two shapes are compared by cross-multiplying, which needs no fractions; the products can
  // exceed an int.
  const long long w_by_box_h = 1LL * width * box_height, h_by_box_w = 1LL * height * box_width;
  int w, h;
  if (w_by_box_h <= h_by_box_w) {  // the box's height limits
    h = box_height;
    // Adding half the divisor, with both parts doubled to stay whole, rounds to the nearest pixel:
    // (97600 + 300) / 600 gives 163 for the picture above.
    w = static_cast<int>((2 * w_by_box_h + height) / (2LL * height));
  } else {
    w = box_width;
    h = static_cast<int>((2 * h_by_box_w + width) / (2LL * width));
  }
  // A very thin picture may round to no width at all: 1 x 1000 in a box of 250 x 122 gives 0,
  // which is raised to 1 so that something is drawn.
  w = w < 1 ? 1 : (w > box_width ? box_width : w);
  h = h < 1 ? 1 : (h > box_height ? box_height : h);
  return {(box_width - w) / 2, (box_height - h) / 2, w, h};
}

// The counterpart of fit_rect() that fills the box: the other side sets the scale, and the
// rectangle may start at a negative offset and reach past the box. A picture of 400 x 300 over 250
// x 122 becomes {0, -33, 250, 188}; to_bitmap() cuts off what lies outside.
Rect cover_rect(int width, int height, int box_width, int box_height) {
  if (width == box_width && height == box_height) return {0, 0, width, height};
  const long long w_by_box_h = 1LL * width * box_height, h_by_box_w = 1LL * height * box_width;
  long long w, h;
  if (w_by_box_h >= h_by_box_w) {  // the box's height sets the scale; the sides are cut
    h = box_height;
    w = std::max<long long>((2 * w_by_box_h + height) / (2LL * height), box_width);
  } else {
    w = box_width;
    h = std::max<long long>((2 * h_by_box_w + width) / (2LL * width), box_height);
  }
  // A picture of extreme shape scales to more than an int across; only the box is kept.
  const long long limit = 1LL << 30;
  w = std::min(w, limit);
  h = std::min(h, limit);
  return {static_cast<int>((box_width - w) / 2), static_cast<int>((box_height - h) / 2),
          static_cast<int>(w), static_cast<int>(h)};
}

// Where the whole upright picture goes in the box's pixels, possibly beyond its edges.
// decode_jpeg_gray() uses the same answer to pick its decoding scale, so a change here also
// changes how far a JPEG is scaled down before the fit.
Rect placement(int width, int height, const PictureOptions &options) {
  if (options.fit_width == 0 && options.fit_height == 0) return {0, 0, width, height};
  const int bw = options.fit_width, bh = options.fit_height;
  switch (options.fit) {
    case Fit::cover: return cover_rect(width, height, bw, bh);
    // The picture keeps its size and is centred: 300 x 100 in a box of 250 x 122 starts at x = -25
    // and y = 11.
    case Fit::none: return {(bw - width) / 2, (bh - height) / 2, width, height};
    case Fit::contain: break;
  }
  return fit_rect(width, height, bw, bh);
}

// The stored-direction pixels of a picture placed as `upright_width` x `upright_height` that
// land in `upright` (a rectangle of the upright picture) under EXIF `orientation`.
Rect stored_window(const Rect &upright, int orientation, int upright_width, int upright_height) {
  const int u0 = upright.x, u1 = upright.right(), v0 = upright.y, v1 = upright.bottom();
  const int uw = upright_width, uh = upright_height;
  // This is the inverse of the mapping in Turn, applied to a window. For orientation 6 a stored
  // column is an upright row and stored rows count from the upright right edge, so in a picture
  // 100 wide the window x 10..30, y 5..15 (ends excluded) is read from {5, 70, 10, 20}.
  switch (orientation) {
    case 2: return {uw - u1, v0, u1 - u0, v1 - v0};
    case 3: return {uw - u1, uh - v1, u1 - u0, v1 - v0};
    case 4: return {u0, uh - v1, u1 - u0, v1 - v0};
    case 5: return {v0, u0, v1 - v0, u1 - u0};
    case 6: return {v0, uw - u1, v1 - v0, u1 - u0};
    case 7: return {uh - v1, uw - u1, v1 - v0, u1 - u0};
    case 8: return {uh - v1, u0, v1 - v0, u1 - u0};
    default: return upright;
  }
}

// Turns decoded levels into a one-bit picture of the box's size: place, sample and turn, adjust,
// then dither. `gray` may be smaller than the upright size it stands for, as a JPEG scaled down
// while decoding is, so the placement goes by `upright` and the sampling by the pixels present.
Result<Bitmap> to_bitmap(const GrayPixels &gray, const Upright &upright,
                         const PictureOptions &options, const char *label) {
  const bool own_size = options.fit_width == 0 && options.fit_height == 0;
  const int width = upright.upright_width(gray), height = upright.upright_height(gray);
  const int box_width = own_size ? width : options.fit_width;
  const int box_height = own_size ? height : options.fit_height;
  const Rect whole = placement(width, height, options);
  // What of it lies in the box; the levels are computed for that part only.
  const Rect place = intersect(whole, {0, 0, box_width, box_height});
  try {
    Bitmap bitmap(box_width, box_height);
    // With Fit::none or cover offsets nothing guarantees an overlap by itself, so an empty one is
    // answered here, before any buffer or span is built for it.
    if (place.empty()) return bitmap;
    const std::size_t row_bytes = bitmap.row_bytes();
    std::uint8_t *const bits = bitmap.bits.data();
    // Sets one pixel, counted from the corner of the kept part, with the leftmost pixel of a byte
    // in its highest bit: column 10 is bit 0x20 of byte 1. It writes through a raw pointer, so the
    // bitmap's bits must not be reallocated while dithering runs.
    const auto mark = [&place, bits, row_bytes](int x, int y) {
      const int column = place.x + x;
      bits[static_cast<std::size_t>(place.y + y) * row_bytes +
           static_cast<std::size_t>(column / 8)] |=
          static_cast<std::uint8_t>(0x80u >> (column % 8));
    };
    const int w = place.width;
    // Each of these conditions rules out a step that would change or move a level: turning,
    // cutting, scaling and adjusting. A new option that alters levels has to be tested here too,
    // or it would have no effect on pictures that take this path.
    if (options.dither == Dither::floyd_steinberg && upright.orientation == 1 && whole == place &&
        gray.width == w && gray.height == place.height && options.brightness == 0 &&
        options.contrast == 100) {  // the levels as they are: no copy of them
      const std::uint8_t *const stored = gray.levels.data();
      diffuse(
          w, place.height, options.threshold,
          [stored, w](int x, int y) {
            // A shift by 8 gives the 256ths that diffuse() expects, the same values the general
            // path reaches by rounding.
            return stored[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] << 8;
          },
          mark);
      return bitmap;
    }
    std::vector<float> levels(static_cast<std::size_t>(place.width) * place.height);
    const bool turned = upright.turned();
    // The kept part in the coordinates of the whole placed picture. For a picture placed at {0,
    // -33, 250, 188} over a box of 250 x 122 it is {0, 33, 250, 122}.
    const Rect seen = {place.x - whole.x, place.y - whole.y, place.width, place.height};
    // resample() works in stored directions, so a turned picture swaps the sides of its placed
    // size. The Turn takes the upright size of the kept part alone, since `levels` holds just that
    // part.
    resample(gray, turned ? whole.height : whole.width, turned ? whole.width : whole.height,
             stored_window(seen, upright.orientation, whole.width, whole.height),
             Turn(upright.orientation, place.width, place.height), levels);
    auto threshold = static_cast<float>(options.threshold);
    // The adjustment comes before any dithering, so that the thresholds and the errors passed on
    // are those of the adjusted levels.
    adjust(levels, options.brightness, options.contrast);
    switch (options.dither) {
      case Dither::floyd_steinberg:
        diffuse(
            w, place.height, options.threshold,
            [&levels, w](int x, int y) {
              return static_cast<int>(std::lround(
                  levels[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] * 256.0f));
            },
            mark);
        // diffuse() has already marked its pixels. Going on to the closing loop would mark them a
        // second time by the plain levels, without the errors.
        return bitmap;
      case Dither::atkinson: atkinson(levels, place.width, place.height, threshold); break;
      case Dither::ordered:
        ordered(levels, place.width, place.height, threshold);
        // The caller's value would no longer do: with 256 the 255s would be marked as well, and
        // with 0 nothing would be.
        threshold = 128.0f;  // the levels are 0 or 255 now
        break;
      case Dither::threshold: break;
    }
    for (int y = 0; y < place.height; ++y)
      for (int x = 0; x < place.width; ++x)
        if (levels[static_cast<std::size_t>(y) * place.width + x] < threshold) mark(x, y);
    return bitmap;
  } catch (const std::bad_alloc &) {
    return Error(Errc::out_of_memory,
                 "cannot read %s: not enough memory to fit it into %d x %d pixels", label,
                 box_width, box_height);
  }
}

// Runs to_bitmap() twice over the same geometry, once for the grey levels and once for the reds.
// Low red levels are the ones that get marked, as dark ones are for black. `gray` must have been
// decoded with reds.
Result<RedBitmap> to_red_bitmap(const Gray &gray, const PictureOptions &options,
                                const char *label) {
  Result<Bitmap> black = to_bitmap(gray, gray, options, label);
  if (!black.ok()) return black.error();
  // The reds are passed as if they were grey levels, while `gray` itself still supplies the
  // orientation and upright size, so both bitmaps line up pixel for pixel.
  GrayPixels redness;
  redness.width = gray.width;
  redness.height = gray.height;
  try {
    redness.levels = gray.reds;
  } catch (const std::bad_alloc &) {
    return Error(Errc::out_of_memory, "cannot read %s: not enough memory", label);
  }
  PictureOptions plain = options;  // brightness and contrast are the grey levels' only
  plain.brightness = 0;
  plain.contrast = 100;
  Result<Bitmap> red = to_bitmap(redness, gray, plain, label);
  if (!red.ok()) return red.error();
  // Where both bitmaps mark a pixel, red wins: black 0xF0 with red 0x3C leaves black 0xC0. One
  // index serves both, as the same options give them the same size.
  for (std::size_t i = 0; i < black->bits.size(); ++i)
    black->bits[i] = static_cast<std::uint8_t>(black->bits[i] & ~red->bits[i]);
  return RedBitmap{std::move(*black), std::move(*red)};
}

}  // namespace picture_internal

namespace {

constexpr long long kMaxFileBytes = 256LL * 1024 * 1024;

// The public entry points reach this before any decoding, and the code behind them relies on it:
// box sides that are both 0 or both positive, and enum values that their switches know. An Error
// without a code means that the options are fine.
Error check(const PictureOptions &options) {
  const int w = options.fit_width, h = options.fit_height;
  // Either both sides are 0 or both are positive; 250 x 0 is refused, not read as one free side.
  if (!(w == 0 && h == 0) && (w <= 0 || h <= 0))
    return {Errc::invalid_argument,
            "the picture's box of %d x %d pixels is not a size: give both sides above 0, or 0 x 0 "
            "for the picture's own size",
            w, h};
  if (1LL * w * h > kMaxPicturePixels)
    return {Errc::invalid_argument,
            "the picture's box of %d x %d pixels is more than the %ld a picture may have", w, h,
            kMaxPicturePixels};
  // 256 is allowed because levels are compared with "below": it is the one value that makes even
  // level 255 black in a plain threshold.
  if (options.threshold < 0 || options.threshold > 256)
    return {Errc::invalid_argument, "the picture threshold %d is outside 0 .. 256",
            options.threshold};
  if (options.fit != Fit::contain && options.fit != Fit::cover && options.fit != Fit::none)
    return {Errc::invalid_argument, "the picture fit %d is not a Fit value",
            static_cast<int>(options.fit)};
  if (options.dither != Dither::floyd_steinberg && options.dither != Dither::threshold &&
      options.dither != Dither::atkinson && options.dither != Dither::ordered)
    return {Errc::invalid_argument, "the picture dither %d is not a Dither value",
            static_cast<int>(options.dither)};
  if (options.brightness < -255 || options.brightness > 255)
    return {Errc::invalid_argument, "the picture brightness %d is outside -255 .. 255",
            options.brightness};
  if (options.contrast < 0 || options.contrast > 1000)
    return {Errc::invalid_argument, "the picture contrast %d is outside 0 .. 1000",
            options.contrast};
  return {};
}

enum class Format { png, jpeg, sniffed };

Result<picture_internal::Gray> decode(const std::uint8_t *data, std::size_t size,
                                      const PictureOptions &options, const char *label,
                                      Format format, bool reds) {
  // The first byte alone picks the decoder here. Null data with a size above 0 matches no branch
  // and goes on to decode_gray() with the format still `sniffed`.
  if (format == Format::sniffed) {
    if (size == 0) return Error(Errc::not_picture, "cannot read %s: the file is empty", label);
    if (data != nullptr && data[0] == 0x89)
      format = Format::png;
    else if (data != nullptr && data[0] == 0xFF)
      format = Format::jpeg;
    else if (data != nullptr)
      return Error(Errc::not_picture, "cannot read %s: neither a PNG nor a JPEG file", label);
  }
  // Only the JPEG decoder takes the options, since it can scale down while decoding and needs to
  // know the fitted size for that.
  return format == Format::jpeg
             ? picture_internal::decode_jpeg_gray(data, size, options, label, reds)
             : picture_internal::decode_gray(data, size, label, reds);
}

// Closes the descriptor on each way out of load(). A copy would close it twice, so it stays a
// local that is not passed on; the decoder gets the bare number.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The error number is a parameter and not read from errno here, so that load() can also report a
// directory, for which no call has failed.
Error file_error(const char *label, int error) {
  if (error == ENOENT || error == ENOTDIR)
    return {Errc::file_not_found, "cannot read %s: no such file", label};
  if (error == EACCES || error == EPERM)
    return {Errc::file_unreadable, "cannot read %s: permission denied", label};
  if (error == EISDIR)
    return {Errc::file_unreadable, "cannot read %s: it is a directory, not a file", label};
  return {Errc::file_unreadable, "cannot read %s: %s", label, std::strerror(error)};
}

// Reads the file at `path` and decodes it as `format`, with reds if asked.
Result<picture_internal::Gray> load(const char *path, const PictureOptions &options, Format format,
                                    bool reds, char (&label)[192]) {
  if (Error e = check(options); !e.ok()) return e;
  if (path == nullptr || *path == '\0')
    return Error(Errc::invalid_argument, "no picture file was named: give the path of a %s file",
                 format == Format::png    ? "PNG"
                 : format == Format::jpeg ? "JPEG"
                                          : "PNG or JPEG");
  // `label` is a reference to the caller's array, so sizeof gives 192 and a longer path is cut off
  // there. The caller owns it because to_bitmap() needs it for messages after load() has returned.
  std::snprintf(label, sizeof label, "'%s'", path);

  const Fd file{::open(path, O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return file_error(label, errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return file_error(label, errno);
  // Opening a directory for reading succeeds, so it has to be told apart by its mode.
  if (S_ISDIR(info.st_mode)) return file_error(label, EISDIR);
  // The size is meaningful for regular files; a pipe's length is unknown until it has been read,
  // so the loop below checks as it goes.
  if (S_ISREG(info.st_mode) && info.st_size > kMaxFileBytes)
    return Error(Errc::picture_too_large, "cannot read %s: the file is larger than %lld MiB", label,
                 kMaxFileBytes / (1024 * 1024));

  // A PNG file is read as the decoder needs its bytes, so memory stays bounded however large
  // the file is; a JPEG one (or one that cannot be peeked at, such as a pipe) is read whole.
  std::uint8_t first = 0;
  // pread() leaves the file position at 0, so whichever reader follows still gets the first byte.
  const bool png = format == Format::png || (format == Format::sniffed && S_ISREG(info.st_mode) &&
                                             ::pread(file.fd, &first, 1, 0) == 1 && first == 0x89);
  if (png) return picture_internal::decode_gray_file(file.fd, label, reds);

  std::vector<std::uint8_t> bytes;
  try {
    // The extra byte leaves room to see the end of the file: for 1000 bytes the first read fills
    // 1000 of 1001, and the second returns 0 without the buffer having to grow.
    bytes.resize(S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 65536);
    std::size_t used = 0;
    for (;;) {
      // A full buffer must grow before the next read: asking for 0 bytes would return 0 and look
      // like the end of the file. This happens for streams and for a file that has grown since
      // fstat().
      if (used == bytes.size()) {
        if (static_cast<long long>(bytes.size()) > kMaxFileBytes)
          return Error(Errc::picture_too_large, "cannot read %s: the file is larger than %lld MiB",
                       label, kMaxFileBytes / (1024 * 1024));
        bytes.resize(bytes.size() * 2);
      }
      const ssize_t got = ::read(file.fd, bytes.data() + used, bytes.size() - used);
      // A signal interrupted the read before it delivered anything, so it is simply tried again.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return file_error(label, errno);
      if (got == 0) break;
      used += static_cast<std::size_t>(got);
    }
    // Cuts the buffer to what was read, so that the decoder does not take the zeros behind it for
    // data. An empty file ends up with size 0, which the decoding functions report as such.
    bytes.resize(used);
  } catch (const std::bad_alloc &) {
    return Error(Errc::out_of_memory, "cannot read %s: not enough memory for the file", label);
  }
  return decode(bytes.data(), bytes.size(), options, label, format, reds);
}

Result<Bitmap> load_bitmap(const char *path, const PictureOptions &options, Format format) {
  char label[192] = "";
  Result<picture_internal::Gray> gray = load(path, options, format, false, label);
  if (!gray.ok()) return gray.error();
  return picture_internal::to_bitmap(*gray, options, label);
}

Result<Bitmap> decode_bitmap(const std::uint8_t *data, std::size_t size,
                             const PictureOptions &options, const char *label, Format format) {
  Result<picture_internal::Gray> gray = decode(data, size, options, label, format, false);
  if (!gray.ok()) return gray.error();
  return picture_internal::to_bitmap(*gray, options, label);
}

}  // namespace

Result<Bitmap> decode_png(const std::uint8_t *data, std::size_t size,
                          const PictureOptions &options) {
  if (Error e = check(options); !e.ok()) return e;
  return decode_bitmap(data, size, options, "the PNG data", Format::png);
}

Result<Bitmap> decode_jpeg(const std::uint8_t *data, std::size_t size,
                           const PictureOptions &options) {
  if (Error e = check(options); !e.ok()) return e;
  return decode_bitmap(data, size, options, "the JPEG data", Format::jpeg);
}

Result<Bitmap> decode_picture(const std::uint8_t *data, std::size_t size,
                              const PictureOptions &options, const char *name) {
  if (Error e = check(options); !e.ok()) return e;
  return decode_bitmap(data, size, options, name != nullptr ? name : "the picture data",
                       Format::sniffed);
}

// The strides let one loop serve both layouts: for interleaved RGB the pixel stride is 3 and the
// sample stride 1, for separate planes the pixel stride is 1 and the sample stride the distance
// between planes. `out` takes `width` bytes.
void gray_levels(const std::uint8_t *samples, int width, int channels, std::ptrdiff_t pixel_stride,
                 std::ptrdiff_t sample_stride, std::uint8_t *out) {
  const std::ptrdiff_t s = sample_stride;
  const std::uint8_t *p = samples;
  switch (channels) {
    case 1:
      for (int x = 0; x < width; ++x, p += pixel_stride) out[x] = p[0];
      break;
    case 2:
      for (int x = 0; x < width; ++x, p += pixel_stride) out[x] = gray_level(p[0], p[s]);
      break;
    // The weights add up to 1000 and the 500 rounds to nearest: samples 200, 100 and 50 give
    // (124200 + 500) / 1000 = 124.
    case 3:  // gray_level() of opaque pixels: (255 L + 127500) / 255000 is (L + 500) / 1000
      for (int x = 0; x < width; ++x, p += pixel_stride)
        out[x] =
            static_cast<std::uint8_t>((299u * p[0] + 587u * p[s] + 114u * p[2 * s] + 500u) / 1000u);
      break;
    // Channel counts other than 1 to 3 are read as four samples a pixel.
    default:
      for (int x = 0; x < width; ++x, p += pixel_stride)
        out[x] = gray_level(p[0], p[s], p[2 * s], p[3 * s]);
      break;
  }
}

Error check_picture_size(long long width, long long height, const char *what) {
  if (width <= 0 || height <= 0)
    return {Errc::invalid_argument, "%s of %lld x %lld pixels has no pixels", what, width, height};
  // Dividing the limit avoids a product that could overflow. With a limit of 100 and a height of
  // 30 the quotient is 3, so a width of 4 is refused, as 120 pixels would be.
  if (width > kMaxPicturePixels / height)
    return {Errc::picture_too_large,
            "%s of %lld x %lld pixels is more than the %ld pixels a picture may have",
            what,
            width,
            height,
            kMaxPicturePixels};
  return {};
}

namespace {

// The limit of a picture given as pixels (from_gray(), from_rgb()).
Error within_limit(int width, int height) {
  if (1LL * width * height > kMaxPicturePixels)
    return Error(Errc::picture_too_large,
                 "cannot read the picture: %d x %d pixels is more than the %ld a picture may have",
                 width, height, kMaxPicturePixels);
  return {};
}

}  // namespace

// The pixels come from the caller, so their count is checked against the sides before to_bitmap()
// indexes by them. A default Upright is passed because raw pixels carry no orientation.
Result<Bitmap> from_gray(const GrayPixels &pixels, const PictureOptions &options) {
  if (Error e = check(options); !e.ok()) return e;
  const long long count = 1LL * pixels.width * pixels.height;
  if (pixels.width <= 0 || pixels.height <= 0 ||
      pixels.levels.size() != static_cast<std::size_t>(count))
    return Error(Errc::invalid_argument,
                 "the picture's %zu grey levels are not %d x %d pixels with both sides above 0",
                 pixels.levels.size(), pixels.width, pixels.height);
  if (Error e = within_limit(pixels.width, pixels.height); !e.ok()) return e;
  return picture_internal::to_bitmap(pixels, picture_internal::Upright{}, options, "the picture");
}

Result<Bitmap> load_png(const char *path, const PictureOptions &options) {
  return load_bitmap(path, options, Format::png);
}

Result<Bitmap> load_jpeg(const char *path, const PictureOptions &options) {
  return load_bitmap(path, options, Format::jpeg);
}

Result<Bitmap> load_picture(const char *path, const PictureOptions &options) {
  return load_bitmap(path, options, Format::sniffed);
}

// Asks load() for the reds as well, which to_red_bitmap() needs; the plain loaders leave them out
// and save that memory.
Result<RedBitmap> load_picture_red(const char *path, const PictureOptions &options) {
  char label[192] = "";
  Result<picture_internal::Gray> gray = load(path, options, Format::sniffed, true, label);
  if (!gray.ok()) return gray.error();
  return picture_internal::to_red_bitmap(*gray, options, label);
}

Result<RedBitmap> decode_picture_red(const std::uint8_t *data, std::size_t size,
                                     const PictureOptions &options, const char *name) {
  if (Error e = check(options); !e.ok()) return e;
  const char *label = name != nullptr ? name : "the picture data";
  Result<picture_internal::Gray> gray = decode(data, size, options, label, Format::sniffed, true);
  if (!gray.ok()) return gray.error();
  return picture_internal::to_red_bitmap(*gray, options, label);
}

// Builds the same pair of grey and red levels that a decoder with reds would give, then joins the
// common path. The size limit is checked before the two buffers are allocated.
Result<RedBitmap> from_rgb(const RgbPixels &pixels, const PictureOptions &options) {
  if (Error e = check(options); !e.ok()) return e;
  const long long count = 1LL * pixels.width * pixels.height;
  if (pixels.width <= 0 || pixels.height <= 0 ||
      pixels.rgb.size() != static_cast<std::size_t>(count) * 3)
    return Error(Errc::invalid_argument,
                 "the picture's %zu RGB bytes are not %d x %d pixels of 3 with both sides above 0",
                 pixels.rgb.size(), pixels.width, pixels.height);
  if (Error e = within_limit(pixels.width, pixels.height); !e.ok()) return e;
  picture_internal::Gray gray;
  try {
    gray.width = pixels.width;
    gray.height = pixels.height;
    gray.levels.resize(static_cast<std::size_t>(count));
    gray.reds.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < gray.levels.size(); ++i) {
      const unsigned r = pixels.rgb[3 * i], g = pixels.rgb[3 * i + 1], b = pixels.rgb[3 * i + 2];
      gray.levels[i] = gray_level(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                  static_cast<std::uint8_t>(b));
      // Uses the same gray_level() and red_level() as the JPEG decoder's RGB rows, so equal
      // colours give equal levels from either source.
      gray.reds[i] = picture_internal::red_level(r, g, b);
    }
  } catch (const std::bad_alloc &) {
    return Error(Errc::out_of_memory, "cannot read the picture: not enough memory");
  }
  return picture_internal::to_red_bitmap(gray, options, "the picture");
}

}  // namespace epd213
