// The panel's protocol, private to the driver: what it knows of the controllers and the panels.
// The default panel (213-ssd1680: an SSD1680 behind a 122 x 250 glass) in full: its commands and
// option bytes, its RAM and how the landscape view lies on it, the default wiring, every
// initialisation and wake sequence as a table of steps (protocol.cpp, side by side), and the one
// calculator and encoder of a RAM range. Every panel of epd213::panels() as data: one
// ControllerDescriptor per controller family and one PanelDescriptor per panel.
// panel_core sends what is described here; panel.cpp (epd213::Panel) and compat/2inch13_epd.cpp
// (the demo's C functions) are its two faces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "epd213/geometry.h"
#include "epd213/panel.h"

namespace epd213::detail {

// ---- Commands --------------------------------------------------------------------------------

// One enumerator per command byte (sent with the data/command line low).
enum class Command : std::uint8_t {
  driver_output_control = 0x01,  // gate count - 1 (low, high), scan bits
  deep_sleep = 0x10,             // mode: 0x01 keeps RAM
  data_entry_mode = 0x11,        // bit 0 X up, bit 1 Y up, bit 2 Y first
  software_reset = 0x12,
  temperature_sensor = 0x18,  // 0x80: the internal sensor
  temperature_write = 0x1A,   // 12-bit temperature register, 1/16 degrees
  master_activation = 0x20,   // runs the sequence that update control 2 selects
  update_control_1 = 0x21,    // RAM options
  update_control_2 = 0x22,    // the sequence: one of UpdateOption
  write_bw_ram = 0x24,        // any length: the black/white plane, the picture to show
  write_old_ram = 0x26,       // any length: the old plane, which partial refreshes compare to
  border_waveform = 0x3C,
  ram_x_range = 0x44,  // start and end byte
  ram_y_range = 0x45,  // start and end row, low byte first
  ram_x_counter = 0x4E,
  ram_y_counter = 0x4F,
  // Used by other panels of the family only (not in kAllCommands).
  gate_voltage = 0x03,    // 1 byte, VGH
  source_voltage = 0x04,  // 3 bytes: VSH1, VSH2, VSL
  write_vcom = 0x2C,      // 1 byte
  write_lut = 0x32,       // the waveform: 153 bytes (SSD1680/1681), 70 or 100 (SSD1675A/B)
  dummy_line = 0x3A,      // SSD1675: 1 byte
  gate_time = 0x3B,       // SSD1675: 1 byte
  end_option = 0x3F,      // 1 byte, after a host waveform
  analog_block = 0x74,    // SSD1675: 1 byte, needed first
  digital_block = 0x7E,   // SSD1675: 1 byte, needed first
};

// Every command above of the default panel, in opcode order.
inline constexpr Command kAllCommands[] = {
    Command::driver_output_control, Command::deep_sleep,         Command::data_entry_mode,
    Command::software_reset,        Command::temperature_sensor, Command::temperature_write,
    Command::master_activation,     Command::update_control_1,   Command::update_control_2,
    Command::write_bw_ram,          Command::write_old_ram,      Command::border_waveform,
    Command::ram_x_range,           Command::ram_y_range,        Command::ram_x_counter,
    Command::ram_y_counter,
};

// The byte on the wire.
constexpr std::uint8_t opcode(Command c) { return static_cast<std::uint8_t>(c); }

// The command's name in the controller's datasheet.
const char *command_name(Command c);

// Option bytes of update control 2: the steps master activation then runs. Bits from the top:
// clock on, analog on, load temperature, load waveform, partial mode, display, analog off,
// clock off.
enum class UpdateOption : std::uint8_t {
  full = 0xF7,               // load temperature and the full waveform, display
  fast = 0xC7,               // display with the waveform already loaded
  partial = 0xFF,            // load temperature and the partial waveform, display
  load_waveform = 0xB1,      // load temperature and the waveform for it, no display
  load_for_register = 0x91,  // load the waveform for the temperature register, no display
};

constexpr std::uint8_t option_byte(UpdateOption o) { return static_cast<std::uint8_t>(o); }

// ---- Geometry --------------------------------------------------------------------------------

// The glass has kGlassWidth gates (RAM rows 0-249) and kGlassHeight sources; landscape pixel
// (x, y) is gate x, source source_of_row(y) (epd213/geometry.h holds that one mapping, as the
// public Frame is laid out by it). A RAM row is Frame::kRowBytes bytes of 8 sources, bit 7 the
// lowest source: 128 sources, of which 122 reach the glass.
inline constexpr int kGates = kGlassWidth;
inline constexpr int kLastGate = kGates - 1;  // 249, 0xF9
inline constexpr int kRowBytes = Frame::kRowBytes;
inline constexpr int kLastXByte = kRowBytes - 1;  // 15
inline constexpr int kFrameBytes = Frame::kBytes;
// The controller's own gate count (its power-on value), more than the glass has.
inline constexpr int kControllerGates = 296;

constexpr std::uint8_t low(int v) { return static_cast<std::uint8_t>(v & 0xFF); }
constexpr std::uint8_t high(int v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); }

