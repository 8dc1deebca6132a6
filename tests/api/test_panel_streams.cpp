// Every panel's stream, as the Panel sends it, on the controller model of that panel (the board
// takes the panel the driver announces): no driver error, and the glass shows what was drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "epd213/canvas.h"
#include "epd213/panel.h"
#include "epd213/panels.h"
#include "panel_fixture.h"

namespace {

using epd213::Canvas;
using epd213::Color;
using epd213::Fill;
using epd213::Panel;
using epd213::PanelConfig;
using epd213::Rect;
using epd213::Refresh;

// A DC-balanced host waveform of `bytes` (5 LUTs x groups voltage bytes, then each group's
// timing bytes): group 0 drives 2 frames of phase A and 2 of phase B; the LUTs of a new black
// pixel (0 and 2) VSL then VSH1, those of a new white one (1 and 3) VSH1 then VSL, so each pixel
// ends as the new picture says whatever it showed before.
std::vector<std::uint8_t> test_waveform(int bytes) {
  const int groups = bytes == 153 ? 12 : bytes == 70 ? 7 : 10;
  std::vector<std::uint8_t> w(static_cast<std::size_t>(bytes), 0);
  for (std::size_t lut = 0; lut < 4; ++lut)
    w[lut * static_cast<std::size_t>(groups)] = lut % 2 ? 0x60 : 0x90;
  const std::size_t timing = 5 * static_cast<std::size_t>(groups);
  w[timing] = 2;      // TP A
  w[timing + 1] = 2;  // TP B
  return w;
}

std::string reports_text() {
  std::string out;
  for (const epdsim::Report &r : epdsim::reports())
    out += std::string(epdsim::report_kind_name(r.kind)) + ": " + r.text + "\n";
  return out;
}

// Every pixel of `area` on the glass has `color`.
void expect_area(const epdsim::View &view, Rect area, Color color, const char *what) {
  int wrong = 0;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x) {
      const bool ok = color == Color::red     ? view.is_red(x, y)
                      : color == Color::black ? !view.is_white(x, y) && !view.is_red(x, y)
                                              : view.is_white(x, y) && !view.is_red(x, y);
      wrong += ok ? 0 : 1;
    }
  EXPECT_EQ(wrong, 0) << what;
}

using PanelStreams = PanelTest;

TEST_F(PanelStreams, EveryPanelRunsOnItsModelWithoutDriverErrors) {
  for (const epd213::PanelInfo &info : epd213::panels()) {
    SCOPED_TRACE(info.id);
    fresh({});
    PanelConfig config;
    config.panel = info.id;
    const std::vector<std::uint8_t> waveform =
        info.needs_waveform() ? test_waveform(info.waveform_bytes) : std::vector<std::uint8_t>{};
    config.waveform = waveform;
    epd213::Result<Panel> opened = Panel::open(config);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    std::optional<Panel> panel(std::move(opened).value());
    ASSERT_STREQ(epdsim::panel().id, info.id) << "the board took the announced panel";

    EXPECT_TRUE(panel->clear().ok());
    Canvas canvas(info.shape);
    const Rect black = {10, 10, 24, 16}, red = {50, 20, 24, 16}, corner = {0, 0, 8, 8};
    canvas.rectangle(black, Color::black, Fill::solid);
    const bool tri = info.colors == epd213::Colors::black_white_red;
    if (tri) canvas.rectangle(red, Color::red, Fill::solid);
    EXPECT_TRUE(panel->refresh(canvas).ok());
    epdsim::View view = epdsim::glass();
    EXPECT_EQ(view.width, info.shape.width);
    EXPECT_EQ(view.height, info.shape.height);
    expect_area(view, black, Color::black, "black ink");
    expect_area(view, red, tri ? Color::red : Color::white, tri ? "red ink" : "no ink");
    expect_area(view, corner, Color::white, "paper");
    // The far corner: a picture shifted or cut short shows here.
    expect_area(view, {info.shape.width - 8, info.shape.height - 8, 8, 8}, Color::white,
                "far corner");

    if (info.refreshes(Refresh::partial)) {
      const Rect change = {info.shape.width - 40, info.shape.height - 24, 16, 16};
      canvas.rectangle(change, Color::black, Fill::solid);
      const std::size_t partials = epdsim::refresh_count(epdsim::Waveform::partial);
      EXPECT_TRUE(panel->show(canvas).ok());
      EXPECT_EQ(epdsim::refresh_count(epdsim::Waveform::partial), partials + 1);
      const epdsim::Window w = epdsim::refreshes().back().window;
      EXPECT_TRUE(w.x <= change.x && w.y <= change.y && w.x + w.w >= change.x + change.width &&
                  w.y + w.h >= change.y + change.height)
          << "the refresh's written window " << w.x << "," << w.y << " " << w.w << "x" << w.h;
      view = epdsim::glass();
      expect_area(view, change, Color::black, "the change");
      expect_area(view, black, Color::black, "black ink kept");
    }
    EXPECT_TRUE(panel->sleep().ok());
    EXPECT_TRUE(epdsim::registers().asleep || info.controller == std::string("UC8151D"));
    panel.reset();
    epdsim::finish_panel();
    EXPECT_EQ(epdsim::report_count(epdsim::ReportKind::driver_error), 0u) << reports_text();
  }
}

