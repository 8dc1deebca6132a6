// Gui_SetPixel against the mapping computed pixel by pixel (a rotation switch, a mirror switch and
// three clip tests per pixel), over every rotation, every mirror mode, several canvas sizes,
// rotations changed after Image_Init, and coordinates far outside the canvas.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "epd_gui.h"

namespace {

// The reference: the mapping computed pixel by pixel from the record's plain fields.
struct Reference {
  std::uint8_t *buffer;
  std::uint16_t width, height, buffer_width, buffer_height, rotate, mirror, bytes_per_row;

  void set_pixel(std::uint16_t x, std::uint16_t y, std::uint16_t color) const {
    if (x >= width || y >= height || buffer == nullptr) return;
    const std::uint16_t bw = buffer_width;
    const std::uint16_t bh = buffer_height;
    std::uint16_t bx;
    std::uint16_t by;
    switch (rotate) {
      case 0:
        bx = x;
        by = y;
        break;
      case 90:
        bx = static_cast<std::uint16_t>(bw - y - 1u);
        by = x;
        break;
      case 180:
        bx = static_cast<std::uint16_t>(bw - x - 1u);
        by = static_cast<std::uint16_t>(bh - y - 1u);
        break;
      case 270:
        bx = y;
        by = static_cast<std::uint16_t>(bh - x - 1u);
        break;
      default: return;
    }
    switch (mirror) {
      case 0: break;
      case 1: bx = static_cast<std::uint16_t>(bw - bx - 1u); break;
      case 2: by = static_cast<std::uint16_t>(bh - by - 1u); break;
      case 3:
        bx = static_cast<std::uint16_t>(bw - bx - 1u);
        by = static_cast<std::uint16_t>(bh - by - 1u);
        break;
      default: return;
    }
    if (bx >= bw || by >= bh) return;
    std::uint8_t &byte = buffer[std::uint32_t{by} * bytes_per_row + bx / 8u];
    const auto mask = static_cast<std::uint8_t>(0x80u >> (bx % 8u));
    byte = color == 0 ? static_cast<std::uint8_t>(byte & ~mask)
                      : static_cast<std::uint8_t>(byte | mask);
  }
};

struct PixelCase {
  std::uint16_t buffer_width, buffer_height;
  std::uint16_t init_rotate;  // given to Image_Init (may be no rotation at all)
  int set_rotate;             // then Gui_SetRotate with this, or -1 for none
};

// Coordinates along an axis of logical size n: every value up to a little past n, then values
// that wrapped below 0 or lie far out.
std::vector<std::uint16_t> coordinates(std::uint16_t n) {
  std::vector<std::uint16_t> out;
  for (unsigned v = 0; v <= n + 2u; ++v) out.push_back(static_cast<std::uint16_t>(v));
  for (unsigned v : {255u, 256u, 32767u, 32768u, 65280u, 65534u, 65535u}) {
    out.push_back(static_cast<std::uint16_t>(v));
    out.push_back(static_cast<std::uint16_t>(v - n));  // wraps onto the canvas after a rotation
  }
  return out;
}

class PixelDifferential : public testing::TestWithParam<PixelCase> {
 protected:
  void TearDown() override { Image = GuiImage{}; }
};

TEST_P(PixelDifferential, SameBitsAsThePerPixelMapping) {
  const PixelCase s = GetParam();
  const std::size_t bytes = std::size_t{glyph_row_bytes(s.buffer_width)} * s.buffer_height;
  std::vector<std::uint8_t> actual(bytes + 1);
  std::vector<std::uint8_t> expected(bytes + 1);
  for (std::uint8_t mirror = 0; mirror <= 4; ++mirror) {  // 4: ignored, the previous one stays
    SCOPED_TRACE(testing::Message() << "mirror " << int{mirror});
    for (std::size_t i = 0; i < bytes + 1; ++i)
      actual[i] = expected[i] = static_cast<std::uint8_t>(i * 37);
    Image_Init(actual.data(), s.buffer_width, s.buffer_height, s.init_rotate, kWhite);
    if (s.set_rotate >= 0) Gui_SetRotate(static_cast<std::uint16_t>(s.set_rotate));
    Gui_SetMirror(mirror);
    const Reference ref{expected.data(),     Image.width,  Image.height, Image.buffer_width,
                        Image.buffer_height, Image.rotate, Image.mirror, Image.bytes_per_row};
    unsigned n = 0;
    for (const std::uint16_t y : coordinates(Image.height)) {
      for (const std::uint16_t x : coordinates(Image.width)) {
        // Both colours, in a pattern that does not follow the rows.
        const std::uint16_t color = (++n * 2654435761u >> 7) & 1 ? 0 : (n % 3 ? 255 : 0x100);
        Gui_SetPixel(x, y, color);
        ref.set_pixel(x, y, color);
      }
      ASSERT_EQ(actual, expected) << "after row y = " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Canvases, PixelDifferential,
    testing::Values(
        PixelCase{122, 250, 0, -1}, PixelCase{122, 250, 90, -1}, PixelCase{122, 250, 180, -1},
        PixelCase{122, 250, 270, -1},
        // Rotation changed after Image_Init: width and height no longer match it.
        PixelCase{122, 250, 0, 90}, PixelCase{122, 250, 0, 270}, PixelCase{122, 250, 90, 0},
        PixelCase{122, 250, 90, 180},
        // Image_Init with no valid rotation draws nothing until one is set.
        PixelCase{122, 250, 45, -1}, PixelCase{122, 250, 45, 180},
        // Odd sizes: one spare bit, seven, a single row, byte-wide rows, nothing at all.
        PixelCase{9, 2, 0, -1}, PixelCase{9, 2, 90, -1}, PixelCase{9, 2, 180, 270},
        PixelCase{7, 13, 270, -1}, PixelCase{7, 13, 90, 0}, PixelCase{17, 1, 180, -1},
        PixelCase{16, 16, 270, -1}, PixelCase{250, 122, 90, -1}, PixelCase{0, 5, 0, -1},
        PixelCase{5, 0, 90, -1}),
    [](const testing::TestParamInfo<PixelCase> &info) {
      const PixelCase &s = info.param;
      return std::to_string(s.buffer_width) + "x" + std::to_string(s.buffer_height) + "_rotate" +
             std::to_string(s.init_rotate) +
             (s.set_rotate >= 0 ? "_then" + std::to_string(s.set_rotate) : std::string());
    });

// The record keeps drawing right when its buffer changes or when it is set up again.
TEST(PixelDifferentialRecord, SelectImageAndReinitKeepTheMapping) {
  std::vector<std::uint8_t> a(4000, 0xFF), b(4000, 0xFF), ref(4000, 0xFF);
  Image_Init(a.data(), 122, 250, 270, kWhite);
  Gui_SetMirror(kMirrorY);
  Gui_SelectImage(b.data());
  const Reference r{ref.data(),          Image.width,  Image.height, Image.buffer_width,
                    Image.buffer_height, Image.rotate, Image.mirror, Image.bytes_per_row};
  for (std::uint16_t i = 0; i < 300; ++i) {
    Gui_SetPixel(i, static_cast<std::uint16_t>(i / 2), kBlack);
    r.set_pixel(i, static_cast<std::uint16_t>(i / 2), kBlack);
  }
  EXPECT_EQ(b, ref);
  EXPECT_EQ(a, std::vector<std::uint8_t>(4000, 0xFF)) << "the first buffer is no longer drawn";
  Image_Init(nullptr, 122, 250, 0, kWhite);
  Gui_SetPixel(0, 0, kBlack);  // no buffer: nothing to write
  Image = GuiImage{};
}

}  // namespace