// ---- Wiring ------------------------------------------------------------------------------------

// The default wiring, SPI clock and busy limit: PanelConfig's defaults (epd213/panel.h), the
// one place they are written. The demo's C face takes them from here.
inline constexpr PanelConfig kDefaults{};

// ---- Sequences -------------------------------------------------------------------------------

// What follows a step.
enum class Then : std::uint8_t {
  next,          // the next step at once
  wait_ready,    // a busy wait
  wait_refresh,  // after master activation: the busy line must rise (the sequence started),
                 // then a busy wait for its end
};

// A command, its data bytes, and what follows. `data_gap_ms` is a sleep before each data byte.
struct Step {
  Command command;
  std::uint8_t count = 0;
  std::uint8_t data[4] = {};
  Then then = Then::next;
  std::uint8_t data_gap_ms = 0;
};

// A sequence: a reset pulse (and a busy wait after it) when asked, then the steps in order.
struct Sequence {
  bool reset_first;
  bool wait_after_reset;
  const Step *steps;
  std::size_t count;
};

// The initialisations of the demo's driver, byte for byte (EPD_HW_Init, EPD_HW_Init_Fast,
// EPD_HW_Init_GUI): full-frame pictures with X counting down from byte 15, the same with the
// fast waveform loaded, and drawing mode with X counting up from byte 0.
extern const Sequence kInitFull;
extern const Sequence kInitFast;
extern const Sequence kInitDrawing;
// Panel's wake from reset or deep sleep (epd213::Panel sets the RAM range for each refresh
// itself), and its load of the fast waveform.
extern const Sequence kWake;
extern const Sequence kLoadFast;

// The two steps of a refresh: update control 2 with `option`, then master activation.
struct UpdateSteps {
  Step steps[2];
};
UpdateSteps update_steps(UpdateOption option);
// Deep sleep, keeping RAM.
inline constexpr Step kDeepSleep = {Command::deep_sleep, 1, {0x01}};
inline constexpr std::uint32_t kAfterDeepSleepMs = 100;
// The border waveform a refresh sets first: white for full and fast, unchanged for partial.
Step border_step(Refresh mode);
UpdateOption option_of(Refresh mode);

// ---- Panels as data ----------------------------------------------------------------------------

// The UC8151D's commands (its own command set: 0x10 and 0x12 mean other things than on SSD16xx).
namespace uc8151 {
inline constexpr Command kPanelSetting{0x00};  // 2 bytes
inline constexpr Command kPowerOff{0x02};
inline constexpr Command kPowerOn{0x04};
inline constexpr Command kDeepSleep{0x07};     // 1 byte: the check code 0xA5
inline constexpr Command kWriteBlack{0x10};    // the first plane: black/white
inline constexpr Command kRefresh{0x12};       // runs the refresh (busy low until done)
inline constexpr Command kWriteRed{0x13};      // the second plane: red
inline constexpr Command kVcomInterval{0x50};  // 1 byte: border and data interval
inline constexpr Command kResolution{0x61};    // 3 bytes: sources, gates (high, low)
inline constexpr std::uint8_t kSleepCheck = 0xA5;
}  // namespace uc8151

enum class Family : std::uint8_t {
  gen2,     // SSD1680 / SSD1681 / SSD1683
  ssd1675,  // SSD1675A / SSD1675B (IL3897)
  uc8151,   // UC8151D / IL0373
};

// A controller family: its command bytes, data widths, option bytes, busy polarity, host
// waveform layout and RAM planes.
struct ControllerDescriptor {
  Family family;
  const char *name;
  std::uint8_t busy_level;  // the busy line's level while busy: 1 (SSD16xx) or 0 (UC8151)
  bool ram_windows;         // 0x44/0x45/0x4E/0x4F address a window of RAM (UC8151: none)
  // Data widths of the window commands: X range, Y range, X counter, Y counter.
  std::uint8_t x_range_bytes, y_range_bytes, x_counter_bytes, y_counter_bytes;
  Command first_plane;   // black/white (a set bit white)
  Command second_plane;  // gen 2 and SSD1675: the previous frame, or red on a tri-colour panel
  bool option_trigger;   // the refresh is update control 2 (option), then master activation
  Command trigger;       // master activation (0x20), or the UC8151's refresh (0x12)
  // Options of update control 2: display with a host waveform (bit 0x10 clear, which would
  // reload the controller's own over it).
  std::uint8_t display_host_waveform;
  // A host waveform's layout: 5 LUTs x `waveform_groups` voltage bytes, then each group's
  // `waveform_timing` bytes (0: no host waveform taken here).
  int waveform_groups;
  int waveform_timing;
  int planes;  // RAM planes
};

extern const ControllerDescriptor kGen2;
extern const ControllerDescriptor kSsd1675;
extern const ControllerDescriptor kUc8151;

