// The ordered-dither matrix of pictures (Dither::ordered) and of text (Rendering::dither).
#pragma once

#include <cstdint>

namespace epd213::detail {

// The 8 x 8 Bayer matrix: each cell's rank 0 .. 63. Its top-left quarter divided by 4 is the
// 4 x 4 Bayer matrix (ranks 0 .. 15), which text uses.
inline constexpr std::uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// The rank 0 .. 15 of (x, y) in the 4 x 4 matrix.
constexpr int bayer4(long long x, long long y) { return kBayer[y & 3][x & 3] / 4; }

}  // namespace epd213::detail
