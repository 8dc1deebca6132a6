// The simulated panel's test face: what the controller model on the panel's wires holds.
//
// After epdsim::reset() with PanelState::ready (the default) a model of the panel's controller
// (Config::panel_id's, by default the 213-ssd1680's SSD1680) sits on SPI device 0.0 and the
// reset, data/command and busy lines. It takes the bytes the program sends, keeps two RAM planes,
// the address window and counters, runs update sequences with their waveforms and busy times,
// and draws the glass on every refresh. Everything here reads the model of the current board;
// with another PanelState (no panel, a stuck or unreadable busy line) there is no model and the
// lists are empty.
//
// Geometry of the default panel: RAM X addresses are bytes of 8 sources (0x00-0x15), Y addresses
// rows (0x000-0x127). The glass shows sources 0-121 and gates 0-249. The landscape view is 250
// across and 122 down: gate g is column g from the left, source s is row 121 - s from the top.
// Every glass with at least as many gates as sources lies so; the 4.2" one (400 sources, 300
// gates) has source s as column s and gate g as row g.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace epdsim {

// The default panel's (213-ssd1680) figures; panel_info() gives every panel's.
inline constexpr int kRamXBytes = 22;  // 176 sources
inline constexpr int kRamRows = 296;
inline constexpr int kGlassSources = 122;
inline constexpr int kGlassGates = 250;
inline constexpr int kViewWidth = kGlassGates;     // landscape view, columns
inline constexpr int kViewHeight = kGlassSources;  // landscape view, rows

// The controllers the model knows, each from its own datasheet-level facts.
enum class Controller : uint8_t { ssd1680, ssd1681, ssd1683, ssd1675a, ssd1675b, uc8151d };

struct ControllerInfo {
  Controller id{};
  const char *name = "";    // "SSD1680"
  const char *family = "";  // the command set it speaks: "SSD1680" (gen 2), "SSD1675", "UC8151"
  int ram_x_bytes = 0;      // RAM: bytes of 8 sources a row
  int ram_rows = 0;         // RAM rows (gates)
  int max_gates = 0;        // the most gates it drives
  int waveform_bytes = 0;   // 0x32's length (UC8151: none, its LUTs are registers)
  bool busy_low = false;    // the busy line reads 0 while busy (UC8151)
};

// One panel: a glass on a controller.
struct PanelInfo {
  const char *id = "";  // as EPD213_SIM_PANEL names it, e.g. "213-ssd1680"
  Controller controller{};
  int sources = 0;   // glass sources (portrait width)
  int gates = 0;     // glass gates (portrait height)
  bool red = false;  // black, white and red
  bool otp = true;   // its OTP holds the waveforms; else the host sends one through 0x32
  uint64_t full_ns = 0, fast_ns = 0, partial_ns = 0;  // OTP refresh times; 0: no such refresh
};

const std::vector<PanelInfo> &panel_infos();       // every panel, the default first
const PanelInfo *find_panel(std::string_view id);  // nullptr for an unknown id
const PanelInfo &default_panel();                  // 213-ssd1680
const ControllerInfo &controller_info(Controller c);
std::string panel_ids();  // "213-ssd1680, 213-ssd1680-hostlut, ...", for messages

enum class Plane : uint8_t { black_white, old };  // written with 0x24 / 0x26 (UC8151: 0x13 / 0x10)

// The waveform an update loads; it is also the refresh's mode. `host` is a waveform the host
// sent through 0x32.
enum class Waveform : uint8_t { none, full, fast, partial, host };
const char *waveform_name(Waveform w);  // "none", "full", "fast", "partial", "host"

struct Registers {
  uint8_t data_entry = 0x03;  // 0x11: bit 0 X increments, bit 1 Y increments, bit 2 Y first
  uint8_t x_start = 0x00, x_end = 0x15;       // 0x44, in bytes
  uint16_t y_start = 0x000, y_end = 0x127;    // 0x45, rows
  uint8_t x_counter = 0;                      // 0x4E
  uint16_t y_counter = 0;                     // 0x4F
  uint16_t gates = 0x128;                     // 0x01: gate count (setting + 1)
  uint8_t scan = 0;                           // 0x01 third byte: GD, SM, TB
  uint8_t border = 0xC0;                      // 0x3C
  uint8_t update_control1[2] = {0x00, 0x00};  // 0x21
  uint8_t update_option = 0xFF;               // 0x22
  uint8_t sensor = 0x48;                      // 0x18: 0x80 internal sensor
  int16_t temperature = 0x7FF;                // 0x1A: 12-bit two's complement, 1/16 degC
  Waveform waveform = Waveform::none;         // loaded by an update's 0x10 step
  bool clock_on = false;
  bool analog_on = false;
  bool asleep = false;    // deep sleep, left by a hardware reset
  bool in_reset = false;  // the reset line is low
  // UC8151 registers.
  uint8_t panel_setting = 0x0F;  // 0x00: bit 4 set: black/white only, bit 5 register LUTs
  uint16_t uc_width = 96, uc_height = 230;  // 0x61 resolution (power-on: panel setting's preset)
  bool power_on = false;                    // 0x04 / 0x02
};