// A panel: its public facts (epd213::PanelInfo) and how the driver drives it.
struct PanelDescriptor {
  const PanelInfo *info;
  const ControllerDescriptor *controller;
  const char *chip;            // the chip itself, e.g. "SSD1681"
  int ram_sources, ram_gates;  // the chip's RAM
  int gates;                   // 0x01: gates - 1, low byte first (UC8151: 0x61)
  int x_offset;                // sources the picture starts at in RAM (0 or 8)
  bool x_offset_varies;        // some revisions need 8 (PanelConfig::x_offset applies)
  // Wake from reset (after the pulse and a busy wait): the controller set up for the Panel's
  // writes, X and Y counting up; every refresh sets its RAM window itself.
  const Step *wake;
  std::size_t wake_count;
  // After the host waveform (0x32), when the panel takes one.
  const Step *after_waveform;
  std::size_t after_waveform_count;
  // Option bytes of update control 2 per refresh (0: the panel has no such refresh).
  std::uint8_t full_option, fast_option, partial_option;
  // Border waveform before each refresh (0x3C; 0: not sent).
  std::uint8_t border_full, border_partial;
  // After a refresh the second plane gets the picture the glass now shows (the old plane that
  // a partial refresh compares to); not where it holds red.
  bool previous_plane;
  // Typical refresh times at about 25 degrees, ms (the busy limit is at least twice the full
  // one where that passes the default limit).
  std::uint32_t full_ms, fast_ms, partial_ms;
  // Deep sleep: gen 2 / SSD1675 (0x10: mode), UC8151 (0x02, busy wait, 0x07 0xA5).
  std::uint8_t sleep_mode;
};

// Every panel, in epd213::panels()' order; kPanels[0] is the default.
extern const PanelDescriptor kPanels[];
extern const std::size_t kPanelCount;
const PanelDescriptor *descriptor_of(const PanelInfo &info);
inline const PanelDescriptor &default_panel() { return kPanels[0]; }

// The check of PanelConfig::waveform for `panel` (see there): none where the controller holds
// its own, else exactly the panel's length, DC balanced.
Error check_waveform(const PanelDescriptor &panel, const std::uint8_t *bytes, std::size_t size);
// The DC sum of LUT `lut` (0 .. 4) of a waveform in the layout `c` gives (its groups and timing
// bytes): voltage x frames x repeats over every group and phase; 0: balanced.
long long dc_sum(const ControllerDescriptor &c, const std::uint8_t *bytes, int lut);

// ---- The RAM range -----------------------------------------------------------------------------

// A range of RAM as the controller's registers take it: X bytes x_start..x_end, rows
// y_start..y_end (sent low byte first), and where the address counters start. Start may lie
// above end (the counter then counts down along that axis).
struct RamRange {
  std::uint8_t x_start = 0;
  std::uint8_t x_end = 0;
  std::uint16_t y_start = 0;
  std::uint16_t y_end = 0;
  std::uint8_t x_counter = 0;
  std::uint16_t y_counter = 0;
};

// The one calculator of a RAM range: X bytes x_first..x_last and rows y_first..y_last, the
// address counters at the first of each. Each value is taken modulo its register's width (8
// bits for X, 16 for rows).
constexpr RamRange ram_range(std::uint32_t x_first, std::uint32_t x_last, std::uint32_t y_first,
                             std::uint32_t y_last) {
  RamRange r;
  r.x_start = static_cast<std::uint8_t>(x_first);
  r.x_end = static_cast<std::uint8_t>(x_last);
  r.y_start = static_cast<std::uint16_t>(y_first);
  r.y_end = static_cast<std::uint16_t>(y_last);
  r.x_counter = r.x_start;
  r.y_counter = r.y_start;
  return r;
}

// The one encoder of a RAM range: the steps for its X range (0x44), Y range (0x45), X counter
// (0x4E) and Y counter (0x4F).
constexpr Step x_range_step(const RamRange &r) {
  return {Command::ram_x_range, 2, {r.x_start, r.x_end}};
}
constexpr Step y_range_step(const RamRange &r) {
  return {Command::ram_y_range, 4, {low(r.y_start), high(r.y_start), low(r.y_end), high(r.y_end)}};
}
constexpr Step x_counter_step(const RamRange &r) {
  return {Command::ram_x_counter, 1, {r.x_counter}};
}
constexpr Step y_counter_step(const RamRange &r) {
  return {Command::ram_y_counter, 2, {low(r.y_counter), high(r.y_counter)}};
}
// All four, in that order.
struct RangeSteps {
  Step steps[4];
};
constexpr RangeSteps range_steps(const RamRange &r) {
  return {{x_range_step(r), y_range_step(r), x_counter_step(r), y_counter_step(r)}};
}

// The range that covers the aligned landscape rectangle `r` (see Panel::aligned), counting up
// along X from its lowest byte and up along the gates.
RamRange range_of(const Rect &r);

}  // namespace epd213::detail
