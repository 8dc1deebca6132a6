// Shared vocabulary of the epd213 API: colours, rectangles, the panel's frame, 1-bit bitmaps.
//
// Coordinates are the landscape view of the glass unless a type says otherwise: 250 pixels
// across (x, to the right) and 122 down (y, downwards), (0, 0) at the top left.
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

inline constexpr int kGlassWidth = 250;   // landscape columns (the panel's gate rows)
inline constexpr int kGlassHeight = 122;  // landscape rows (the panel's sources)

enum class Color : std::uint8_t { black = 0, white = 1 };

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

// The landscape view on the panel: column x is gate x, row y is source source_of_row(y). The
// mapping is its own inverse: source s is row source_of_row(s).
constexpr int source_of_row(int y) { return kGlassHeight - 1 - y; }

// What the glass shows, laid out the way the panel's RAM takes it: kRows gate rows of kRowBytes
// bytes, sent in memory order with the RAM's X address counting up from byte 0. Landscape pixel
// (x, y) is gate x, source 121 - y: bit 0x80 >> (s % 8) of byte x * kRowBytes + s / 8, with
// s = 121 - y. A set bit is white. The low six bits of each row's last byte (sources 122-127)
// are not on the glass.
struct Frame {
  static constexpr int kRows = kGlassWidth;
  static constexpr int kRowBytes = 16;
  static constexpr int kBytes = kRows * kRowBytes;

  std::uint8_t bytes[kBytes];

  static constexpr std::size_t index(int x, int y) {
    return static_cast<std::size_t>(x) * kRowBytes + static_cast<std::size_t>(source_of_row(y)) / 8;
  }
  static constexpr std::uint8_t mask(int y) {
    return static_cast<std::uint8_t>(0x80u >> (source_of_row(y) % 8));
  }
  // Landscape pixel (x, y), which must lie on the glass.
  constexpr Color pixel(int x, int y) const { return white(x, y) ? Color::white : Color::black; }
  constexpr bool white(int x, int y) const { return (bytes[index(x, y)] & mask(y)) != 0; }
  constexpr void set(int x, int y, Color c) {
    if (c == Color::white)
      bytes[index(x, y)] = static_cast<std::uint8_t>(bytes[index(x, y)] | mask(y));
    else
      bytes[index(x, y)] = static_cast<std::uint8_t>(bytes[index(x, y)] & ~mask(y));
  }
};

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

}  // namespace epd213
