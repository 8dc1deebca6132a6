// The panels of the family as the tests of programs run on the simulated board see them: their
// glass's frame layout, controller and colours, written out here so that those tests need not
// link the driver (whose board pulls in the simulator's sleeps). The tool's `epd213 panels`
// listing is checked against it (tests/cli).
#pragma once

#include <string>
#include <string_view>

#include "epd213/geometry.h"

namespace panel_table {

struct Row {
  const char *id;
  epd213::FrameShape shape;  // planes 2: black/white/red
  const char *controller;
  int waveform_bytes;  // from the host; 0: the controller holds its own
  const char *refreshes;

  bool red() const { return shape.planes > 1; }
  bool uc8151() const { return std::string(controller) == "UC8151D"; }
  // A waveform the driver takes and the panel runs: DC balanced, group 0 of LUT 0 one frame at
  // VSH1 then one at VSL, the rest VSS (5 LUTs x G groups of phase voltages, then each group's
  // timing, its phase A and B frame counts first).
  std::string waveform() const {
    std::string w(static_cast<std::size_t>(waveform_bytes), '\0');
    if (w.empty()) return w;
    const std::size_t groups = waveform_bytes == 153 ? 12 : waveform_bytes == 70 ? 7 : 10;
    w[0] = '\x60';
    w[5 * groups] = w[5 * groups + 1] = 1;
    return w;
  }
  // The RAM writes of the two planes.
  unsigned char black_plane() const { return uc8151() ? 0x10 : 0x24; }
  unsigned char red_plane() const { return uc8151() ? 0x13 : 0x26; }
};

inline constexpr Row kPanels[] = {
    {"213-ssd1680", {250, 122, true, 1}, "SSD1680", 0, "full,fast,partial"},
    {"213-ssd1680-hostlut", {250, 122, true, 1}, "SSD1680", 153, "full"},
    {"213-ssd1675a", {250, 122, true, 1}, "SSD1675A", 70, "full"},
    {"213-ssd1675b", {250, 122, true, 1}, "SSD1675B", 100, "full"},
    {"213-ssd1680-bwr", {250, 122, true, 2}, "SSD1680", 0, "full"},
    {"213-uc8151d", {212, 104, true, 2}, "UC8151D", 0, "full"},
    {"154-ssd1681", {200, 200, false, 1}, "SSD1681", 0, "full,partial"},
    {"290-ssd1680", {296, 128, true, 1}, "SSD1680", 0, "full,partial"},
    {"420-ssd1683", {400, 300, false, 1}, "SSD1683", 0, "full,partial"},
};

// By a plain string, so that no temporary is bound where the reference is kept.
inline const Row &row(const char *id) {
  for (const Row &r : kPanels)
    if (std::string_view(id) == r.id) return r;
  return kPanels[0];
}

}  // namespace panel_table
