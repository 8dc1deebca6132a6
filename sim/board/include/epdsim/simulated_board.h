// One simulated board as an object: its chips and lines, the handle table, SPI, serial, I2C
// and PWM, the virtual clock, the recording, the controller model on the panel's wires and the
// writer of its run files. Nothing is shared between two boards.
//
// lgpio's C functions (the stand-in), the link-time catchers of usleep, nanosleep and popen,
// and the kernel door have no board argument: they act on the current board, which is the
// process's default board unless a UseBoard selects another. So do the free functions of the
// test faces (board.h, bus.h, panel.h, outputs.h), which are thin adapters over the methods
// here. The default board is set up from the environment on first use (a run of the demo
// executable, a program under epd213-sim run) unless a test resets it first; a board made
// here starts from its Config and never reads the environment.
//
// A test can hold several boards: it selects one, drives the product's code (which knows
// nothing of the simulator) against it, and reads any of them through its methods, e.g.
//
//   epdsim::SimulatedBoard a, b(pi5);
//   { epdsim::UseBoard on(a); run_the_driver(); }
//   EXPECT_EQ(a.refresh_count(), 1u);  // b saw nothing
//
// Selecting is not synchronised: select boards from one thread, as the board itself is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "epdsim/board.h"
#include "epdsim/bus.h"
#include "epdsim/outputs.h"
#include "epdsim/panel.h"

namespace epdsim {

struct BoardState;  // the board's insides, for the simulator's own rooms

class SimulatedBoard {
 public:
  // A fresh board with `config`: clock 0, nothing open, recording empty.
  explicit SimulatedBoard(const Config &config = {});
  ~SimulatedBoard();  // a selected board is deselected first
  SimulatedBoard(const SimulatedBoard &) = delete;
  SimulatedBoard &operator=(const SimulatedBoard &) = delete;

  // The board made afresh with `config`; a run writer it had is dropped unfinished.
  void reset(const Config &config = {});
  const Config &config() const;
  const Wiring &wiring() const;
  Cost cost() const;
  uint64_t now_ns() const;
  // Moves the clock on, raising any EPD213_SIM_SIGNAL-style signal of its Config that falls due.
  void advance_ns(uint64_t ns);
  void attach(std::shared_ptr<Peer> peer);
  std::shared_ptr<Peer> peer() const;
  const std::vector<Call> &recording() const;
  std::vector<Call> recording_since(size_t mark) const;
  int line_level(int gpio);
  std::vector<std::string> serial_devices() const;

  // The serial port, I2C and PWM (bus.h).
  void serial_feed(std::string_view bytes);
  size_t serial_pending() const;
  const std::vector<uint8_t> &serial_written() const;
  void serial_present(bool present);
  const std::vector<I2cDevice> &i2c_devices() const;
  std::optional<Pwm> pwm(int gpio) const;
  bool pwm_running(int gpio) const;

  // The controller model on the panel's wires (panel.h).
  bool panel_attached() const;
  void announce_panel(const char *panel_id);
  const PanelInfo &panel() const;
  std::vector<PanelRefresh> refreshes() const;
  size_t refresh_count(Waveform mode = Waveform::none) const;
  View glass() const;
  const std::vector<Report> &reports() const;
  size_t report_count(ReportKind kind) const;
  const std::vector<PanelEvent> &panel_events() const;
  Registers registers() const;
  uint8_t ram_byte(Plane plane, int x_byte, int row) const;
  const std::vector<std::pair<uint64_t, uint64_t>> &busy_periods() const;
  void finish_panel();

  // The run's files (outputs.h).
  Error start_outputs(const OutputConfig &config);
  Error finish_outputs();
  bool outputs_started() const;
  MissingFiles missing_files() const;
  std::string summary_line(const OutputConfig &config) const;
  Error write_vcd(const std::string &path) const;

  BoardState &state() { return *state_; }
  const BoardState &state() const { return *state_; }

 private:
  std::unique_ptr<BoardState> state_;
};

// The board lgpio's functions and the free functions act on; the default board is set up
// from the environment here on its first use.
SimulatedBoard &current_board();

// Makes `board` the current one for its scope, then the one current before.
class UseBoard {
 public:
  explicit UseBoard(SimulatedBoard &board);
  ~UseBoard();
  UseBoard(const UseBoard &) = delete;
  UseBoard &operator=(const UseBoard &) = delete;

 private:
  SimulatedBoard *previous_;
};

// For its scope the calling thread's usleep, nanosleep and clock_nanosleep (and so
// std::this_thread::sleep_for) sleep in real time, in a program linked with the simulated
// board where they otherwise move the virtual clock on: for a test that waits for another
// process. The kernel door's sleeps do not look at it.
class RealSleeps {
 public:
  RealSleeps();
  ~RealSleeps();
  RealSleeps(const RealSleeps &) = delete;
  RealSleeps &operator=(const RealSleeps &) = delete;

 private:
  bool previous_;
};

}  // namespace epdsim
