// The panel fixtures: a fresh simulated board per test, and what the panel received since a
// mark. PanelLink brings the link up with the demo's C functions; ApiPanel opens the Panel
// object on it and keeps the picture the glass should show beside it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "2inch13_epd.h"
#include "board_core.h"
#include "epd213/panel.h"
#include "epdsim/board.h"
#include "epdsim/decode.h"
#include "epdsim/panel.h"

class PanelTest : public testing::Test {
 protected:
  void SetUp() override { fresh({}); }
  void TearDown() override { epd213::clear_stop(); }

  // A fresh board with `config`, no stop asked for, and the recording mark at its start.
  void fresh(const epdsim::Config &config) {
    epd213::clear_stop();
    epdsim::reset(config);
    mark();
  }
  void mark() { mark_ = epdsim::recording().size(); }
  // The panel's view of what was sent since the mark.
  std::string sent() const { return epdsim::panel_text(mark_); }
  std::vector<epdsim::Item> items() const { return epdsim::decode(epdsim::recording_since(mark_)); }

  std::size_t mark_ = 0;
};

// The link brought up by the demo's C functions.
class PanelLink : public PanelTest {
 protected:
  void SetUp() override { bring_up({}); }

  // A fresh board with `config`, EPD_GPIO_Init done (its line on stdout swallowed), and the
  // recording mark set after it.
  void bring_up(const epdsim::Config &config) {
    fresh(config);
    testing::internal::CaptureStdout();
    EPD_GPIO_Init();
    testing::internal::GetCapturedStdout();
    mark();
  }
  void bring_up(epdsim::PanelState panel) {
    epdsim::Config config;
    config.panel = panel;
    bring_up(config);
  }
  // Runs `init` (the panel leaves reset and gets ready), then sets the mark: a refresh sent to
  // a panel still held in reset never starts.
  void ready(void (*init)(void)) {
    init();
    mark();
  }
};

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
    for (int x = 0; x < epd213::kGlassWidth; ++x)
      mismatches += glass.is_white(x, y) != expected.white(x, y);
  return mismatches;
}

// RAM bytes of the glass's rows where the second plane (what a partial refresh compares
// against) differs from the black/white plane (what the glass shows).
inline int plane_mismatches() {
  int mismatches = 0;
  for (int row = 0; row < epd213::Frame::kRows; ++row)
    for (int b = 0; b < epd213::Frame::kRowBytes; ++b)
      mismatches += epdsim::ram_byte(epdsim::Plane::old, b, row) !=
                    epdsim::ram_byte(epdsim::Plane::black_white, b, row);
  return mismatches;
}

// The Panel object opened on the board.
class ApiPanel : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    open();
  }
  void TearDown() override {
    panel_.reset();
    PanelTest::TearDown();
  }

  void open(const epd213::PanelConfig &config = {}) {
    epd213::Result<epd213::Panel> opened = epd213::Panel::open(config);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    panel_.emplace(std::move(opened).value());
  }

  // Shows `frame` in `area` and keeps `expected_` as the glass should then be.
  void show(const epd213::Frame &frame, epd213::Rect area, epd213::Refresh mode) {
    const epd213::Error e = panel_->refresh(frame, area, mode);
    const epd213::Rect covered = epd213::Panel::aligned(area);
    if (covered.empty()) {  // empty or off the glass: refused
      ASSERT_EQ(e.code(), epd213::Errc::invalid_argument) << e.message();
      return;
    }
    ASSERT_TRUE(e.ok()) << e.message();
    const epd213::Rect region =
        first_ ? epd213::Rect{0, 0, epd213::kGlassWidth, epd213::kGlassHeight} : covered;
    first_ = false;
    for (int y = region.y; y < region.bottom(); ++y)
      for (int x = region.x; x < region.right(); ++x)
        expected_.set(x, y, frame.white(x, y) ? epd213::Color::white : epd213::Color::black);
  }

  std::optional<epd213::Panel> panel_;
  epd213::Frame expected_ = filled(0xFF);
  bool first_ = true;
};
