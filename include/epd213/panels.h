// The panels the driver knows: one entry per panel id, for choosing the panel (PanelConfig::panel,
// the EPD213_PANEL environment variable) and for telling a user which id is theirs.
//
//   for (const epd213::PanelInfo &p : epd213::panels())
//     std::printf("%s %dx%d %s\n", p.id, p.shape.width, p.shape.height, p.controller);
//   const epd213::PanelInfo *p = epd213::find_panel("154-ssd1681");  // nullptr: unknown id
//   epd213::Canvas canvas(p->shape);                                  // a canvas of its size
//
// None of these panels can be told apart from the host (the boards wire no read-back line), so
// the id comes from the configuration; `recognise` says what to look for on the board.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "epd213/error.h"
#include "epd213/geometry.h"

namespace epd213 {

enum class Refresh : unsigned char;

enum class Colors : std::uint8_t {
  black_white,
  black_white_red,  // a second plane (FrameShape::planes 2); Color::red draws on it
};

struct PanelInfo {
  const char *id;          // e.g. "213-ssd1680"
  FrameShape shape;        // the landscape size (width x height, the longer side across)
  const char *controller;  // e.g. "SSD1680"
  Colors colors;
  // The refreshes it makes: bit 1 << Refresh (full, fast, partial). Every panel has full.
  std::uint8_t refresh_kinds;
  // The length of the waveform the host must send (PanelConfig::waveform), 0 when the
  // controller holds its own. epd213 ships no waveform table: none has been checked on glass,
  // and a wrong waveform can harm the panel.
  int waveform_bytes;
  // How to recognise the board: glass size, label, connector marking, where known.
  const char *recognise;
  // The id PanelConfig falls back to.
  bool is_default;

  constexpr bool refreshes(Refresh mode) const {
    return (refresh_kinds & (1u << static_cast<unsigned>(mode))) != 0;
  }
  constexpr bool needs_waveform() const { return waveform_bytes > 0; }
};

// Every panel, the default (213-ssd1680) first, then by size.
std::span<const PanelInfo> panels();
// The panel of `id`, or nullptr.
const PanelInfo *find_panel(std::string_view id);
// The panel `id` names: when `id` is empty, the environment variable EPD213_PANEL's, else the
// default panel's. An unknown id is invalid_argument with a message that lists the known ones.
Result<const PanelInfo *> resolve_panel(std::string_view id);

}  // namespace epd213
