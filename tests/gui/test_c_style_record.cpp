// The record as C-style code of the demo's kind uses it: its fields are plain unsigned 16-bit
// integers, so they go through printf's `...` as %d, and a pointer to one is a uint16_t *. This
// file is built with -Wall -Wformat -Werror (tests/CMakeLists.txt): a field that is no plain
// integer fails the build.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "epd_gui.h"

namespace {

TEST(CStyleRecord, FieldsPrintWithPercentDAndAWriteThroughAPointerTakesEffect) {
  std::uint8_t frame[4000];
  Image_Init(frame, 122, 250, 0, kWhite);
  char text[64];
  std::snprintf(text, sizeof text, "%d x %d, rotate %d, mirror %d", Image.width, Image.height,
                Image.rotate, Image.mirror);
  EXPECT_STREQ(text, "122 x 250, rotate 0, mirror 1");

  uint16_t *rotate = &Image.rotate;
  *rotate = 90;
  Gui_Clear(kWhite);
  Gui_SetPixel(0, 0, kBlack);
  // Rotation 90 with mirror 1 puts logical (0, 0) at byte 0, mask 0x80 (rotation 0: byte 15,
  // mask 0x40).
  EXPECT_EQ(frame[0], 0x7F);
  EXPECT_EQ(frame[15], 0xFF);
  Image = GuiImage{};
}

}  // namespace
