// Shared vocabulary of the epd213 API: colours, rectangles, the panel's frame, 1-bit bitmaps.
//
// Coordinates are the landscape view of the glass unless a type says otherwise: for the default
// panel 250 pixels across (x, to the right) and 122 down (y, downwards), (0, 0) at the top left;
// other panels' sizes are in their FrameShape (epd213/panels.h).
//
// The two 1-bit formats, Frame (the glass as the panel's RAM takes it) and Bitmap (a picture of
// any size), read and write the same way: pixel(x, y) gives the Color, set(x, y, color) stores
// one, as Canvas::pixel and Canvas::set_pixel do. Their bytes differ, and matter only to code
// that handles the bytes itself: a set bit is white in a Frame (the RAM's polarity) and black
// (ink) in a Bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace epd213 {

// The default panel's glass (213-ssd1680): 250 landscape columns (its gates) by 122 rows (its
// sources). Other panels tell their size in their FrameShape (epd213/panels.h).
inline constexpr int kGlassWidth = 250;
inline constexpr int kGlassHeight = 122;

// red is shown only by a tri-colour panel's Frame (FrameShape::planes 2).
enum class Color : std::uint8_t { black = 0, white = 1, red = 2 };

// A rectangle: x, y of its top left corner, width and height in pixels. Empty when either
// size is 0 or less.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  constexpr bool empty() const { return width <= 0 || height <= 0; }
  constexpr int right() const { return x + width; }    // one past the last column
  constexpr int bottom() const { return y + height; }  // one past the last row
  constexpr bool operator==(const Rect &) const = default;
};

