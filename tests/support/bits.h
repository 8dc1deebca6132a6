// 1-bit buffers in tests: one bit of a row-major, most-significant-bit-first buffer, read or
// set, and the box around the ink of any picture.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Bit `col` of row `row` in a buffer of `row_bytes` bytes a row, counted from the top bit of
// the row's first byte. What a set bit means is the buffer's own rule: white for a frame, ink
// for a glyph.
inline bool bit_at(const std::uint8_t *data, std::size_t row_bytes, std::size_t row,
                   std::size_t col) {
  return ((data[row * row_bytes + col / 8] >> (7 - col % 8)) & 1u) != 0;
}

// Sets bit `col` of row `row` to `value`, in the same layout as bit_at.
inline void set_bit(std::uint8_t *data, std::size_t row_bytes, std::size_t row, std::size_t col,
                    bool value) {
  std::uint8_t &byte = data[row * row_bytes + col / 8];
  const auto mask = static_cast<std::uint8_t>(0x80u >> (col % 8));
  byte = static_cast<std::uint8_t>(value ? byte | mask : byte & ~mask);
}

// The smallest box around the ink found in x0..x1, y0..y1 (inclusive), and its pixel count.
// With no ink the box is turned inside out: left = x1 + 1, right = x0 - 1, top = y1 + 1,
// bottom = y0 - 1.
struct InkBox {
  int left, top, right, bottom;  // inclusive
  int count;
  bool empty() const { return count == 0; }
};

// `is_ink(x, y)` tells whether the pixel at (x, y) carries ink.
template <class IsInk>
InkBox ink_box(int x0, int y0, int x1, int y1, IsInk is_ink) {
  InkBox box{x1 + 1, y1 + 1, x0 - 1, y0 - 1, 0};
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      if (!is_ink(x, y)) continue;
      ++box.count;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}
