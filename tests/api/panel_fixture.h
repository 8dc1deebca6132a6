// The Panel object on the simulated board: a fresh board per test, a Panel opened on it, and
// the picture the glass should show, kept beside it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>

#include "board_core.h"
#include "epd213/panel.h"
#include "epdsim/board.h"
#include "epdsim/decode.h"
#include "epdsim/panel.h"

inline epd213::Frame filled(std::uint8_t byte) {
  epd213::Frame f;
  for (auto &b : f.bytes) b = byte;
  return f;
}

inline epd213::Frame random_frame(std::mt19937 &rng) {
  epd213::Frame f;
  for (auto &b : f.bytes) b = static_cast<std::uint8_t>(rng());
  return f;
}

// Landscape pixels where the glass and `expected` differ.
inline int glass_mismatches(const epd213::Frame &expected) {
  const epdsim::View glass = epdsim::glass();
  int mismatches = 0;
  for (int y = 0; y < epd213::kGlassHeight; ++y)
    for (int x = 0; x < epd213::kGlassWidth; ++x) mismatches += glass.is_white(x, y) != expected.white(x, y);
  return mismatches;
}

// RAM bytes of the glass's rows where the second plane (what a partial refresh compares
// against) differs from the black/white plane (what the glass shows).
inline int plane_mismatches() {
  int mismatches = 0;
  for (int row = 0; row < epd213::Frame::kRows; ++row)
    for (int b = 0; b < epd213::Frame::kRowBytes; ++b)
      mismatches += epdsim::ram_byte(epdsim::Plane::Old, b, row) != epdsim::ram_byte(epdsim::Plane::BlackWhite, b, row);
  return mismatches;
}

class ApiPanel : public testing::Test {
 protected:
  void SetUp() override {
    epd213::detail::clear_stop();
    epdsim::reset();
    open();
  }
  void TearDown() override {
    panel_.reset();
    epd213::detail::clear_stop();
  }

  void open(const epd213::PanelConfig &config = {}) {
    epd213::Result<epd213::Panel> opened = epd213::Panel::open(config);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    panel_.emplace(std::move(opened).value());
  }

  // Shows `frame` in `area` and keeps `expected_` as the glass should then be.
  void show(const epd213::Frame &frame, epd213::Rect area, epd213::Refresh mode) {
    const epd213::Error e = panel_->refresh(frame, area, mode);
    ASSERT_TRUE(e.ok()) << e.message();
    const epd213::Rect covered = epd213::Panel::aligned(area);
    if (covered.empty()) return;
    const epd213::Rect region = first_ ? epd213::Rect{0, 0, epd213::kGlassWidth, epd213::kGlassHeight} : covered;
    first_ = false;
    for (int y = region.y; y < region.bottom(); ++y)
      for (int x = region.x; x < region.right(); ++x)
        expected_.set(x, y, frame.white(x, y) ? epd213::Color::white : epd213::Color::black);
  }

  std::optional<epd213::Panel> panel_;
  epd213::Frame expected_ = filled(0xFF);
  bool first_ = true;
};
