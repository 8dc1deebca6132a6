// The insides of a simulated board (SimulatedBoard), shared by the sim's own sources.
#pragma once

#include <csignal>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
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

enum class Kind : uint8_t { chip, spi, serial, i2c };

// One entry of lgpio's handle table.
struct Handle {
  bool open = false;
  Kind kind = Kind::chip;
  int chip = -1;   // Chip: the chip it reaches (a symlink's target), as an index of chips
  int device = 0;  // Spi: /dev/spidev<device>.<channel>; I2c: the bus
  int channel = 0;
  int baud = 1;  // Spi, Serial
  int flags = 0;
  int address = 0;  // I2c
};

class PanelModel;
class RunWriter;
class SimulatedBoard;

// What follows a run as it goes: it sees every recorded call but line reads, and (when it asks
// for them) a tick for each read, so that limits and pace also hold while a program only polls.
class CallSink {
 public:
  virtual ~CallSink() = default;
  virtual void call(const Call &call) = 0;
  virtual void tick() {}
};

struct BoardState {
  bool initialised = false;
  Config config;
  Cost cost;
  std::vector<Chip> chips;  // chips(config.board)
  int header = 0;           // header_chip(config.board)
  int header_index = -1;    // its index in chips; -1 when the panel is on no chip
  uint64_t now_ns = 0;
  std::vector<bool> raised;     // by entry of config.signals
  bool wiring_noted = false;    // the note on a line the panel is not wired to was given
  int spi_writes = 0;           // lgSpiWrite calls that reached the device
  std::vector<Call> calls;      // kept only with config.keep_recording
  Call scratch;                 // the call just recorded when the recording is not kept
  CallSink *sink = nullptr;     // the run's file writer while it is on (writer below)
  CallSink *control = nullptr;  // a run from the environment: its limits, pace and stop
                                // signals (environment_run.cpp)
  bool control_ticks = false;   // the control needs a tick on every line read
  std::shared_ptr<Peer> peer;
  std::shared_ptr<PanelModel> model;  // the controller model, made for PanelState::ready

  std::vector<Handle> handles;           // by handle number
  std::vector<std::vector<Line>> lines;  // by index of chips, then line

  std::vector<uint8_t> serial_written;
  std::deque<uint8_t> serial_queue;

  bool serial_absent = false;
  std::vector<I2cDevice> i2c_devices;
  std::map<int, Pwm> pwm;  // by line of the header chip

  std::shared_ptr<RunWriter> writer;  // the run's files (outputs.cpp), from start_outputs on
};

// The current board's insides (current_board()), set up from the environment on first use.
BoardState &state();
// The board selected, as it is: the default board is not set up here.
SimulatedBoard &selected_board();
// The controller model when it is the peer on the panel's wires, else nullptr.
const PanelModel *attached_model(const BoardState &s);
PanelModel *attached_model(BoardState &s);
// Records `call` on the board (on the current one without `s`) and gives the record kept.
Call &record(BoardState &s, Call call);
Call &record(Call call);
// Records a line read made at t_ns; a read repeating the last record only counts up.
void record_read(BoardState &s, int handle, int gpio, int result, uint64_t t_ns);
// Set by SIGINT or SIGTERM while a run writes its files: the sink ends the run at the next call.
extern volatile std::sig_atomic_t g_stop_signal;
// A call record of `op` on `handle`, stamped with the board's virtual time.
Call started(const BoardState &s, Op op, int handle = -1);
Call started(Op op, int handle = -1);

// Moves the clock on by `ns`, then raises every signal due by the new time.
void advance(BoardState &s, uint64_t ns);
// Sleeps to `end_ns`, raising each signal when its time comes. Without `resume` a signal whose
// handler ran ends the sleep there (true, as an interrupted usleep); with it the sleep goes on.
bool sleep_until(BoardState &s, uint64_t end_ns, bool resume);
// Records `call`, charges `cost_ns` (see advance) and gives the call's result.
int finish(BoardState &s, Call &&call, uint64_t cost_ns);
// Closes an open handle of `kind` for lgSpiClose, lgSerialClose and the like.
int close_handle(Op op, int handle, Kind kind);