// The part of `a` that lies inside `b`; an empty rectangle when they do not meet.
constexpr Rect intersect(const Rect &a, const Rect &b) {
  const int x0 = a.x > b.x ? a.x : b.x;
  const int y0 = a.y > b.y ? a.y : b.y;
  const int x1 = a.right() < b.right() ? a.right() : b.right();
  const int y1 = a.bottom() < b.bottom() ? a.bottom() : b.bottom();
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// The default panel's landscape view: column x is gate x, row y is source source_of_row(y). The
// mapping is its own inverse: source s is row source_of_row(s).
constexpr int source_of_row(int y) { return kGlassHeight - 1 - y; }

// How a panel's glass lies in a Frame, as the panel's RAM takes it: rows() RAM rows (gates) of
// row_bytes() bytes of 8 sources, bit 7 the lowest source. The landscape view (width x height,
// the longer side across) runs one of two ways:
//   x_along_gates (the 2.13" and 2.9" panels): landscape column x is RAM row x, landscape row y
//     is source height - 1 - y (the default panel: source_of_row(y));
//   otherwise (1.54", 4.2"): landscape row y is RAM row y, column x is source x.
// A tri-colour panel's frame has a second plane of the same layout after the first: a set bit
// there is red.
struct FrameShape {
  int width = kGlassWidth;
  int height = kGlassHeight;
  bool x_along_gates = true;
  int planes = 1;

  constexpr int sources() const { return x_along_gates ? height : width; }
  constexpr int rows() const { return x_along_gates ? width : height; }
  constexpr int row_bytes() const { return (sources() + 7) / 8; }
  constexpr int plane_bytes() const { return rows() * row_bytes(); }
  constexpr int bytes() const { return plane_bytes() * planes; }
  constexpr bool operator==(const FrameShape &) const = default;
};

// What the glass shows, laid out the way the panel's RAM takes it (FrameShape), in `bytes`,
// sent in memory order with the RAM's X address counting up from byte 0. A set bit is white in
// the black/white plane and red in the red plane. For the default panel (the default shape):
// landscape pixel (x, y) is gate x, source 121 - y: bit 0x80 >> (s % 8) of byte
// x * kRowBytes + s / 8, with s = 121 - y; the low six bits of each row's last byte (sources
// 122-127) are not on the glass.
//
// A Frame holds up to kCapacity bytes inline (the 4.2" panel's 400 x 300), so it allocates
// nothing; only shape.bytes() of them are the picture.
struct Frame {
  // The default panel's layout.
  static constexpr int kRows = kGlassWidth;
  static constexpr int kRowBytes = 16;
  static constexpr int kBytes = kRows * kRowBytes;
  static constexpr int kCapacity = 15'000;

  std::uint8_t bytes[kCapacity];
  FrameShape shape = {};
  // set(x, y, Color::red) was asked of a frame without a red plane (the pixel was made black):
  // a panel refuses such a frame.
  bool red_dropped = false;

  constexpr std::size_t index(int x, int y) const {
    const int row = shape.x_along_gates ? x : y;
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(shape.row_bytes()) +
           static_cast<std::size_t>(source(x, y)) / 8;
  }
  constexpr std::uint8_t mask(int x, int y) const {
    return static_cast<std::uint8_t>(0x80u >> (source(x, y) % 8));
  }
  constexpr int source(int x, int y) const {
    return shape.x_along_gates ? shape.height - 1 - y : x;
  }
  // Landscape pixel (x, y), which must lie on the glass.
  constexpr Color pixel(int x, int y) const {
    if (red(x, y)) return Color::red;
    return white(x, y) ? Color::white : Color::black;
  }
  constexpr bool white(int x, int y) const { return (bytes[index(x, y)] & mask(x, y)) != 0; }
  constexpr bool red(int x, int y) const {
    return shape.planes > 1 &&
           (bytes[static_cast<std::size_t>(shape.plane_bytes()) + index(x, y)] & mask(x, y)) != 0;
  }
  // Red on a frame without a red plane stores black and sets red_dropped.
  constexpr void set(int x, int y, Color c) {
    const std::size_t i = index(x, y);
    const std::uint8_t m = mask(x, y);
    if (c == Color::red && shape.planes < 2) {
      red_dropped = true;
      c = Color::black;
    }
    if (c == Color::black)
      bytes[i] = static_cast<std::uint8_t>(bytes[i] & ~m);
    else
      bytes[i] = static_cast<std::uint8_t>(bytes[i] | m);
    if (shape.planes > 1) {
      std::uint8_t &r = bytes[static_cast<std::size_t>(shape.plane_bytes()) + i];
      r = c == Color::red ? static_cast<std::uint8_t>(r | m) : static_cast<std::uint8_t>(r & ~m);
    }
  }
  // Every pixel `c` (red_dropped as set() would leave it).
  constexpr void fill(Color c) {
    const bool red_plane = shape.planes > 1;
    if (c == Color::red && !red_plane) {
      red_dropped = true;
      c = Color::black;
    }
    const std::size_t n = static_cast<std::size_t>(shape.plane_bytes());
    for (std::size_t i = 0; i < n; ++i) bytes[i] = c == Color::black ? 0x00 : 0xFF;
    if (red_plane)
      for (std::size_t i = 0; i < n; ++i) bytes[n + i] = c == Color::red ? 0xFF : 0x00;
  }
};

// A white frame of `shape`, which must fit Frame::kCapacity.
Frame white_frame(const FrameShape &shape);

// A 1-bit picture of any size: rows of (width + 7) / 8 bytes, most significant bit first, a set
// bit is black (ink), a clear bit white.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bits;  // height * row_bytes() bytes

  Bitmap() = default;
  Bitmap(int w, int h)
      : width(w), height(h), bits(static_cast<std::size_t>(h) * row_bytes_for(w), 0) {}

  static constexpr std::size_t row_bytes_for(int w) { return static_cast<std::size_t>(w + 7) / 8; }
  std::size_t row_bytes() const { return row_bytes_for(width); }
  // Pixel (x, y), which must lie inside the bitmap.
  Color pixel(int x, int y) const { return black(x, y) ? Color::black : Color::white; }
  bool black(int x, int y) const {
    return (bits[static_cast<std::size_t>(y) * row_bytes() + x / 8] & (0x80u >> (x % 8))) != 0;
  }
  void set(int x, int y, Color c) {
    std::uint8_t &b = bits[static_cast<std::size_t>(y) * row_bytes() + x / 8];
    const auto m = static_cast<std::uint8_t>(0x80u >> (x % 8));
    b = c == Color::black ? static_cast<std::uint8_t>(b | m) : static_cast<std::uint8_t>(b & ~m);
  }
};

// The glass showing `bitmap` with its top left at the glass's top left: its ink black, the rest
// white. What lies past the glass is cut; glass the bitmap does not cover (or rows its bits do
// not hold) is white.
Frame to_frame(const Bitmap &bitmap);
// The same on a glass of `shape` (its red plane, if any, clear).
Frame to_frame(const Bitmap &bitmap, const FrameShape &shape);

}  // namespace epd213
