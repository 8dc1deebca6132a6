// Internal: the controller's commands that the driver sends and the simulated controller takes,
// with their names, and the option bytes of display update control 2 that the driver uses.
#pragma once

#include <cstdint>

namespace epd213::detail {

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
};

// Every command above, in opcode order.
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

// The command's name as reports print it.
constexpr const char *command_name(Command c) {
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

}  // namespace epd213::detail