// The lowest free handle number, entered into the table as `h`.
int open_handle(BoardState &s, const Handle &h);
// The handle's entry when it is open and of `kind`, else nullptr.
Handle *find_handle(BoardState &s, int handle, Kind kind);
// The chip a handle of kind Chip reaches; nullptr for another handle.
const Chip *chip_of(const BoardState &s, int handle);
// Whether `handle` is an open chip handle on the header chip (the lines the panel is wired to).
bool on_header(const BoardState &s, int handle);
// Line `gpio` (in range) of `chip` (from chip_of).
Line &line_of(BoardState &s, const Chip *chip, int gpio);
// Who holds line `gpio` of the chip at `chip_index` outside the program, as the kernel names
// the consumer: SPI0's chip selects while SPI is on (GPIO 8 "spi0 CS0", GPIO 7 "spi0 CS1",
// active-low outputs of the SPI driver; `chip_select` true) and the line-busy fault's line
// ("another program") on the header chip; nullptr for a line nobody else holds.
const char *held_outside(const BoardState &s, int chip_index, int gpio, bool &chip_select);
// The name the board's device tree gives line `gpio` of the chip at `chip_index`
// (gpio-line-names, e.g. "SPI_CE0_N"); "GPIO<n>" on a chip it names no lines of.
std::string line_name(const BoardState &s, int chip_index, int gpio);
// The level line `gpio` of the chip at `chip_index` shows now (an output's own, else what the
// peer drives, else its pull), as a read would see it, without recording a read.
int level_now(BoardState &s, int chip_index, int gpio);
// The changes of the level the peer drives on the header's line `gpio` after t0 up to t1, each
// (time, new level), starting from `level` at t0: the controller model's busy periods on its busy
// line. `next_ns` is the first change after t1 known now (UINT64_MAX: none).
std::vector<std::pair<uint64_t, int>> driven_changes(const BoardState &s, int gpio, uint64_t t0,
                                                     uint64_t t1, int level, uint64_t &next_ns);
// lgpio's request of line `gpio` (below or just past the chip's lines) for `handle` as an
// input or as an output driving `level`, with lgpio's claim flags: a line the handle holds in
// the other direction is freed first, then the kernel's checks decide. 0; -79 when anyone
// holds the line (this process too, through another handle); -85, after lgpio's stderr line
// "<time> xGpioHandleRequest: <strerror>", when the kernel refuses the flags or the line.
int request_line(BoardState &s, const Chip *chip, int handle, int gpio, int flags, bool output,
                 int level);
// Whether `handle` holds the line in that direction (lgpio's own record of the line).
bool held_by(const Line &line, int handle, bool output);
// lgpio's implicit claim of line `gpio` (in range) for `handle`: a read of a line the handle
// does not hold claims it as an input; a write, or PWM, on a line the handle does not hold as
// an output claims it as one (inputs included), with `flags` and `level`. 0 or request_line's
// error.
int claim_implicitly(BoardState &s, const Chip *chip, int handle, int gpio, bool output, int flags,
                     int level);

// The board-model probe (probe.cpp): whether `command` is the board layer's probe pipeline;
// a stream with what it prints for the simulated /proc/cpuinfo (null, errno EMFILE, with the
// no-probe fault), recorded as Op::probe; and its close (false for a stream not from here).
bool is_probe_command(const char *command);
FILE *open_probe(const char *command);
bool close_probe(FILE *stream);
// The simulated board's /proc/cpuinfo.
std::string cpuinfo_text(const Config &config);
// usleep on the virtual clock, recorded as Op::pause: false when a signal's handler ended it
// early (as it ends a real one, with EINTR).
bool pause_us(uint64_t useconds);
// nanosleep on the virtual clock, recorded as Op::sleep (as the kernel door records it): 0, or
// what is left (at least 1) when a signal's handler ended it early. The rest of an interrupted
// sleep asked for next (std::this_thread::sleep_for does) is its continuation, not recorded
// again.
uint64_t sleep_ns(uint64_t ns);
// What the calling thread's last interrupted sleep_ns left (0 for none), and its reset: a sleep of
// another kind in between means the next one of that length is not a continuation.
uint64_t interrupted_sleep_left_ns();
void forget_interrupted_sleep();
// Whether the calling thread's sleeps are real for now (a RealSleeps in scope).
bool real_sleeps();

// The first use of a board that no test reset (a run of the demo executable): the board, its
// faults and the run's files from the environment (environment_run.cpp).
void start_environment_run();

}  // namespace epdsim