// The glass as the controller drives it: gate-major, `sources` cells a gate; 0 black, 1 white,
// 2 red.
struct Glass {
  int sources = kGlassSources;
  int gates = kGlassGates;
  std::vector<uint8_t> cells;
};
inline constexpr uint8_t kRedCell = 2;

// How the landscape view lies on a glass: with more gates than sources, gate g is column g and
// source s row sources - 1 - s; otherwise (the 4.2" glass, and square glass, shown as its RAM is
// written) source s is column s and gate g row g.
constexpr bool gates_across(int gates, int sources) { return gates > sources; }

// A landscape picture of the glass, the longer side across, row by row: `white` 1 = white;
// `red` (empty on a black/white glass) 1 = red.
struct View {
  int width = kViewWidth;
  int height = kViewHeight;
  std::vector<uint8_t> white;
  std::vector<uint8_t> red;
  bool is_white(int x, int y) const { return white[static_cast<size_t>(y) * width + x] != 0; }
  bool is_red(int x, int y) const {
    return !red.empty() && red[static_cast<size_t>(y) * width + x] != 0;
  }
  bool operator==(const View &) const = default;
};

// A rectangle of the landscape view: x right, y down, in pixels; empty when w or h is 0.
struct Window {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const Window &) const = default;
};

// The glass's border (the frame around the active area, driven by the VBD line as 0x3C sets
// it): the glass starts with a white one.
enum class Border : uint8_t { white, black };

// One refresh of the simulated panel, as the model saw it.
struct PanelRefresh {
  int number = 0;  // 1 for the first refresh of the run
  Waveform mode = Waveform::none;
  uint8_t option = 0;         // the 0x22 option byte that ran it
  uint64_t start_ns = 0;      // when the sequence started (0x20 received)
  uint64_t duration_ns = 0;   // how long the busy line stayed high
  uint64_t bytes_before = 0;  // SPI bytes received since the previous refresh (or the start)
  // Of those, the previous refresh's catch-up: the windows of old-picture RAM (0x26, with
  // their RAM addressing) written right after it, before any other command.
  uint64_t catch_up_bytes = 0;
  // The bounding box of the black/white RAM cells written since the previous refresh (or the
  // start), clipped to the glass and mapped to the landscape view; empty when none was.
  Window window;
  View view;                      // the glass after it
  Border border = Border::white;  // the border after it
};

enum class ReportKind : uint8_t { driver_error, not_modelled, advisory };
const char *report_kind_name(ReportKind kind);  // "driver error", "not modelled", "advisory"

struct Report {
  ReportKind kind{};
  uint64_t t_ns = 0;  // virtual time of the first occurrence
  int command = -1;   // the command involved, -1 for none
  std::string text;
  // Identical reports in a row are kept as one. An advisory of fast or partial refreshes in a
  // row is one report a streak whose text follows the streak.
  uint32_t count = 1;
};

// Events of the controller that a timeline shows besides refreshes.
struct PanelEvent {
  enum class Kind : uint8_t { hardware_reset, software_reset, update, refresh, deep_sleep };
  Kind kind{};
  uint64_t t_ns = 0;
  uint64_t duration_ns = 0;  // busy time (software_reset, update, refresh)
  uint8_t value = 0;         // option byte (update, refresh), sleep mode (deep_sleep)
  int refresh = 0;           // refresh: its number
};

// Whether the model is the peer on the panel's wires.
bool panel_attached();
// The panel the model is (the default one when none is attached).
const PanelInfo &panel();
// The refreshes so far: all of them while the board keeps its recording (Config::keep_recording,
// as after a test's reset()), else the last few (the run's files hold every one).
std::vector<PanelRefresh> refreshes();
// How many refreshes the run made, of one mode or (Waveform::none) of any.
size_t refresh_count(Waveform mode = Waveform::none);
// The glass now, in the landscape view (white before the first refresh).
View glass();
// The reports, identical ones in a row kept as one; at most kMaxReports entries, later new ones
// are counted only.
inline constexpr size_t kMaxReports = 10'000;
const std::vector<Report> &reports();
// Reports of one kind, their repeat counts summed (also those past kMaxReports).
size_t report_count(ReportKind kind);
// The controller's events: all of them while the board keeps its recording, else the last few.
const std::vector<PanelEvent> &panel_events();
Registers registers();
// One RAM byte as stored: bit 7 is source 8 * x_byte.
uint8_t ram_byte(Plane plane, int x_byte, int row);
// Busy intervals [start, end) the controller drove so far; end is UINT64_MAX while open. All of
// them while the board keeps its recording, else the last few.
const std::vector<std::pair<uint64_t, uint64_t>> &busy_periods();
// Ends the run for the model: a command still missing data bytes is reported.
void finish_panel();

}  // namespace epdsim
