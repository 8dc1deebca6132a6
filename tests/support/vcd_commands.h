// The panel's commands in a simulated run's VCD wire trace (EPD213_SIM_VCD): the bytes
// clocked in while CS is low, a command where DC is low, its data where DC is high. For checks
// of what a program sent to panels the controller model does not know.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vcd_commands {

// A command on the wire with its data bytes.
struct Sent {
  std::uint8_t command;
  std::vector<std::uint8_t> data;
};

// The commands in a run's VCD trace: bytes clocked in while CS is low, DC low a command, high
// its data.
inline std::vector<Sent> wire(const std::filesystem::path &vcd) {
  std::ifstream in(vcd);
  std::map<char, char> level;
  std::vector<Sent> out;
  int bits = 0;
  unsigned value = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.size() != 2 || (line[0] != '0' && line[0] != '1')) continue;
    const char v = line[0], w = line[1];
    if (level[w] == v) continue;
    level[w] = v;
    if (w == 'c' && v == '1') {
      bits = 0;
      value = 0;
    } else if (w == 'k' && v == '1' && level['c'] == '0') {
      value = value << 1 | (level['m'] == '1' ? 1u : 0u);
      if (++bits == 8) {
        if (level['d'] == '0')
          out.push_back({static_cast<std::uint8_t>(value), {}});
        else if (!out.empty())
          out.back().data.push_back(static_cast<std::uint8_t>(value));
        bits = 0;
        value = 0;
      }
    }
  }
  return out;
}

// The data of the last write of `command` that holds `bytes` bytes; empty when there is none.
inline std::vector<std::uint8_t> last_write(const std::vector<Sent> &sent, std::uint8_t command,
                                            std::size_t bytes) {
  for (auto it = sent.rbegin(); it != sent.rend(); ++it)
    if (it->command == command && it->data.size() == bytes) return it->data;
  return {};
}

}  // namespace vcd_commands
