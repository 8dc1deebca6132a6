// The panel's sequences side by side, and the RAM range of a landscape rectangle.
#include "protocol.h"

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

}  // namespace epd213::detail
