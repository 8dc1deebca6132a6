// A Frame from a Bitmap, 8 x 8 pixels at a time.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "epd213/geometry.h"

namespace epd213 {

namespace {

// An 8 x 8 bit matrix, row r in byte 7 - r and column c in bit 7 - c of its byte, transposed
// (Hacker's Delight, 7-3).
constexpr std::uint64_t transpose8(std::uint64_t x) {
  std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x = x ^ t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x = x ^ t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  return x ^ t ^ (t << 28);
}
static_assert(transpose8(0x8000000000000000ull) == 0x8000000000000000ull);  // (0, 0) stays
static_assert(transpose8(0x4000000000000000ull) == 0x0080000000000000ull);  // (0, 1) -> (1, 0)
static_assert(transpose8(0x0000000000000001ull) == 0x0000000000000001ull);  // (7, 7) stays

}  // namespace

Frame white_frame(const FrameShape &shape) {
  Frame frame{};
  frame.shape = shape;
  frame.fill(Color::white);
  return frame;
}

Frame to_frame(const Bitmap &bitmap) { return to_frame(bitmap, FrameShape{}); }

Frame to_frame(const Bitmap &bitmap, const FrameShape &shape) {
  Frame frame{};
  frame.shape = shape;
  const int width = shape.width;
  const int height = shape.height;
  const auto stride = static_cast<std::size_t>(shape.row_bytes());
  const std::size_t row_bytes = bitmap.width > 0 ? bitmap.row_bytes() : 0;
  const int rows_held = row_bytes == 0 ? 0
                                       : static_cast<int>(std::min<std::size_t>(
                                             static_cast<std::size_t>(std::max(bitmap.height, 0)),
                                             bitmap.bits.size() / row_bytes));
  const int glass_bytes = (width + 7) / 8;
  const int bytes_used = static_cast<int>(std::min<std::size_t>(row_bytes, glass_bytes));
  // The bits of the bitmap's last byte that lie inside it (a byte past its width: none).
  const auto inside = [&](int xb) -> std::uint8_t {
    const int left = bitmap.width - 8 * xb;
    return left >= 8 ? 0xFF : left <= 0 ? 0x00 : static_cast<std::uint8_t>(0xFF00u >> left);
  };
  if (!shape.x_along_gates) {
    // A frame row is a bitmap row, a set bit white where the bitmap's is black.
    for (int y = 0; y < shape.rows(); ++y) {
      const std::uint8_t *row =
          y < rows_held ? bitmap.bits.data() + static_cast<std::size_t>(y) * row_bytes : nullptr;
      for (int xb = 0; xb < static_cast<int>(stride); ++xb)
        frame.bytes[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(xb)] =
            static_cast<std::uint8_t>(
                ~(row != nullptr && xb < bytes_used ? row[xb] & inside(xb) : 0u));
    }
    return frame;
  }
  // 8 x 8 blocks: 8 sources (rows y, from the top source down) by 8 gates (columns x), the
  // bitmap's bytes of those rows transposed into the frame's bytes of those columns. Sources
  // past the glass (122 .. 127 on the default panel) and rows or columns past the bitmap read
  // as white.
  for (int k = 0; k < static_cast<int>(stride); ++k) {
    const std::uint8_t *rows[8] = {};
    for (int j = 0; j < 8; ++j) {
      const int y = height - 1 - (8 * k + j);
      if (y >= 0 && y < rows_held)
        rows[j] = bitmap.bits.data() + static_cast<std::size_t>(y) * row_bytes;
    }
    for (int xb = 0; xb < glass_bytes; ++xb) {
      std::uint64_t block = 0;  // row j in byte 7 - j
      for (const std::uint8_t *row : rows)
        block = block << 8 | (row != nullptr && xb < bytes_used ? row[xb] & inside(xb) : 0u);
      block = transpose8(block);  // now column i (gate 8 xb + i) in byte 7 - i
      std::uint8_t *out = frame.bytes + static_cast<std::size_t>(8 * xb) * stride + k;
      const int gates = std::min(8, width - 8 * xb);
      for (int i = 0; i < gates; ++i)  // a set bit is black in the bitmap, white in the frame
        out[static_cast<std::size_t>(i) * stride] =
            static_cast<std::uint8_t>(~(block >> (56 - 8 * i)));
    }
  }
  return frame;
}

}  // namespace epd213
