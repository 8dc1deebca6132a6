// Shared by the drawing-layer tests: a 122 x 250 panel canvas and ways to look at it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "bits.h"
#include "epd_gui.h"

inline constexpr std::uint16_t kPanelWidth = 122;
inline constexpr std::uint16_t kPanelHeight = 250;
inline constexpr std::size_t kFrameBytes = 4000;

using Frame = std::array<std::uint8_t, kFrameBytes>;

// Reads logical pixel (x, y) of a canvas with rotation 0 and mirror 0: true for black.
inline bool IsBlack(const Frame& frame, unsigned x, unsigned y) {
  return !bit_at(frame.data(), 16, y, x);  // a set bit is white
}

// The region x0 <= x < x0 + w, y0 <= y < y0 + h as text: one line per y, '#' black, '.' white.
inline std::string Picture(const Frame& frame, unsigned x0, unsigned y0, unsigned w, unsigned h) {
  std::string out;
  for (unsigned y = y0; y < y0 + h; ++y) {
    for (unsigned x = x0; x < x0 + w; ++x) out += IsBlack(frame, x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

// The same region read the way text is laid out: one line per x, characters along y.
inline std::string TextPicture(const Frame& frame, unsigned x0, unsigned y0, unsigned rows,
                               unsigned cols) {
  std::string out;
  for (unsigned x = x0; x < x0 + rows; ++x) {
    for (unsigned y = y0; y < y0 + cols; ++y) out += IsBlack(frame, x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

inline std::string Lines(std::initializer_list<const char*> rows) {
  std::string out;
  for (const char* row : rows) (out += row) += '\n';
  return out;
}

inline InkBox FrameInk(const Frame& frame) {
  return ink_box(0, 0, kPanelWidth - 1, kPanelHeight - 1,
                 [&](int x, int y) { return IsBlack(frame, unsigned(x), unsigned(y)); });
}

inline unsigned CountBlack(const Frame& frame) { return unsigned(FrameInk(frame).count); }

struct Box {
  unsigned x_min, x_max, y_min, y_max;
  bool operator==(const Box&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "columns " << b.x_min << ".." << b.x_max << ", rows " << b.y_min << ".." << b.y_max;
}

// The smallest box around the black pixels (all zero when there are none).
inline Box BlackBox(const Frame& frame) {
  const InkBox ink = FrameInk(frame);
  if (ink.empty()) return Box{0, 0, 0, 0};
  return Box{unsigned(ink.left), unsigned(ink.right), unsigned(ink.top), unsigned(ink.bottom)};
}

// A white 122 x 250 canvas with rotation 0 and mirror 0, so that logical pixel (x, y) is buffer
// pixel (x, y).
class CanvasTest : public testing::Test {
 protected:
  void SetUp() override {
    frame_.fill(0xA5);  // not white: Image_Init must not touch it, Gui_Clear must fill it
    Image_Init(frame_.data(), kPanelWidth, kPanelHeight, 0, kWhite);
    Gui_SetMirror(kMirrorNone);
    Gui_Clear(kWhite);
  }
  // Leaves no pointer to this test's frame behind.
  void TearDown() override { Image = GuiImage{}; }

  Frame frame_{};
};