// A glass whose flex-cable revision starts its picture 8 sources into RAM: the driver without
// the offset shows the picture shifted, and the model says so; with PanelConfig::x_offset 8 it
// shows right. A revision that names its VCOM: another one written is reported.
TEST_F(PanelStreams, TheModelHonoursTheGlassRevision) {
  struct Case {
    const char *panel;
    int glass_offset, driver_offset, glass_vcom, driver_vcom;
    int shift;  // landscape rows the ink moves down
    bool vcom_reported;
  };
  const Case cases[] = {
      {"213-ssd1680", 8, -1, -1, -1, 8, false},
      {"213-ssd1680", 8, 8, -1, -1, 0, false},
      {"213-ssd1680", 0, 8, -1, -1, -8, false},  // reported as RAM never written
      {"290-ssd1680", 8, 8, -1, -1, 0, false},
      {"213-ssd1680-hostlut", 8, 8, 0x30, 0x30, 0, false},
      {"213-ssd1680-hostlut", 0, -1, 0x30, -1, 0, true},  // the panel's own 0x36
      {"213-ssd1680-hostlut", 0, -1, 0x36, -1, 0, false},
      {"213-ssd1680", 0, -1, 0x30, 0x31, 0, true},
      {"213-ssd1680", 0, -1, 0x30, -1, 0, false},  // no 0x2C: the OTP's own
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.panel) + " glass " + std::to_string(c.glass_offset) + " driver " +
                 std::to_string(c.driver_offset) + " vcom " + std::to_string(c.glass_vcom) + "/" +
                 std::to_string(c.driver_vcom));
    epdsim::Config board;
    board.revision = {c.glass_offset, c.glass_vcom};
    fresh(board);
    const epd213::PanelInfo &info = *epd213::find_panel(c.panel);
    PanelConfig config;
    config.panel = c.panel;
    config.x_offset = c.driver_offset;
    config.vcom = c.driver_vcom;
    const std::vector<std::uint8_t> waveform =
        info.needs_waveform() ? test_waveform(info.waveform_bytes) : std::vector<std::uint8_t>{};
    config.waveform = waveform;
    epd213::Result<Panel> opened = Panel::open(config);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    std::optional<Panel> panel(std::move(opened).value());
    Canvas canvas(info.shape);
    const Rect ink = {10, 40, 24, 16};
    canvas.rectangle(ink, Color::black, Fill::solid);
    EXPECT_TRUE(panel->refresh(canvas).ok());
    const epdsim::View view = epdsim::glass();
    // Source s of the glass shows RAM source s + its offset: the driver's picture moved by the
    // difference of the offsets, in landscape rows (source s is row 121 - s).
    const int shift = c.shift;
    expect_area(view, {ink.x, ink.y + shift, ink.width, ink.height}, Color::black, "the ink");
    expect_area(view, {ink.x, ink.y + shift - 8, ink.width, 8}, Color::white, "above it");
    expect_area(view, {ink.x, ink.y + shift + ink.height, ink.width, 8}, Color::white, "below");
    std::size_t shifted = 0, vcom = 0;
    for (const epdsim::Report &r : epdsim::reports()) {
      shifted += r.text.find("shows shifted by 8 sources") != std::string::npos;
      vcom += r.text.find("this glass's revision takes") != std::string::npos;
    }
    EXPECT_EQ(shifted, c.shift > 0 ? 1u : 0u) << reports_text();
    EXPECT_EQ(vcom, c.vcom_reported ? 1u : 0u) << reports_text();
    if (c.driver_vcom >= 0) {
      EXPECT_EQ(epdsim::registers().vcom, c.driver_vcom);
    }
    // A shift is a driver error; a right offset gives none.
    EXPECT_EQ(epdsim::report_count(epdsim::ReportKind::driver_error) != 0, c.shift != 0)
        << reports_text();
  }

  // A glass that fills its controller's RAM, moved by 8 sources: its last 8 are past the RAM,
  // not driven, and keep their picture (white).
  epdsim::Config board;
  board.revision.x_offset = 8;
  fresh(board);
  PanelConfig config;
  config.panel = "154-ssd1681";
  epd213::Result<Panel> opened = Panel::open(config);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  std::optional<Panel> panel(std::move(opened).value());
  Canvas canvas(panel->shape());
  canvas.clear(Color::black);
  EXPECT_TRUE(panel->refresh(canvas).ok());
  const epdsim::View view = epdsim::glass();
  expect_area(view, {0, 0, 192, 200}, Color::black, "the RAM's sources 8-199");
  expect_area(view, {192, 0, 8, 200}, Color::white, "past the RAM");
}

}  // namespace
