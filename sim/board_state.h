// Internal state of the simulated board, shared by the sim's own sources.
#pragma once

#include <csignal>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "epdsim/board.h"
#include "epdsim/bus.h"

namespace epdsim {

inline constexpr int kChipLines = 54;  // GPIO 0-53 on the simulated chip

struct Line {
  bool claimed = false;
  bool output = false;
  int flags = 0;
  int level = 0;
};

class PanelModel;

// What a run writes as it goes (outputs.cpp): it sees every recorded call but line reads, and
// a tick for each read, so that limits and pace also hold while a program only polls.
class CallSink {
 public:
  virtual ~CallSink() = default;
  virtual void call(const Call &call) = 0;
  virtual void tick() = 0;
};

struct BoardState {
  bool initialised = false;
  Config config;
  uint64_t now_ns = 0;
  std::vector<Call> calls;     // kept only with config.keep_recording
  Call scratch;                // the call just recorded when the recording is not kept
  CallSink *sink = nullptr;    // the run's file writer, when one is on
  bool sink_ticks = false;     // it needs a tick on every line read (limits, pace)
  std::shared_ptr<Peer> peer;
  std::shared_ptr<PanelModel> model;  // the controller model, made for PanelState::Ready

  bool chip_open = false;
  int chip_handle = -1;
  int next_chip_handle = 0;
  std::map<int, Line> lines;

  bool spi_open = false;
  int spi_handle = -1;
  int next_spi_handle = 0;
  int spi_baud = 1;
  int spi_flags = 0;

  int next_serial_handle = 0;
  std::vector<int> serial_handles;
  std::vector<uint8_t> serial_written;
  std::deque<uint8_t> serial_queue;

  int next_i2c_handle = 0;

  bool serial_absent = false;
  std::vector<I2cDevice> i2c_devices;
  std::map<int, Pwm> pwm;  // by line
};

// The board, set up from the environment on first use unless a test reset it first.
BoardState &state();
Call &record(Call call);
// Records a line read made at t_ns; a read repeating the last record only counts up.
void record_read(BoardState &s, int handle, int gpio, int result, uint64_t t_ns);
// Set by SIGINT or SIGTERM while a run writes its files: the sink ends the run at the next call.
extern volatile std::sig_atomic_t g_stop_signal;
// A call record of `op` on `handle`, stamped with the current virtual time.
Call started(Op op, int handle = -1);
inline bool chip_ok(const BoardState &s, int handle) { return s.chip_open && handle == s.chip_handle; }

// Called once when the board sets itself up from the environment (a run of the demo
// executable): names the output folder and writes the run's outputs at exit (outputs.cpp).
void start_run_outputs();

}  // namespace epdsim
