// Internal state of the simulated board, shared by the sim's own sources.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "epdsim/board.h"
#include "epdsim/bus.h"

namespace epdsim {

struct Line {
  bool claimed = false;
  bool output = false;
  int flags = 0;
  int level = 0;
  int handle = -1;  // the chip handle that claimed it
};

enum class Kind : uint8_t { Chip, Spi, Serial, I2c };

// One entry of lgpio's handle table.
struct Handle {
  Kind kind = Kind::Chip;
  int chip = -1;      // Chip: the chip it reaches (a symlink's target)
  int device = 0;     // Spi: /dev/spidev<device>.<channel>; I2c: the bus
  int channel = 0;
  int baud = 1;       // Spi, Serial
  int flags = 0;
  int address = 0;    // I2c
};

class PanelModel;

struct BoardState {
  bool initialised = false;
  Config config;
  Cost cost;
  uint64_t now_ns = 0;
  std::vector<bool> raised;  // by entry of config.signals
  int spi_writes = 0;        // lgSpiWrite calls that reached the device
  std::vector<Call> calls;
  std::shared_ptr<Peer> peer;
  std::shared_ptr<PanelModel> model;  // the controller model, made for PanelState::Ready

  std::map<int, Handle> handles;
  std::map<int, std::map<int, Line>> lines;  // by chip number, then line

  std::vector<uint8_t> serial_written;
  std::deque<uint8_t> serial_queue;

  bool serial_absent = false;
  std::vector<I2cDevice> i2c_devices;
  std::map<int, Pwm> pwm;  // by line of the header chip
};

// The board, set up from the environment on first use unless a test reset it first.
BoardState &state();
Call &record(Call call);
// A call record of `op` on `handle`, stamped with the current virtual time.
Call started(Op op, int handle = -1);

// Moves the clock on by `ns`, then raises every signal due by the new time.
void advance(BoardState &s, uint64_t ns);
// Sleeps to `end_ns`, raising each signal when its time comes. Without `resume` a signal whose
// handler ran ends the sleep there (true, as an interrupted usleep); with it the sleep goes on.
bool sleep_until(BoardState &s, uint64_t end_ns, bool resume);
// Records `call`, charges `cost_ns` (see advance) and gives the call's result.
int finish(BoardState &s, Call call, uint64_t cost_ns);
// Closes an open handle of `kind` for lgSpiClose, lgSerialClose and the like.
int close_handle(Op op, int handle, Kind kind);

// The lowest free handle number, entered into the table as `h`.
int open_handle(BoardState &s, const Handle &h);
// The handle's entry when it is open and of `kind`, else nullptr.
Handle *find_handle(BoardState &s, int handle, Kind kind);
// The chip a handle of kind Chip reaches; none for another handle.
std::optional<Chip> chip_of(const BoardState &s, int handle);
// Whether `handle` is an open chip handle on the header chip (the lines the panel is wired to).
bool on_header(const BoardState &s, int handle);

// Called once when the board sets itself up from the environment (a run of the demo
// executable): names the output folder and writes the run's outputs at exit (outputs.cpp).
void start_run_outputs();

}  // namespace epdsim
