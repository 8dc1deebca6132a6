// The panel's sequences side by side, the RAM range of a landscape rectangle, and every panel
// as data.
#include "protocol.h"

#include <cstdlib>
#include <cstring>

namespace epd213::detail {

const char *command_name(Command c) {
  switch (c) {
    case Command::driver_output_control: return "driver output control";
    case Command::deep_sleep: return "deep sleep mode";
    case Command::data_entry_mode: return "data entry mode";
    case Command::software_reset: return "software reset";
    case Command::temperature_sensor: return "temperature sensor selection";
    case Command::temperature_write: return "temperature register write";
    case Command::master_activation: return "master activation";
    case Command::update_control_1: return "display update control 1";
    case Command::update_control_2: return "display update control 2";
    case Command::write_bw_ram: return "write black/white RAM";
    case Command::write_old_ram: return "write old RAM";
    case Command::border_waveform: return "border waveform control";
    case Command::ram_x_range: return "RAM X address range";
    case Command::ram_y_range: return "RAM Y address range";
    case Command::ram_x_counter: return "RAM X address counter";
    case Command::ram_y_counter: return "RAM Y address counter";
    case Command::gate_voltage: return "gate driving voltage";
    case Command::source_voltage: return "source driving voltage";
    case Command::write_vcom: return "write VCOM register";
    case Command::write_lut: return "write LUT register";
    case Command::dummy_line: return "dummy line period";
    case Command::gate_time: return "gate line width";
    case Command::end_option: return "end option";
    case Command::analog_block: return "analog block control";
    case Command::digital_block: return "digital block control";
  }
  return "unknown command";
}

namespace {

// Data entry: bit 0 X counts up, bit 1 Y counts up (the address counter steps along X first).
constexpr std::uint8_t kXDownYUp = 0x02;
constexpr std::uint8_t kXUpYUp = 0x03;
constexpr std::uint8_t kInternalSensor = 0x80;
constexpr std::uint8_t kBorderWhite = 0x05;
constexpr std::uint8_t kBorderKept = 0x80;
// Update control 1: black/white RAM as it is, the old plane bypassed (read as 0).
constexpr std::uint8_t kRamOptions[2] = {0x00, 0x80};
// The fast waveform is the one the controller picks for a temperature of 100 degrees (0x64
// 0x00, 1/16 degrees).
constexpr std::uint8_t kHundredDegrees[2] = {0x64, 0x00};

// The whole RAM range of the glass, X counting down from byte 15 (a picture stored with its
// first byte at the top) or up from byte 0 (a canvas buffer, which lands in RAM unchanged).
constexpr RamRange kWholeXDown = ram_range(kLastXByte, 0, 0, kLastGate);
constexpr RamRange kWholeXUp = ram_range(0, kLastXByte, 0, kLastGate);

constexpr Step gates_step(int gates, std::uint8_t gap_ms) {
  return {Command::driver_output_control,
          3,
          {low(gates - 1), high(gates - 1), 0x00},
          Then::next,
          gap_ms};
}

constexpr Step followed_by(Step s, Then then) {
  s.then = then;
  return s;
}

constexpr Step kSoftwareReset = {Command::software_reset, 0, {}, Then::wait_ready};

// The initialisations. Each starts with a reset pulse; the full and drawing ones, and Panel's
// wake, then wait for the panel before the software reset, the fast one does not. The demo's
// full and drawing inits sleep 10 ms before each byte of driver output control; Panel's wake
// does not.

// Full refresh of full-frame pictures (EPD_HW_Init).
constexpr Step kInitFullSteps[] = {
    kSoftwareReset,
    gates_step(kGates, 10),
    {Command::data_entry_mode, 1, {kXDownYUp}},
    x_range_step(kWholeXDown),
    y_range_step(kWholeXDown),
    x_counter_step(kWholeXDown),
    y_counter_step(kWholeXDown),
    {Command::border_waveform, 1, {kBorderWhite}},
    {Command::update_control_1, 2, {kRamOptions[0], kRamOptions[1]}},
    {Command::temperature_sensor, 1, {kInternalSensor}, Then::wait_ready},
};

// Fast refresh of full-frame pictures (EPD_HW_Init_Fast). Against the full init: driver output
// control gives 0x0127 + 1 = 296 gates, the controller's own count (its power-on value), where
// the other sequences give 0x00F9 + 1 = 250, the glass's; the RAM range still ends at row 249,
// so the gates beyond it are never written. No border and no RAM options; the counters are set
// after the waveform is loaded, and the waveform is loaded twice: for the sensor's reading
// (0xB1), then for a temperature register of 100 degrees (0x91), which selects the fast one.
constexpr Step kInitFastSteps[] = {
    kSoftwareReset,
    gates_step(kControllerGates, 0),
    {Command::data_entry_mode, 1, {kXDownYUp}},
    x_range_step(kWholeXDown),
    y_range_step(kWholeXDown),
    {Command::temperature_sensor, 1, {kInternalSensor}},
    {Command::update_control_2, 1, {option_byte(UpdateOption::load_waveform)}},
    {Command::master_activation, 0, {}, Then::wait_refresh},
    x_counter_step(kWholeXDown),
    y_counter_step(kWholeXDown),
    {Command::temperature_write, 2, {kHundredDegrees[0], kHundredDegrees[1]}},
    {Command::update_control_2, 1, {option_byte(UpdateOption::load_for_register)}},
    {Command::master_activation, 0, {}, Then::wait_refresh},
};

// Drawing mode (EPD_HW_Init_GUI). Against the full init: X counts up from byte 0, the border
// comes before the sensor, no RAM options, the counters last, and the busy wait after them.
constexpr Step kInitDrawingSteps[] = {
    kSoftwareReset,
    gates_step(kGates, 10),
    {Command::data_entry_mode, 1, {kXUpYUp}},
    x_range_step(kWholeXUp),
    y_range_step(kWholeXUp),
    {Command::border_waveform, 1, {kBorderWhite}},
    {Command::temperature_sensor, 1, {kInternalSensor}},
    x_counter_step(kWholeXUp),
    followed_by(y_counter_step(kWholeXUp), Then::wait_ready),
};

// epd213::Panel's wake. Against the full init: X counts up, and no RAM range or border, which
// every refresh sets itself.
constexpr Step kWakeSteps[] = {
    kSoftwareReset,
    gates_step(kGates, 0),
    {Command::data_entry_mode, 1, {kXUpYUp}},
    {Command::update_control_1, 2, {kRamOptions[0], kRamOptions[1]}},
    {Command::temperature_sensor, 1, {kInternalSensor}},
};

// epd213::Panel's load of the fast waveform, the end of the fast init.
constexpr Step kLoadFastSteps[] = {
    {Command::temperature_write, 2, {kHundredDegrees[0], kHundredDegrees[1]}},
    {Command::update_control_2, 1, {option_byte(UpdateOption::load_for_register)}},
    {Command::master_activation, 0, {}, Then::wait_refresh},
};

template <std::size_t N>
constexpr Sequence sequence(bool reset_first, bool wait_after_reset, const Step (&steps)[N]) {
  return {reset_first, wait_after_reset, steps, N};
}

}  // namespace

const Sequence kInitFull = sequence(true, true, kInitFullSteps);
const Sequence kInitFast = sequence(true, false, kInitFastSteps);
const Sequence kInitDrawing = sequence(true, true, kInitDrawingSteps);
const Sequence kWake = sequence(true, true, kWakeSteps);
const Sequence kLoadFast = sequence(false, false, kLoadFastSteps);

UpdateSteps update_steps(UpdateOption option) {
  return {{{Command::update_control_2, 1, {option_byte(option)}},
           {Command::master_activation, 0, {}, Then::wait_refresh}}};
}

Step border_step(Refresh mode) {
  return {Command::border_waveform, 1, {mode == Refresh::partial ? kBorderKept : kBorderWhite}};
}

UpdateOption option_of(Refresh mode) {
  switch (mode) {
    case Refresh::fast: return UpdateOption::fast;
    case Refresh::partial: return UpdateOption::partial;
    case Refresh::full: break;
  }
  return UpdateOption::full;
}

RamRange range_of(const Rect &r) {
  // The rectangle's bottom row holds its lowest source, its top row the highest.
  const auto x0 = static_cast<std::uint32_t>(source_of_row(r.bottom() - 1) / 8);
  const auto x1 = static_cast<std::uint32_t>(source_of_row(r.y) / 8);
  return ram_range(x0, x1, static_cast<std::uint32_t>(r.x),
                   static_cast<std::uint32_t>(r.right() - 1));
}

// ---- Panels as data ----------------------------------------------------------------------------

const ControllerDescriptor kGen2 = {
    .family = Family::gen2,
    .name = "SSD1680/SSD1681/SSD1683",
    .busy_level = 1,
    .ram_windows = true,
    .x_range_bytes = 2,
    .y_range_bytes = 4,
    .x_counter_bytes = 1,
    .y_counter_bytes = 2,
    .first_plane = Command::write_bw_ram,
    .second_plane = Command::write_old_ram,
    .option_trigger = true,
    .trigger = Command::master_activation,
    // Clock and analog on, display, analog and clock off; no OTP load.
    .display_host_waveform = 0xC7,
    .waveform_groups = 12,
    .waveform_timing = 7,
    .planes = 2,
};

const ControllerDescriptor kSsd1675 = {
    .family = Family::ssd1675,
    .name = "SSD1675A/SSD1675B",
    .busy_level = 1,
    .ram_windows = true,
    .x_range_bytes = 2,
    .y_range_bytes = 4,
    .x_counter_bytes = 1,
    .y_counter_bytes = 2,
    .first_plane = Command::write_bw_ram,
    .second_plane = Command::write_old_ram,
    .option_trigger = true,
    .trigger = Command::master_activation,
    .display_host_waveform = 0xC7,
    // 70 bytes: 7 groups; 100 bytes: 10 (check_waveform takes the count from the length).
    .waveform_groups = 7,
    .waveform_timing = 5,
    .planes = 2,
};

const ControllerDescriptor kUc8151 = {
    .family = Family::uc8151,
    .name = "UC8151D",
    .busy_level = 0,
    .ram_windows = false,
    .x_range_bytes = 0,
    .y_range_bytes = 0,
    .x_counter_bytes = 0,
    .y_counter_bytes = 0,
    .first_plane = uc8151::kWriteBlack,
    .second_plane = uc8151::kWriteRed,
    .option_trigger = false,
    .trigger = uc8151::kRefresh,
    .display_host_waveform = 0,
    .waveform_groups = 0,
    .waveform_timing = 0,
    .planes = 2,
};

namespace {

constexpr std::uint8_t bit(Refresh r) {
  return static_cast<std::uint8_t>(1u << static_cast<unsigned>(r));
}
constexpr std::uint8_t kFullOnly = bit(Refresh::full);
constexpr std::uint8_t kFullPartial = bit(Refresh::full) | bit(Refresh::partial);
constexpr std::uint8_t kAllKinds = bit(Refresh::full) | bit(Refresh::fast) | bit(Refresh::partial);

constexpr FrameShape kShape213 = {250, 122, true, 1};
constexpr FrameShape kShape213Red = {250, 122, true, 2};
constexpr FrameShape kShape290 = {296, 128, true, 1};
constexpr FrameShape kShape154 = {200, 200, false, 1};
constexpr FrameShape kShape420 = {400, 300, false, 1};
constexpr FrameShape kShapeUc8151 = {212, 104, true, 2};

constexpr const char *kV2 = "2.13\" black/white board labelled V2";

constexpr PanelInfo kInfos[] = {
    {"213-ssd1680", kShape213, "SSD1680", Colors::black_white, kAllKinds, 0,
     "2.13\" black/white, 122 x 250, board labelled V4", true},
    {"213-ssd1680-hostlut", kShape213, "SSD1680", Colors::black_white, kFullOnly, 153,
     "2.13\" black/white, 122 x 250, board labelled V3", false},
    {"213-ssd1675a", kShape213, "SSD1675A", Colors::black_white, kFullOnly, 70, kV2, false},
    {"213-ssd1675b", kShape213, "SSD1675B", Colors::black_white, kFullOnly, 100,
     "2.13\" black/white board labelled V2 (some stock)", false},
    {"213-ssd1680-bwr", kShape213Red, "SSD1680", Colors::black_white_red, kFullOnly, 0,
     "2.13\" black/white/red, 122 x 250, board labelled V4", false},
    {"213-uc8151d", kShapeUc8151, "UC8151D", Colors::black_white_red, kFullOnly, 0,
     "2.13\" black/white/red, 104 x 212, boards up to V3", false},
    {"154-ssd1681", kShape154, "SSD1681", Colors::black_white, kFullPartial, 0, "1.54\", 200 x 200",
     false},
    {"290-ssd1680", kShape290, "SSD1680", Colors::black_white, kFullPartial, 0, "2.9\", 128 x 296",
     false},
    {"420-ssd1683", kShape420, "SSD1683", Colors::black_white, kFullPartial, 0, "4.2\", 400 x 300",
     false},
};

constexpr Step gates(int count, std::uint8_t scan = 0x00) {
  return {Command::driver_output_control, 3, {low(count - 1), high(count - 1), scan}};
}
constexpr Step one(Command c, std::uint8_t v) { return {c, 1, {v}}; }
constexpr Step kReset = {Command::software_reset, 0, {}, Then::wait_ready};
constexpr Step kXYUp = {Command::data_entry_mode, 1, {kXUpYUp}};
constexpr Step kSensor = {Command::temperature_sensor, 1, {kInternalSensor}};
constexpr Step kRamOptionsStep = {Command::update_control_1, 2, {kRamOptions[0], kRamOptions[1]}};

// 213-ssd1680-hostlut: the default panel's setup (~), then the waveform and its settings.
constexpr Step kWakeHostlut[] = {kReset, gates(250), kXYUp, kRamOptionsStep, kSensor};
constexpr Step kAfterWaveformHostlut[] = {
    one(Command::end_option, 0x22),
    one(Command::gate_voltage, 0x17),
    {Command::source_voltage, 3, {0x41, 0x00, 0x32}},
    one(Command::write_vcom, 0x36),
};

// 213-ssd1675a: the analog and digital block settings first. The init seen elsewhere counts Y
// down (0x11 = 01) for its own picture layout; the Panel writes gate g at RAM row g, X and Y
// up, as on the default panel's glass. VCOM 0x55 (0x70 in another driver: ?; the lower one).
constexpr Step kWake1675a[] = {
    kReset,
    one(Command::analog_block, 0x54),
    one(Command::digital_block, 0x3B),
    gates(250),
    kXYUp,
    one(Command::write_vcom, 0x55),
    one(Command::gate_voltage, 0x15),
    {Command::source_voltage, 3, {0x41, 0xA8, 0x32}},
    one(Command::dummy_line, 0x30),
    one(Command::gate_time, 0x0A),
};
// 213-ssd1675b (~): as the 1675A, VCOM 0x50, dummy lines 0x2C, gate time 0x0B.
constexpr Step kWake1675b[] = {
    kReset,
    one(Command::analog_block, 0x54),
    one(Command::digital_block, 0x3B),
    gates(250),
    kXYUp,
    one(Command::write_vcom, 0x50),
    one(Command::gate_voltage, 0x15),
    {Command::source_voltage, 3, {0x41, 0xA8, 0x32}},
    one(Command::dummy_line, 0x2C),
    one(Command::gate_time, 0x0B),
};

// 213-ssd1680-bwr (~): 0x24 black/white, 0x26 red. Update control 1 as on the default panel
// (00 80: the red RAM read as it is, a set bit red); 80 80 (red inverted) is the other reading
// seen, and which one the glass wants is not known.
constexpr Step kWakeBwr[] = {kReset, gates(250), kXYUp, kRamOptionsStep, kSensor};

// 154-ssd1681 (~): no 0x21 (sending it speckled 4-grey on this panel).
constexpr Step kWake154[] = {kReset, gates(200), kXYUp, kSensor};

// 290-ssd1680: 296 gates. No 0x21: the 2.13" glass's source range (S8-S167) is not known to be
// this glass's, so the power-on value stays.
constexpr Step kWake290[] = {kReset, gates(296), kXYUp, kSensor};

// 420-ssd1683 (~): the red plane bypassed as 0, single-chip source mode (21: 40 00).
constexpr Step kWake420[] = {
    kReset, gates(300), kXYUp, {Command::update_control_1, 2, {0x40, 0x00}}, kSensor};

// 213-uc8151d (~): power on and its busy wait, panel setting (0F 89: the two-byte form),
// resolution 104 x 212, border and data interval 0x57 (0x77 seen too: ?; 0x57 is the first).
constexpr Step kWakeUc8151[] = {
    {uc8151::kPowerOn, 0, {}, Then::wait_ready},
    {uc8151::kPanelSetting, 2, {0x0F, 0x89}},
    {uc8151::kResolution, 3, {104, 0x00, 212}},
    {uc8151::kVcomInterval, 1, {0x57}},
};

template <std::size_t N>
constexpr std::size_t count_of(const Step (&)[N]) {
  return N;
}

}  // namespace

// Option bytes: F7 full, FF partial (FC is seen on 290/154; FF adds analog and clock off, as
// on the default panel), C7 a display with the host waveform. Only the default panel has a
// known fast refresh (0x1A 64 00 and 0x91, then C7); 420's (6E or 64 by glass year) is left
// out. Typical times: the makers' where known (213: 3.0 / 1.5 / 0.42 s; 290: the upper of
// 3.2-4.1 / 0.5-0.75 s; 420: 1.2 / 0.4 s, one driver), else taken as the default panel's.
// Uncertain facts, and the reading taken: the 420's border (01 or 05: 05, white, as the other
// gen 2 panels); the tri-colour 2.13"'s full refresh (0x20 alone on the power-on option, or
// F7: F7, said outright); deep sleep on the SSD1675A/B (01 or 03: 01, which keeps RAM); some
// 290 revisions lack an OTP partial waveform (partial is offered, as on the others; a host
// partial waveform is not taken); the SSD1675 panels' border 03 as seen.
// A 0 option or border byte: none.
const PanelDescriptor kPanels[] = {
    {
        .info = &kInfos[0],
        .controller = &kGen2,
        .chip = "SSD1680",
        .ram_sources = 176,
        .ram_gates = 296,
        .gates = 250,
        .x_offset = 0,
        .x_offset_varies = true,
        .wake = kWakeSteps,
        .wake_count = count_of(kWakeSteps),
        .after_waveform = nullptr,
        .after_waveform_count = 0,
        .full_option = 0xF7,
        .fast_option = 0xC7,
        .partial_option = 0xFF,
        .border_full = kBorderWhite,
        .border_partial = kBorderKept,
        .previous_plane = true,
        .full_ms = 3000,
        .fast_ms = 1500,
        .partial_ms = 420,
        .sleep_mode = 0x01,
    },
    {
        .info = &kInfos[1],
        .controller = &kGen2,
        .chip = "SSD1680",
        .ram_sources = 176,
        .ram_gates = 296,
        .gates = 250,
        .x_offset = 0,
        .x_offset_varies = true,
        .wake = kWakeHostlut,
        .wake_count = count_of(kWakeHostlut),
        .after_waveform = kAfterWaveformHostlut,
        .after_waveform_count = count_of(kAfterWaveformHostlut),
        .full_option = 0xC7,
        .fast_option = 0,
        .partial_option = 0,
        .border_full = kBorderWhite,
        .border_partial = 0,
        .previous_plane = true,
        .full_ms = 3000,
        .fast_ms = 0,
        .partial_ms = 0,
        .sleep_mode = 0x01,
    },
    {
        .info = &kInfos[2],
        .controller = &kSsd1675,
        .chip = "SSD1675A",
        .ram_sources = 160,
        .ram_gates = 296,
        .gates = 250,
        .x_offset = 0,
        .x_offset_varies = false,
        .wake = kWake1675a,
        .wake_count = count_of(kWake1675a),
        .after_waveform = nullptr,
        .after_waveform_count = 0,
        .full_option = 0xC7,
        .fast_option = 0,
        .partial_option = 0,
        .border_full = 0x03,
        .border_partial = 0,
        .previous_plane = true,
        .full_ms = 3000,
        .fast_ms = 0,
        .partial_ms = 0,
        .sleep_mode = 0x01,
    },
    {
        .info = &kInfos[3],
        .controller = &kSsd1675,
        .chip = "SSD1675B",
        .ram_sources = 160,
        .ram_gates = 296,
        .gates = 250,
        .x_offset = 0,
        .x_offset_varies = false,
        .wake = kWake1675b,
        .wake_count = count_of(kWake1675b),
        .after_waveform = nullptr,
        .after_waveform_count = 0,
        .full_option = 0xC7,
        .fast_option = 0,
        .partial_option = 0,
        .border_full = 0x03,
        .border_partial = 0,
        .previous_plane = true,
        .full_ms = 3000,
        .fast_ms = 0,
        .partial_ms = 0,
        .sleep_mode = 0x01,
    },
    {
        .info = &kInfos[4],
        .controller = &kGen2,
        .chip = "SSD1680",
        .ram_sources = 176,
        .ram_gates = 296,
        .gates = 250,
        .x_offset = 0,
        .x_offset_varies = true,
        .wake = kWakeBwr,
        .wake_count = count_of(kWakeBwr),
        .after_waveform = nullptr,
        .after_waveform_count = 0,
        .full_option = 0xF7,
        .fast_option = 0,
        .partial_option = 0,
        .border_full = kBorderWhite,
        .border_partial = 0,
        .previous_plane = false,
        .full_ms = 15000,
        .fast_ms = 0,
        .partial_ms = 0,
        .sleep_mode = 0x01,
    },
    {
        .info = &kInfos[5],
        .controller = &kUc8151,
        .chip = "UC8151D",
        .ram_sources = 104,
        .ram_gates = 212,
        .gates = 212,
        .x_offset = 0,
        .x_offset_varies = false,
        .wake = kWakeUc8151,
        .wake_count = count_of(kWakeUc8151),
        .after_waveform = nullptr,
        .after_waveform_count = 0,
        .full_option = 0,
        .fast_option = 0,
        .partial_option = 0,
        .border_full = 0,
        .border_partial = 0,
        .previous_plane = false,
        .full_ms = 15000,
        .fast_ms = 0,
        .partial_ms = 0,
        .sleep_mode = 0,
    },
    {
        .info = &kInfos[6],
        .controller = &kGen2,
        .chip = "SSD1681",
        .ram_sources = 200,
        .ram_gates = 200,
        .gates = 200,
        .x_offset = 0,
        .x_offset_varies = false,
        .wake = kWake154,
        .wake_count = count_of(kWake154),
        .after_waveform = nullptr,
        .after_waveform_count = 0,
        .full_option = 0xF7,
        .fast_option = 0,
        .partial_option = 0xFF,
        .border_full = kBorderWhite,
        .border_partial = kBorderKept,
        .previous_plane = true,
        .full_ms = 3000,
        .fast_ms = 0,
        .partial_ms = 420,
        .sleep_mode = 0x01,
    },
    {
        .info = &kInfos[7],
        .controller = &kGen2,
        .chip = "SSD1680",
        .ram_sources = 176,
        .ram_gates = 296,
        .gates = 296,
        .x_offset = 0,
        .x_offset_varies = true,
        .wake = kWake290,
        .wake_count = count_of(kWake290),
        .after_waveform = nullptr,
        .after_waveform_count = 0,
        .full_option = 0xF7,
        .fast_option = 0,
        .partial_option = 0xFF,
        .border_full = kBorderWhite,
        .border_partial = kBorderKept,
        .previous_plane = true,
        .full_ms = 4100,
        .fast_ms = 0,
        .partial_ms = 750,
        .sleep_mode = 0x01,
    },
    {
        .info = &kInfos[8],
        .controller = &kGen2,
        .chip = "SSD1683",
        .ram_sources = 400,
        .ram_gates = 300,
        .gates = 300,
        .x_offset = 0,
        .x_offset_varies = false,
        .wake = kWake420,
        .wake_count = count_of(kWake420),
        .after_waveform = nullptr,
        .after_waveform_count = 0,
        .full_option = 0xF7,
        .fast_option = 0,
        .partial_option = 0xFF,
        .border_full = kBorderWhite,
        .border_partial = kBorderKept,
        .previous_plane = true,
        .full_ms = 1200,
        .fast_ms = 0,
        .partial_ms = 400,
        .sleep_mode = 0x01,
    },
};
const std::size_t kPanelCount = std::size(kPanels);
static_assert(std::size(kInfos) == std::size(kPanels));

const PanelDescriptor *descriptor_of(const PanelInfo &info) {
  for (const PanelDescriptor &p : kPanels)
    if (p.info == &info) return &p;
  return nullptr;
}

long long dc_sum(const ControllerDescriptor &c, const std::uint8_t *bytes, int lut) {
  const int groups = c.waveform_groups;
  const std::uint8_t *timing = bytes + 5 * groups;
  long long sum = 0;
  for (int g = 0; g < groups; ++g) {
    const std::uint8_t vs = bytes[lut * groups + g];
    const std::uint8_t *t = timing + static_cast<std::ptrdiff_t>(g) * c.waveform_timing;
    for (int phase = 0; phase < 4; ++phase) {
      const int code = (vs >> (6 - 2 * phase)) & 3;
      const int volts = code == 0 ? 0 : code == 2 ? -1 : 1;  // VSS, VSH1/VSH2 +, VSL -
      long long weight = 0;
      if (c.waveform_timing == 7) {  // TP A, TP B, SR AB, TP C, TP D, SR CD, RP
        const int tp = t[phase < 2 ? phase : phase + 1];
        const int sr = t[phase < 2 ? 2 : 5];
        weight = static_cast<long long>(tp) * (sr + 1) * (t[6] + 1);
      } else {  // TP A, TP B, TP C, TP D, RP
        weight = static_cast<long long>(t[phase]) * (t[4] + 1);
      }
      sum += volts * weight;
    }
  }
  return sum;
}

Error check_waveform(const PanelDescriptor &panel, const std::uint8_t *bytes, std::size_t size) {
  const char *id = panel.info->id;
  if (panel.info->waveform_bytes == 0) {
    if (size == 0) return {};
    return {Errc::invalid_argument,
            "panel %s holds its own waveform: leave PanelConfig::waveform empty", id};
  }
  if (size == 0)
    return {Errc::invalid_argument,
            "panel %s needs a waveform of %d bytes from its maker (PanelConfig::waveform); epd213 "
            "ships none",
            id, panel.info->waveform_bytes};
  if (size != static_cast<std::size_t>(panel.info->waveform_bytes))
    return {Errc::invalid_argument,
            "waveform of %zu bytes for panel %s, whose controller takes exactly %d: check the "
            "file is this controller's",
            size, id, panel.info->waveform_bytes};
  // The groups: 153 = 12 x (5 + 7) + 6 frame rate bytes + 3 XON bytes; 70 and 100 = G x (5 + 5).
  const int length = panel.info->waveform_bytes;
  ControllerDescriptor layout = *panel.controller;
  layout.waveform_groups = (length - (length == 153 ? 9 : 0)) / (5 + layout.waveform_timing);
  for (int lut = 0; lut < 5; ++lut)
    if (const long long sum = dc_sum(layout, bytes, lut); sum != 0)
      return {Errc::invalid_argument,
              "waveform not DC balanced: LUT %d sums to %lld (voltage x frames); refused, as it "
              "would harm the panel",
              lut, sum};
  return {};
}

}  // namespace epd213::detail

namespace epd213 {

using detail::kInfos;

std::span<const PanelInfo> panels() { return kInfos; }

const PanelInfo *find_panel(std::string_view id) {
  for (const PanelInfo &p : kInfos)
    if (id == p.id) return &p;
  return nullptr;
}

Result<const PanelInfo *> resolve_panel(std::string_view id) {
  const char *from = "PanelConfig::panel";
  if (id.empty()) {
    const char *env = std::getenv("EPD213_PANEL");
    if (env == nullptr || *env == '\0') return &kInfos[0];
    id = env;
    from = "EPD213_PANEL";
  }
  if (const PanelInfo *p = find_panel(id)) return p;
  char known[160] = {};
  std::size_t at = 0;
  for (const PanelInfo &p : kInfos) {
    const int n = std::snprintf(known + at, sizeof known - at, "%s%s", at == 0 ? "" : ", ", p.id);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof known - at) break;
    at += static_cast<std::size_t>(n);
  }
  return Error(Errc::invalid_argument, "unknown panel '%.*s' (%s); known panels: %s",
               static_cast<int>(id.size() > 40 ? 40 : id.size()), id.data(), from, known);
}

}  // namespace epd213
