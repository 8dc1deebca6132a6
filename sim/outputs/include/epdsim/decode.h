// Decoding a recording into the panel's language.
//
// The board layer sends each byte as a write of the data/command line followed by an SPI
// transfer. The decoder turns the recorded calls back into what a panel controller sees:
// reset pulses, commands with their data bytes, busy waits and delays, and renders them in a
// compact text that tests compare with the expected byte sequences, for example
//
//   RST0 10ms RST1 10ms BUSY | 12 | BUSY | 01 10ms F9 10ms 00 10ms 00 | 11 02 | 44 0F 00
//
// Tokens: RST0/RST1 writes of the reset line; "| CC d d ..." a command byte and its data bytes
// (hex), where a run of more than three equal data bytes is written "FF*4000"; "10ms" one
// lguSleep; "P500ms" a run of usleep pauses (their total); "BUSY" a busy wait that ended with a
// read of 0, "BUSY!" reads that ended still busy, "BUSY?" a read that failed. A byte sent
// without a write of the data/command line just before it is marked with a leading "!".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "epdsim/board.h"

namespace epdsim {

struct Item {
  enum class Kind { reset, command, busy, delay, pause, stray };
  Kind kind{};
  uint64_t t_ns = 0;
  int level = 0;              // Reset: the level written
  uint8_t command = 0;        // Command
  std::vector<uint8_t> data;  // Command: its data bytes; Stray: data bytes before any command
  std::vector<std::pair<size_t, double>> waits;  // Command: (data index, ms) lguSleeps inside it
  std::vector<size_t> unframed;  // Command: byte indices (0 = the command) sent without a DC write
  bool command_unframed = false;
  enum class End { ready, still_busy, read_failed } end = End::ready;  // Busy
  uint64_t reads = 0;        // Busy: line reads in the wait
  uint64_t duration_ns = 0;  // Busy: from first read to the end of the last
  double ms = 0;             // Delay, Pause
};

// The items of `calls`, recorded on a board whose calls cost `cost` (a busy wait's duration
// counts each read at the board's cost); without it, the board set up now.
std::vector<Item> decode(const std::vector<Call> &calls, const Cost &cost);
std::vector<Item> decode(const std::vector<Call> &calls);
std::string to_text(const std::vector<Item> &items);
// decode + to_text over the recording since `mark`.
std::string panel_text(size_t mark = 0);

}  // namespace epdsim
