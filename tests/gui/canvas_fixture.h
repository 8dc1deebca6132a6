// Shared by the drawing-layer tests: a 122 x 250 panel canvas and ways to look at it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "epd_gui.h"

inline constexpr std::uint16_t kPanelWidth = 122;
inline constexpr std::uint16_t kPanelHeight = 250;
inline constexpr std::size_t kFrameBytes = 4000;

using Frame = std::array<std::uint8_t, kFrameBytes>;

// Reads logical pixel (x, y) of a canvas with rotation 0 and mirror 0: true for black.
inline bool IsBlack(const Frame& frame, unsigned x, unsigned y) {
  return (frame[y * 16 + x / 8] & (0x80u >> (x % 8))) == 0;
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

inline unsigned CountBlack(const Frame& frame) {
  unsigned n = 0;
  for (unsigned y = 0; y < kPanelHeight; ++y)
    for (unsigned x = 0; x < kPanelWidth; ++x) n += IsBlack(frame, x, y) ? 1 : 0;
  return n;
}

struct Box {
  unsigned x_min, x_max, y_min, y_max;
  bool operator==(const Box&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "columns " << b.x_min << ".." << b.x_max << ", rows " << b.y_min << ".." << b.y_max;
}

// The smallest box around the black pixels (all zero when there are none).
inline Box BlackBox(const Frame& frame) {
  Box b{kPanelWidth, 0, kPanelHeight, 0};
  bool any = false;
  for (unsigned y = 0; y < kPanelHeight; ++y) {
    for (unsigned x = 0; x < kPanelWidth; ++x) {
      if (!IsBlack(frame, x, y)) continue;
      any = true;
      b.x_min = std::min(b.x_min, x);
      b.x_max = std::max(b.x_max, x);
      b.y_min = std::min(b.y_min, y);
      b.y_max = std::max(b.y_max, y);
    }
  }
  return any ? b : Box{0, 0, 0, 0};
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
