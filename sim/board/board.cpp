// The simulated board: GPIO chips, lines, SPI, the handle table, the virtual clock and the
// recorder, behind lgpio's C functions.
#include "board_state.h"
#include "epdsim/simulated_board.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "lgpio.h"
#include "panel_model.h"

namespace epdsim {

namespace {

// A panel that takes nothing in and holds its busy line at one level: 1, a controller that
// never leaves its busy state; 0, one that gets power but none of the link's signals, so it
// never starts anything.
class FixedBusyPanel final : public Peer {
 public:
  FixedBusyPanel(int busy_line, int busy) : busy_line_(busy_line), busy_(busy) {}
  void line_changed(int, int, uint64_t) override {}
  void spi_opened(int, int) override {}
  void spi_transfer(const uint8_t *, size_t, uint64_t, uint64_t) override {}
  // Answering -1 means the panel does not drive that line, so level_on falls through to the line's
  // pull. The time argument is ignored: the busy line reads the same level however far the clock
  // moves.
  int drive_level(int gpio, uint64_t) override { return gpio == busy_line_ ? busy_ : -1; }

 private:
  int busy_line_;
  int busy_;
};

// The process's own board. It is never destroyed: the kernel door may still be called after
// static destructors have run.
SimulatedBoard &default_board() {
  // Built on the first call and kept through a plain pointer, so no destructor is registered for
  // it. Its constructor has already filled the state from a default Config; clearing `initialised`
  // is what makes current_board() set it up again from the environment.
  static SimulatedBoard *const kBoard = [] {
    auto *b = new SimulatedBoard();
    b->state().initialised = false;  // set up from the environment on first use
    return b;
  }();
  return *kBoard;
}

// UseBoard objects save and restore this pointer, so nested ones must end in reverse order of
// creation for the outer selection to come back. It is a plain process-wide variable with no
// locking around it.
SimulatedBoard *g_selected = nullptr;  // nullptr: the default board

// Everything is built in a local and moved over the old state in one step at the end, so clock,
// lines, handles and recording restart together. Because `config` is read in full before that
// move, it may even refer to the config held inside `s`.
void make_fresh(BoardState &s, const Config &config) {
  BoardState fresh;
  fresh.initialised = true;
  fresh.config = config;
  fresh.cost = cost_of(config.board);
  fresh.chips = chips(config.board);
  fresh.header = header_chip(config.board);
  // Stays -1 when no chip carries the header's number, as on Board::other, where header_chip()
  // gives -1. Code that indexes `chips` with it has to test for that first, as line_level() does.
  fresh.header_index = -1;
  for (size_t i = 0; i < fresh.chips.size(); ++i) {
    // `lines` runs parallel to `chips`: entry i holds one Line for each line of chip i. line_of()
    // depends on that match, so the two vectors must change together.
    fresh.lines.emplace_back(static_cast<size_t>(fresh.chips[i].lines));
    if (fresh.chips[i].number == fresh.header) fresh.header_index = static_cast<int>(i);
  }
  // One flag per configured signal, at the same index as in config.signals, so next_signal() can
  // skip those already delivered.
  fresh.raised.assign(config.signals.size(), false);
  switch (config.panel) {
    case PanelState::ready: {
      const PanelInfo *panel = find_panel(config.panel_id);
      // The model is held twice: as `peer`, which receives line and SPI events, and as `model`,
      // which keeps its own type. attach() replaces `peer` alone. An id that find_panel() does not
      // know falls back to the default panel.
      fresh.model = std::make_shared<PanelModel>(config.wiring, config.keep_recording,
                                                 panel ? *panel : default_panel());
      fresh.model->set_revision(config.revision);
    }
      fresh.peer = fresh.model;
      break;
    case PanelState::stuck_busy:
      fresh.peer = std::make_shared<FixedBusyPanel>(config.wiring.busy, 1);
      break;
    case PanelState::no_link:
      fresh.peer = std::make_shared<FixedBusyPanel>(config.wiring.busy, 0);
      break;
    // Neither case sets a peer, so an input reads its pull: 1 with a pull-up, else 0. For
    // busy_unreadable, lgGpioRead then turns reads of the busy line into kBadRead.
    case PanelState::absent:
    case PanelState::busy_unreadable: break;
  }
  s = std::move(fresh);
}

}  // namespace

// Picks the board without setting it up. The free reset() uses this rather than current_board(),
// because make_fresh() marks the state initialised and the environment run is then not started for
// a board that was configured explicitly.
SimulatedBoard &selected_board() { return g_selected ? *g_selected : default_board(); }

SimulatedBoard &current_board() {
  // Starts the environment run when the selected board is not yet initialised. The C functions and
  // most of the free functions reach the board this way, so whichever is called first triggers it.
  SimulatedBoard &b = selected_board();
  if (!b.state().initialised) start_environment_run();
  return b;
}

BoardState &state() { return current_board().state(); }

// Selects `board` for as long as this object lives. It stores a bare pointer and does not own the
// board.
UseBoard::UseBoard(SimulatedBoard &board) : previous_(g_selected) { g_selected = &board; }
UseBoard::~UseBoard() { g_selected = previous_; }

SimulatedBoard::SimulatedBoard(const Config &config) : state_(std::make_unique<BoardState>()) {
  make_fresh(*state_, config);
}

SimulatedBoard::~SimulatedBoard() {
  // A board destroyed while still selected drops the selection back to the default board, so later
  // C calls do not reach freed state.
  if (g_selected == this) g_selected = nullptr;
}

void SimulatedBoard::reset(const Config &config) { make_fresh(*state_, config); }
const Config &SimulatedBoard::config() const { return state_->config; }
const Wiring &SimulatedBoard::wiring() const { return state_->config.wiring; }
Cost SimulatedBoard::cost() const { return state_->cost; }
uint64_t SimulatedBoard::now_ns() const { return state_->now_ns; }
void SimulatedBoard::advance_ns(uint64_t ns) { advance(*state_, ns); }
// A new peer hears about events from now on; it is not told the levels already driven or the SPI
// handles already open. Null detaches the panel, since the shown uses of `peer` test it first.
void SimulatedBoard::attach(std::shared_ptr<Peer> p) { state_->peer = std::move(p); }
std::shared_ptr<Peer> SimulatedBoard::peer() const { return state_->peer; }
const std::vector<Call> &SimulatedBoard::recording() const { return state_->calls; }

// `mark` is an index into the recording, usually its size at an earlier moment: with 5 entries and
// a mark of 3, entries 3 and 4 are copied out. A pause or read that merges into entry 2 raises
// that entry's repeat count and so does not appear here.
std::vector<Call> SimulatedBoard::recording_since(size_t mark) const {
  const auto &calls = state_->calls;
  if (mark >= calls.size()) return {};
  return {calls.begin() + static_cast<std::ptrdiff_t>(mark), calls.end()};
}

std::vector<std::string> SimulatedBoard::serial_devices() const {
  std::vector<std::string> out = {"/dev/serial0", "/dev/ttyAMA0"};
  out.emplace_back(is_pi5(state_->config.board) ? "/dev/ttyAMA10" : "/dev/ttyS0");
  if (state_->config.usb_serial) out.emplace_back("/dev/ttyUSB0");
  return out;
}

// The test face's free functions: the current board's.
void reset(const Config &config) { selected_board().reset(config); }
const Config &config() { return current_board().config(); }
void attach(std::shared_ptr<Peer> p) { current_board().attach(std::move(p)); }
std::shared_ptr<Peer> peer() { return current_board().peer(); }
uint64_t now_ns() { return current_board().now_ns(); }
const Wiring &wiring() { return current_board().wiring(); }
void advance_ns(uint64_t ns) { current_board().advance_ns(ns); }
Cost cost() { return current_board().cost(); }
std::vector<std::string> serial_devices() { return current_board().serial_devices(); }
const std::vector<Call> &recording() { return current_board().recording(); }
std::vector<Call> recording_since(size_t mark) { return current_board().recording_since(mark); }
int line_level(int gpio) { return current_board().line_level(gpio); }

namespace {

// The first signal not yet raised that falls due at or before `t_ns`, or -1.
int next_signal(const BoardState &s, uint64_t t_ns) {
  int best = -1;
  for (size_t i = 0; i < s.config.signals.size(); ++i) {
    if (s.raised[i] || s.config.signals[i].at_ns > t_ns) continue;
    // The comparison is strict, so of two signals due at the same time the one listed first in the
    // config wins. With signals at 50, 20 and 20 ns and a limit of 60, index 1 is returned, then
    // index 2, then index 0.
    if (best < 0 || s.config.signals[i].at_ns < s.config.signals[static_cast<size_t>(best)].at_ns)
      best = static_cast<int>(i);
  }
  return best;
}

// Raises signal `i`; whether a handler ran (neither ignored nor, had it been the default
// action, fatal).
bool raise_signal(BoardState &s, int i) {
  // Marked before it is raised, because the handler may call back into the board and move the
  // clock; an unmarked signal would still be due there and would be raised again.
  s.raised[static_cast<size_t>(i)] = true;
  const int sig = s.config.signals[static_cast<size_t>(i)].signal;
  struct sigaction action {};
  // With a null new action this call just reads the current disposition. It has to come before the
  // raise, since a handler may install a different one while it runs.
  sigaction(sig, nullptr, &action);
  std::raise(sig);
  return action.sa_handler != SIG_IGN;
}

}  // namespace

// The clock takes the whole step first and the signals due within it are raised afterwards, so a
// handler sees the time at the end of the step. sleep_until() differs: there the handler sees the
// signal's own time.
void advance(BoardState &s, uint64_t ns) {
  s.now_ns += ns;
  for (int i; (i = next_signal(s, s.now_ns)) >= 0;) raise_signal(s, i);
}

// Returns true if a signal handler cut the sleep short. For a sleep from 0 to 100 ms with a
// handled signal at 30 ms, the clock stops at 30 ms and the result is true; with `resume` the
// handler still runs at 30 ms but the sleep goes on to 100 ms. An ignored signal does not end it
// either way.
bool sleep_until(BoardState &s, uint64_t end_ns, bool resume) {
  for (int i; (i = next_signal(s, end_ns)) >= 0;) {
    s.now_ns = std::max(s.now_ns, s.config.signals[static_cast<size_t>(i)].at_ns);
    if (raise_signal(s, i) && !resume) return true;
  }
  // Taking the maximum keeps the clock from running backwards when a handler has already moved it
  // past the end of the sleep.
  s.now_ns = std::max(s.now_ns, end_ns);
  return false;
}

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// here when a Board is added. The Pi 5 family and the CM5 break out to the shared return at the
// end.
Cost cost_of(Board board) {
  switch (board) {
    case Board::zero: return {6'700, 6'500, 70'000, 400'000'000};
    case Board::pi3: return {1'500, 1'500, 16'000, 400'000'000};
    case Board::pi4:
    case Board::other: return {1'500, 1'500, 16'000, 500'000'000};
    case Board::pi5_early:
    case Board::pi5:
    case Board::pi5_ubuntu:
    case Board::pi5_moved:
    case Board::cm5: break;
  }
  return {400, 2'500, 12'500, 200'000'000};
}

// Gives the clock really used, which is at or below the requested one. With a 400 MHz block, a
// request for 16 MHz needs divider 25, which is made even as 26 and gives 15,384,615 Hz. A request
// at or above the block clock gets divider 1, raised to 2, so half the block clock is the ceiling;
// zero or negative requests get that same ceiling.
uint64_t spi_clock_hz(Board board, int requested_hz) {
  const uint64_t block = cost_of(board).spi_block_hz;
  if (requested_hz <= 0) return block / 2;
  const uint64_t want = static_cast<uint64_t>(requested_hz);
  uint64_t divider = (block + want - 1) / want;  // the smallest even divider not above the speed
  divider += divider % 2;
  return block / std::max<uint64_t>(divider, 2);
}

// Stamps the record with the time at which the call begins. It must therefore be made before
// finish() adds the call's cost to the clock.
Call started(const BoardState &s, Op op, int handle) {
  Call call;
  call.t_ns = s.now_ns;
  call.op = op;
  call.handle = handle;
  return call;
}

Call started(Op op, int handle) { return started(state(), op, handle); }

Call &record(Call call) { return record(state(), std::move(call)); }

// The returned reference holds until the next call is recorded: that one may overwrite the scratch
// entry or make the vector reallocate. Sink and control see the call before it is moved from, and
// they receive each pause separately even where the kept recording merges them.
Call &record(BoardState &s, Call call) {
  if (s.sink) s.sink->call(call);
  if (s.control) s.control->call(call);
  if (!s.config.keep_recording) {
    // Without a kept recording the call still has to live somewhere, since callers read the result
    // back through the returned reference. One reused slot does that without the memory growing.
    s.scratch = std::move(call);
    return s.scratch;
  }
  auto &calls = s.calls;
  // Runs of identical pauses are kept as one entry with a count.
  if (!calls.empty() && call.op == Op::pause) {
    // Only the newest entry is compared, so a different call in between starts a new entry. The
    // merged entry keeps the start time of its first pause.
    Call &last = calls.back();
    if (last.op == call.op && last.handle == call.handle && last.arg[0] == call.arg[0] &&
        last.result == call.result) {
      ++last.repeat;
      return last;
    }
  }
  calls.push_back(std::move(call));
  return calls.back();
}

// A busy wait reads the line millions of times: the repeat check comes before any record is
// built, and without a kept recording nothing is built at all.
void record_read(BoardState &s, int handle, int gpio, int result, uint64_t t_ns) {
  // Reads are not passed to the sink or to control as calls. Control gets at most a tick, and just
  // when it asked for ticks or a stop signal is pending, which keeps the polling path cheap.
  if (s.control && (s.control_ticks || g_stop_signal)) s.control->tick();
  if (!s.config.keep_recording) return;
  auto &calls = s.calls;
  if (!calls.empty()) {
    Call &last = calls.back();
    if (last.op == Op::line_read && last.handle == handle && last.arg[0] == gpio &&
        last.result == result) {
      // A busy wait that reads 1 a thousand times and then 0 leaves two entries: the first has had
      // its count raised 999 times and keeps the time of the first read, the second holds the time
      // at which the change was seen.
      ++last.repeat;
      return;
    }
  }
  Call &call = calls.emplace_back();
  call.t_ns = t_ns;
  call.op = Op::line_read;
  call.handle = handle;
  call.arg[0] = gpio;
  call.result = result;
}

namespace {

// Level of `gpio` on chip `chip`: what it drives as an output, else what the panel drives on a
// header line, else its pull.
int level_on(BoardState &s, const Chip *chip, int gpio) {
  const Line &line = line_of(s, chip, gpio);
  // Checked before the panel, so a line the program drives reads back its own level whatever the
  // peer says. release() leaves `output` and `level` alone, which is how a freed output goes on
  // driving here.
  if (line.output) return line.level;
  if (s.peer && chip->number == s.header) {
    int driven = s.peer->drive_level(gpio, s.now_ns);
    if (driven >= 0) return driven;
  }
  return (line.flags & LG_SET_PULL_UP) ? 1 : 0;
}

}  // namespace

int level_now(BoardState &s, int chip_index, int gpio) {
  return level_on(s, &s.chips[static_cast<size_t>(chip_index)], gpio);
}

// Lists the busy line's level changes after t0 and up to t1 as (time, new level), starting from
// `level`, and sets next_ns to the first change beyond t1, or UINT64_MAX if none is known. With
// busy periods 10-20 and 20-30, t0 = 0, t1 = 25 and level 0, the result is (10, 1) and next_ns is
// 30.
std::vector<std::pair<uint64_t, int>> driven_changes(const BoardState &s, int gpio, uint64_t t0,
                                                     uint64_t t1, int level, uint64_t &next_ns) {
  next_ns = UINT64_MAX;
  std::vector<std::pair<uint64_t, int>> out;
  const PanelModel *model = attached_model(s);
  // Changes can be foretold only from the panel model's list of busy periods. Without an attached
  // model, or for another line, the answer is no changes and no next one.
  if (!model || gpio != s.config.wiring.busy) return out;
  const std::vector<BusyPeriod> &periods = model->busy_periods().items();
  std::vector<uint64_t> times;
  for (const auto &[start, end] : periods) {
    times.push_back(start);
    times.push_back(end);  // UINT64_MAX while it is still open: never reached
  }
  std::sort(times.begin(), times.end());
  auto high_at = [&](uint64_t t) {
    // A period includes its start and excludes its end. Where one period ends exactly as the next
    // begins, the line therefore counts as high at that instant and no false drop is reported.
    for (const auto &[start, end] : periods)
      if (start <= t && t < end) return 1;
    return 0;
  };
  for (uint64_t t : times) {
    if (t <= t0 || t == UINT64_MAX) continue;
    const int l = high_at(t);
    // Compares with the last level reported, not with the raw edge. This drops edges hidden inside
    // another period and the second of two equal times in the sorted list.
    if (l == level) continue;
    if (t > t1) {
      next_ns = t;
      break;
    }
    out.emplace_back(t, l);
    level = l;
  }
  return out;
}

// A look from outside: it records nothing, claims nothing and costs no simulated time, unlike
// lgGpioRead. A line that does not exist on the header chip, or a board without a header chip,
// gives 0.
int SimulatedBoard::line_level(int gpio) {
  BoardState &s = *state_;
  if (s.header_index < 0 || gpio < 0 || gpio >= s.chips[static_cast<size_t>(s.header_index)].lines)
    return 0;
  return level_on(s, &s.chips[static_cast<size_t>(s.header_index)], gpio);
}

// Chip and SPI handles share this table, and the lowest free slot is reused: with 0 and 1 open,
// closing 0 makes the next open return 0. Adding a slot can reallocate the table, so a Handle
// pointer obtained earlier must not be used after this call.
int open_handle(BoardState &s, const Handle &h) {
  size_t n = 0;
  while (n < s.handles.size() && s.handles[n].open) ++n;
  if (n == s.handles.size()) s.handles.emplace_back();
  s.handles[n] = h;
  s.handles[n].open = true;
  return static_cast<int>(n);
}

namespace {

// The kind must match as well, so an SPI handle given to a GPIO call is treated as unknown, just
// like a closed or out-of-range one.
const Handle *entry(const BoardState &s, int handle, Kind kind) {
  if (handle < 0 || static_cast<size_t>(handle) >= s.handles.size()) return nullptr;
  const Handle &h = s.handles[static_cast<size_t>(handle)];
  return h.open && h.kind == kind ? &h : nullptr;
}

}  // namespace

Handle *find_handle(BoardState &s, int handle, Kind kind) {
  return const_cast<Handle *>(entry(s, handle, kind));
}

const Chip *chip_of(const BoardState &s, int handle) {
  const Handle *h = entry(s, handle, Kind::chip);
  return h ? &s.chips[static_cast<size_t>(h->chip)] : nullptr;
}

bool on_header(const BoardState &s, int handle) {
  const Handle *h = entry(s, handle, Kind::chip);
  // Compares the chip the handle resolved to, not the number that was opened. On a Pi 5, a handle
  // opened through gpiochip4 counts as on the header because it points at chip 0.
  return h && h->chip == s.header_index;
}

// Makes sure this handle holds the line before it is used. A line it already holds as an output
// also serves for reading and stays an output, whereas asking for an output on a held input goes
// to request_line() for a new claim.
int claim_implicitly(BoardState &s, const Chip *chip, int handle, int gpio, bool output, int flags,
                     int level) {
  const Line &line = line_of(s, chip, gpio);
  if (line.claimed && line.handle == handle && (line.output || !output)) return kOkay;
  return request_line(s, chip, handle, gpio, flags, output, level);
}

// The chip's index comes from pointer arithmetic, so `chip` must point into this state's own
// `chips`, not at a copy. `gpio` is not checked here: callers must already have it between 0 and
// lines - 1.
Line &line_of(BoardState &s, const Chip *chip, int gpio) {
  return s.lines[static_cast<size_t>(chip - s.chips.data())][static_cast<size_t>(gpio)];
}

namespace {

struct BoardInfo {
  Board board;
  const char *name;
  const char *model;
};

constexpr BoardInfo kBoards[] = {
    {Board::pi3, "pi3", "Raspberry Pi 3 Model B Rev 1.2"},
    {Board::zero, "zero", "Raspberry Pi Zero W Rev 1.1"},
    {Board::pi4, "pi4", "Raspberry Pi 4 Model B Rev 1.4"},
    {Board::pi5_early, "pi5-2023", "Raspberry Pi 5 Model B Rev 1.0"},
    {Board::pi5, "pi5", "Raspberry Pi 5 Model B Rev 1.0"},
    {Board::pi5_ubuntu, "pi5-ubuntu", "Raspberry Pi 5 Model B Rev 1.0"},
    {Board::pi5_moved, "pi5-moved", "Raspberry Pi 5 Model B Rev 1.0"},
    {Board::cm5, "cm5", "Raspberry Pi Compute Module 5 Rev 1.0"},
    {Board::other, "other", "Generic Linux computer"},
};

constexpr const char *kRp1 = "pinctrl-rp1";
// The Pi 5 SoC's own GPIO blocks, in the order the kernel numbers them.
constexpr Chip kBrcmstb[] = {
    {0, "gpio-brcmstb@107d508500", 32, -1},
    {1, "gpio-brcmstb@107d508520", 4, -1},
    {2, "gpio-brcmstb@107d517c00", 17, -1},
    {3, "gpio-brcmstb@107d517c20", 6, -1},
};

// The loop variable is a copy, so the constant table stays as it is while the numbers shift: with
// `first` at 10, the four chips become 10 to 13.
void add_soc_chips(std::vector<Chip> &out, int first) {
  for (Chip c : kBrcmstb) {
    c.number += first;
    out.push_back(c);
  }
}

const BoardInfo &info(Board board) {
  for (const BoardInfo &b : kBoards)
    if (b.board == board) return b;
  // A board without a row is described as the Pi 4, picked by position. Inserting or moving a row
  // ahead of it in kBoards changes this fallback.
  return kBoards[2];
}

}  // namespace

const char *board_name(Board board) { return info(board).name; }
const char *cpuinfo_model(Board board) { return info(board).model; }

// Names must match exactly, including case. A null or unknown name returns false and leaves
// `board` as it was. The model strings could not serve as keys, because four Pi 5 variants share
// one.
bool board_from_name(const char *name, Board &board) {
  for (const BoardInfo &b : kBoards)
    if (name && std::strcmp(name, b.name) == 0) {
      board = b.board;
      return true;
    }
  return false;
}

bool is_pi5(Board board) {
  switch (board) {
    case Board::pi5_early:
    case Board::pi5:
    case Board::pi5_ubuntu:
    case Board::pi5_moved:
    case Board::cm5: return true;
    case Board::pi3:
    case Board::zero:
    case Board::pi4:
    case Board::other: break;
  }
  return false;
}

// A chip's place in the result is its index in BoardState, which can differ from its number: on
// pi5_moved the RP1 is number 10 at index 4. Code that stores chips keeps the index and compares
// numbers just to find it.
std::vector<Chip> chips(Board board) {
  std::vector<Chip> out;
  switch (board) {
    case Board::pi3:
      out = {{0, "pinctrl-bcm2835", 54, -1}, {1, "raspberrypi-exp-gpio", 8, -1}};
      break;
    case Board::zero: out = {{0, "pinctrl-bcm2835", 54, -1}}; break;
    case Board::pi4:
      out = {{0, "pinctrl-bcm2711", 58, -1}, {1, "raspberrypi-exp-gpio", 8, -1}};
      break;
    case Board::pi5_early:
      add_soc_chips(out, 0);
      out.push_back({4, kRp1, 54, -1});
      break;
    case Board::pi5:
    case Board::cm5:
      out.push_back({0, kRp1, 54, -1});
      // The last field redirects an open: gpiochip4 is a second name for chip 0 here.
      // lgGpiochipOpen follows it, so handles opened through 4 and through 0 share the same lines
      // and claims.
      out.push_back({4, kRp1, 54, 0});
      add_soc_chips(out, 10);
      break;
    case Board::pi5_ubuntu:
      out.push_back({0, kRp1, 54, -1});
      add_soc_chips(out, 10);
      break;
    case Board::pi5_moved:
      add_soc_chips(out, 0);
      out.push_back({10, kRp1, 54, -1});
      break;
    case Board::other: out = {{0, "gpio-mockup-A", 32, -1}}; break;
  }
  return out;
}

// The result is a chip number and must be one that chips() lists for the same board; otherwise
// make_fresh() finds no header index and nothing reaches the panel.
int header_chip(Board board) {
  switch (board) {
    case Board::pi5_early: return 4;
    case Board::pi5_moved: return 10;
    case Board::other: return -1;  // the panel is wired to no chip
    case Board::pi3:
    case Board::zero:
    case Board::pi4:
    case Board::pi5:
    case Board::pi5_ubuntu:
    case Board::cm5: break;
  }
  return 0;
}

namespace {

// The 40-pin header's lines 0-27 on every board with a BCM2835-family SoC (Pi 1 B+ to Pi 4,
// the Zeros), as their device trees name them.
#define EPDSIM_BCM_HEADER                                                                         \
  "ID_SDA", "ID_SCL", "SDA1", "SCL1", "GPIO_GCLK", "GPIO5", "GPIO6", "SPI_CE1_N", "SPI_CE0_N",    \
      "SPI_MISO", "SPI_MOSI", "SPI_SCLK", "GPIO12", "GPIO13", "TXD1", "RXD1", "GPIO16", "GPIO17", \
      "GPIO18", "GPIO19", "GPIO20", "GPIO21", "GPIO22", "GPIO23", "GPIO24", "GPIO25", "GPIO26",   \
      "GPIO27"

// gpio-line-names of each header chip (bcm2837-rpi-3-b, bcm2835-rpi-zero-w, bcm2711-rpi-4-b,
// bcm2712-rpi-5-b's rp1_gpio); "" is a line the tree leaves unnamed.
constexpr const char *kPi3Names[54] = {EPDSIM_BCM_HEADER,
                                       "NC",
                                       "LAN_RUN_BOOT",
                                       "CTS0",
                                       "RTS0",
                                       "TXD0",
                                       "RXD0",
                                       "SD1_CLK",
                                       "SD1_CMD",
                                       "SD1_DATA0",
                                       "SD1_DATA1",
                                       "SD1_DATA2",
                                       "SD1_DATA3",
                                       "PWM0_OUT",
                                       "NC",
                                       "NC",
                                       "NC",
                                       "NC",
                                       "PWM1_OUT",
                                       "HDMI_HPD_N",
                                       "STATUS_LED",
                                       "SD_CLK_R",
                                       "SD_CMD_R",
                                       "SD_DATA0_R",
                                       "SD_DATA1_R",
                                       "SD_DATA2_R",
                                       "SD_DATA3_R"};
// The array size has to equal the line count in chips(), and every place needs a name. Too few
// initialisers would compile and leave null pointers, from which line_name() would then build a
// string.
constexpr const char *kZeroNames[54] = {EPDSIM_BCM_HEADER,
                                        "NC",
                                        "NC",
                                        "CTS0",
                                        "RTS0",
                                        "TXD0",
                                        "RXD0",
                                        "SD1_CLK",
                                        "SD1_CMD",
                                        "SD1_DATA0",
                                        "SD1_DATA1",
                                        "SD1_DATA2",
                                        "SD1_DATA3",
                                        "CAM_GPIO1",
                                        "WL_ON",
                                        "NC",
                                        "WIFI_CLK",
                                        "CAM_GPIO0",
                                        "BT_ON",
                                        "HDMI_HPD_N",
                                        "STATUS_LED_N",
                                        "SD_CLK_R",
                                        "SD_CMD_R",
                                        "SD_DATA0_R",
                                        "SD_DATA1_R",
                                        "SD_DATA2_R",
                                        "SD_DATA3_R"};
// This chip has 58 lines rather than 54: the 28 shared header names plus 30 of its own.
constexpr const char *kPi4Names[58] = {EPDSIM_BCM_HEADER,
                                       "RGMII_MDIO",
                                       "RGMIO_MDC",
                                       "CTS0",
                                       "RTS0",
                                       "TXD0",
                                       "RXD0",
                                       "SD1_CLK",
                                       "SD1_CMD",
                                       "SD1_DATA0",
                                       "SD1_DATA1",
                                       "SD1_DATA2",
                                       "SD1_DATA3",
                                       "PWM0_MISO",
                                       "PWM1_MOSI",
                                       "STATUS_LED_G_CLK",
                                       "SPIFLASH_CE_N",
                                       "SDA0",
                                       "SCL0",
                                       "RGMII_RXC",
                                       "RGMII_RXCTL",
                                       "RGMII_RXD0",
                                       "RGMII_RXD1",
                                       "RGMII_RXD2",
                                       "RGMII_RXD3",
                                       "RGMII_TXC",
                                       "RGMII_TXCTL",
                                       "RGMII_TXD0",
                                       "RGMII_TXD1",
                                       "RGMII_TXD2",
                                       "RGMII_TXD3"};
#undef EPDSIM_BCM_HEADER
constexpr const char *kPi5Names[54] = {"ID_SD",
                                       "ID_SC",
                                       "GPIO2",
                                       "GPIO3",
                                       "GPIO4",
                                       "GPIO5",
                                       "GPIO6",
                                       "GPIO7",
                                       "GPIO8",
                                       "GPIO9",
                                       "GPIO10",
                                       "GPIO11",
                                       "GPIO12",
                                       "GPIO13",
                                       "GPIO14",
                                       "GPIO15",
                                       "GPIO16",
                                       "GPIO17",
                                       "GPIO18",
                                       "GPIO19",
                                       "GPIO20",
                                       "GPIO21",
                                       "GPIO22",
                                       "GPIO23",
                                       "GPIO24",
                                       "GPIO25",
                                       "GPIO26",
                                       "GPIO27",
                                       "PCIE_RP1_WAKE",
                                       "FAN_TACH",
                                       "HOST_SDA",
                                       "HOST_SCL",
                                       "ETH_RST_N",
                                       "",
                                       "CD0_IO0_MICCLK",
                                       "CD0_IO0_MICDAT0",
                                       "RP1_PCIE_CLKREQ_N",
                                       "",
                                       "CD0_SDA",
                                       "CD0_SCL",
                                       "CD1_SDA",
                                       "CD1_SCL",
                                       "USB_VBUS_EN",
                                       "USB_OC_N",
                                       "RP1_STAT_LED",
                                       "FAN_PWM",
                                       "CD1_IO0_MICCLK",
                                       "2712_WAKE",
                                       "CD1_IO1_MICDAT1",
                                       "EN_MAX_USB_CUR",
                                       "",
                                       "",
                                       "",
                                       ""};

const char *const *header_names(Board board) {
  switch (board) {
    case Board::pi3: return kPi3Names;
    case Board::zero: return kZeroNames;
    case Board::pi4: return kPi4Names;
    case Board::other: return nullptr;
    case Board::pi5_early:
    case Board::pi5:
    case Board::pi5_ubuntu:
    case Board::pi5_moved:
    case Board::cm5: break;
  }
  return kPi5Names;
}

// SPI0's chip selects on the header.
constexpr int kSpiCe0 = 8;
constexpr int kSpiCe1 = 7;

}  // namespace

const char *held_outside(const BoardState &s, int chip_index, int gpio, bool &chip_select) {
  chip_select = false;
  // The test for a negative index matters on a board without a header chip, where header_index is
  // -1 too and the two would otherwise compare equal.
  if (chip_index < 0 || chip_index != s.header_index) return nullptr;
  // Tested before the chip selects, so if the configured line is 7 or 8 the holder is "another
  // program" and `chip_select` stays false. This also holds when SPI is switched off.
  if (gpio == s.config.line_held_elsewhere) return "another program";
  if (s.config.spi_fails) return nullptr;  // SPI off: no spidev, its chip selects are free
  chip_select = gpio == kSpiCe0 || gpio == kSpiCe1;
  if (gpio == kSpiCe0) return "spi0 CS0";
  if (gpio == kSpiCe1) return "spi0 CS1";
  return nullptr;
}

std::string line_name(const BoardState &s, int chip_index, int gpio) {
  const char *const *names = chip_index == s.header_index ? header_names(s.config.board) : nullptr;
  // A line the device tree leaves unnamed gives an empty string, not a made-up name. The "GPIO"
  // form with the number is for chips other than the header's and for boards without a name table.
  if (names && chip_index >= 0 && gpio >= 0 &&
      gpio < s.chips[static_cast<size_t>(chip_index)].lines)
    return names[gpio];
  return "GPIO" + std::to_string(gpio);
}

const char *op_name(Op op) {
  switch (op) {
    case Op::chip_open: return "lgGpiochipOpen";
    case Op::claim_input: return "lgGpioClaimInput";
    case Op::claim_output: return "lgGpioClaimOutput";
    case Op::line_read: return "lgGpioRead";
    case Op::line_write: return "lgGpioWrite";
    case Op::spi_open: return "lgSpiOpen";
    case Op::spi_write: return "lgSpiWrite";
    case Op::spi_read: return "lgSpiRead";
    case Op::sleep: return "lguSleep";
    case Op::pause: return "usleep";
    case Op::probe: return "popen";
    case Op::serial_open: return "lgSerialOpen";
    case Op::serial_write_byte: return "lgSerialWriteByte";
    case Op::serial_read_byte: return "lgSerialReadByte";
    case Op::serial_write: return "lgSerialWrite";
    case Op::serial_read: return "lgSerialRead";
    case Op::i2c_open: return "lgI2cOpen";
    case Op::tx_pwm: return "lgTxPwm";
    case Op::chip_close: return "lgGpiochipClose";
    case Op::chip_info: return "lgGpioGetChipInfo";
    case Op::line_info: return "lgGpioGetLineInfo";
    case Op::line_free: return "lgGpioFree";
    case Op::spi_close: return "lgSpiClose";
    case Op::spi_xfer: return "lgSpiXfer";
    case Op::serial_close: return "lgSerialClose";
    case Op::serial_data_available: return "lgSerialDataAvailable";
    case Op::i2c_close: return "lgI2cClose";
  }
  return "?";
}

}  // namespace epdsim

using namespace epdsim;

namespace {

struct ErrorText {
  int code;
  const char *text;
};

// lgpio's text for each of its codes (lguErrorText).
constexpr ErrorText kErrorTexts[] = {
    {0, "No error"},
    {-1, "initialisation failed"},
    {-2, "micros not 0-999999"},
    {-3, "can not open pathname"},
    {-4, "no handle available"},
    {-5, "unknown handle"},
    {-6, "socket port not 1024-32000"},
    {-7, "GPIO operation not permitted"},
    {-8, "one or more GPIO not permitted"},
    {-9, "invalid script"},
    {-10, "bad tx type for GPIO and group"},
    {-11, "GPIO already in use"},
    {-12, "script parameter id not 0-9"},
    {-13, "script has duplicate tag"},
    {-14, "script has too many tags"},
    {-15, "illegal script command"},
    {-16, "script variable id not 0-149"},
    {-17, "no more room for scripts"},
    {-18, "can not allocate temporary memory"},
    {-19, "socket read failed"},
    {-20, "socket write failed"},
    {-21, "too many script parameters (> 10)"},
    {-22, "script initialising"},
    {-23, "script has unresolved tag"},
    {-24, "bad MICS delay (too large)"},
    {-25, "bad MILS delay (too large)"},
    {-26, "can not open I2C device"},
    {-27, "can not open serial device"},
    {-28, "can not open SPI device"},
    {-29, "bad I2C bus"},
    {-30, "bad I2C address"},
    {-31, "bad SPI channel"},
    {-32, "bad I2C open flags"},
    {-33, "bad SPI open flags"},
    {-34, "bad serial open flags"},
    {-35, "bad SPI speed"},
    {-36, "bad serial device name"},
    {-37, "bad serial baud rate"},
    {-38, "bad file parameter"},
    {-39, "bad I2C parameter"},
    {-40, "bad serial parameter"},
    {-41, "i2c write failed"},
    {-42, "i2c read failed"},
    {-43, "bad SPI count"},
    {-44, "ser write failed"},
    {-45, "ser read failed"},
    {-46, "ser read no data available"},
    {-47, "unknown command"},
    {-48, "spi xfer/read/write failed"},
    {-49, "bad (NULL) pointer"},
    {-50, "socket/pipe message too big"},
    {-51, "bad memory allocation mode"},
    {-52, "too many I2C transaction segments"},
    {-53, "an I2C transaction segment failed"},
    {-54, "SMBus command not supported by driver"},
    {-55, "bad I2C write length"},
    {-56, "bad I2C read length"},
    {-57, "bad I2C command"},
    {-58, "file open failed"},
    {-59, "bad file mode"},
    {-60, "bad file flag"},
    {-61, "bad file read"},
    {-62, "bad file write"},
    {-63, "file not open for read"},
    {-64, "file not open for write"},
    {-65, "bad file seek"},
    {-66, "no files match pattern"},
    {-67, "no permission to access file"},
    {-68, "file is a directory"},
    {-69, "bad shell return status"},
    {-70, "bad script name"},
    {-71, "Python socket command interrupted"},
    {-72, "bad event request"},
    {-73, "bad GPIO number"},
    {-74, "bad group size"},
    {-75, "bad lineinfo IOCTL"},
    {-76, "bad GPIO read"},
    {-77, "bad GPIO write"},
    {-78, "can not open gpiochip"},
    {-79, "GPIO busy"},
    {-80, "GPIO not allocated"},
    {-81, "not a gpiochip"},
    {-82, "not enough memory"},
    {-83, "GPIO poll failed"},
    {-84, "too many GPIO"},
    {-85, "unexpected error"},
    {-86, "bad PWM micros"},
    {-87, "GPIO not the group leader"},
    {-88, "SPI iOCTL failed"},
    {-89, "bad gpiochip"},
    {-90, "bad chipinfo IOCTL"},
    {-91, "bad configuration file"},
    {-92, "bad configuration value"},
    {-93, "no permission to perform action"},
    {-94, "bad user name"},
    {-95, "bad secret for user"},
    {-96, "TX queue full"},
    {-97, "bad configuration id"},
    {-98, "bad debounce microseconds"},
    {-99, "bad watchdog microseconds"},
    {-100, "bad servo frequency"},
    {-101, "bad servo pulsewidth"},
    {-102, "bad PWM frequency"},
    {-103, "bad PWM dutycycle"},
    {-104, "GPIO not set as an output"},
    {-105, "can not set a group to alert"},
};

}  // namespace

namespace epdsim {

int finish(BoardState &s, Call &&call, uint64_t cost_ns) {
  // The result is copied out before the clock moves, because advance() may raise a signal whose
  // handler makes further calls, and those can overwrite the record that the reference points to.
  const int result = record(s, std::move(call)).result;
  advance(s, cost_ns);
  return result;
}

int close_handle(Op op, int handle, Kind kind) {
  BoardState &s = state();
  Call call = started(s, op, handle);
  if (!find_handle(s, handle, kind)) {
    // lgpio refuses an unknown handle before any system call: it costs no time.
    call.result = kBadHandle;
    return finish(s, std::move(call), 0);
  }
  // The slot just becomes free for open_handle() to reuse. Lines held under this number are not
  // touched here, which is why lgGpiochipClose releases them first.
  s.handles[static_cast<size_t>(handle)].open = false;
  call.result = kOkay;
  return finish(s, std::move(call), s.cost.line_write_ns);
}

}  // namespace epdsim

namespace {

// A failed open leaves errno as the kernel's open() set it, as lgpio's does.
int failed_open(BoardState &s, Call &&call, int code, int error_number) {
  call.result = code;
  const int result = finish(s, std::move(call), s.cost.line_write_ns);
  // Set last, after finish(), since recording the call or a signal handler run by the clock may
  // change errno on the way.
  errno = error_number;
  return result;
}

// Frees a line: its claim ends; an output keeps driving its last level, as a released GPIO
// character-device line does.
void release(Line &line) {
  line.claimed = false;
  line.handle = -1;
  line.flags = 0;
}

// lgGpiochipClose's sleep before it closes anything.
constexpr int kChipCloseSleepUs = 100'000;

// lgpio's own record of a line it claimed (its lgGpioGetLineInfo shows it from bit 8).
constexpr uint32_t kModeInput = 1;
constexpr uint32_t kModeOutput = 2;

constexpr int kBiasFlags = LG_SET_PULL_UP | LG_SET_PULL_DOWN | LG_SET_PULL_NONE;
constexpr int kDriveFlags = LG_SET_OPEN_DRAIN | LG_SET_OPEN_SOURCE;

// What the kernel answers a request for one line as an input or an output with lgpio's claim
// flags: 0, or the errno it refuses with (its flag checks first, then whether anyone, this
// process included, holds the line).
int kernel_request(const BoardState &s, const Chip *chip, const Line &line, int gpio, int flags,
                   bool output) {
  const int bias = flags & kBiasFlags;
  // `bias & (bias - 1)` clears the lowest set bit, so it is nonzero exactly when more than one
  // pull was asked for: 0110 gives 0100, while 0100 alone gives 0. The drive flags need an output,
  // and open drain excludes open source.
  if ((bias && s.config.pull_up_refused) || (bias & (bias - 1)) != 0 ||
      ((flags & kDriveFlags) && !output) || (flags & kDriveFlags) == kDriveFlags)
    return EINVAL;
  if (gpio >= chip->lines) return EINVAL;
  bool chip_select = false;
  if (line.claimed ||
      held_outside(s, static_cast<int>(chip - s.chips.data()), gpio, chip_select) != nullptr)
    return EBUSY;
  return 0;
}

// lgpio's stderr line for an unexpected refusal: "<local time> xGpioHandleRequest: <strerror>".
void print_lgpio_error(const BoardState &s, int error_number) {
  // The stamp uses the simulated clock, not the host's, so it agrees with lguTimestamp. If the
  // conversion to local time fails, the stamp stays empty and the message is still printed.
  const time_t seconds = static_cast<time_t>((kEpochNs + s.now_ns) / 1'000'000'000u);
  tm local{};
  char stamp[32] = "";
  if (localtime_r(&seconds, &local)) std::strftime(stamp, sizeof stamp, "%F %T", &local);
  std::fprintf(stderr, "%s xGpioHandleRequest: %s\n", stamp, std::strerror(error_number));
}

}  // namespace

namespace epdsim {

// Takes a line for a handle, whether by explicit claim or by the implicit one of a read or write.
// The order is: free the handle's own claim, ask kernel_request(), then store the claim and, for
// an output, tell the panel its level.
int request_line(BoardState &s, const Chip *chip, int handle, int gpio, int flags, bool output,
                 int level) {
  const bool header = chip->number == s.header;
  // claim() lets the number just past the last line through, and no Line exists for it. The
  // pointer is then null and a default Line stands in below; kernel_request() refuses such a
  // number, so the null pointer is not reached by the code after the check.
  Line *line = gpio < chip->lines ? &line_of(s, chip, gpio) : nullptr;
  // A line this handle holds in the other direction is freed first (lgpio's auto free).
  if (line && line->claimed && line->handle == handle) release(*line);
  const Line unclaimed;
  const int refused = kernel_request(s, chip, line ? *line : unclaimed, gpio, flags, output);
  // A busy line is an ordinary answer with its own code and no message. Any other refusal prints
  // to stderr and becomes the unexpected-error code. In both cases a claim freed above is not
  // restored, so a failed change of direction leaves the line unclaimed.
  if (refused == EBUSY) return kGpioBusy;
  if (refused != 0) {
    print_lgpio_error(s, refused);
    return kUnexpectedError;
  }
  line->claimed = true;
  line->output = output;
  line->flags = flags;
  line->handle = handle;
  // Said at most once per board state, and just when no recording is kept. An explicit claim and
  // an implicit one both pass here, so either can trigger it.
  if (header && !s.config.wiring.has(gpio) && !s.wiring_noted && !s.config.keep_recording) {
    // Most likely a program written for another wiring: say once what the panel is wired to.
    s.wiring_noted = true;
    std::fprintf(stderr,
                 "epd213 simulator: GPIO %d is not wired to the simulated panel, which is wired "
                 "%s (set EPD213_SIM_WIRING or epd213-sim run --wiring)\n",
                 gpio, wiring_text(s.config.wiring).c_str());
  }
  if (output) {
    // An output claim drives its level at once, so the panel hears of it just as it would of a
    // write. Any nonzero level is stored as 1.
    line->level = level ? 1 : 0;
    if (header && s.peer) s.peer->line_changed(gpio, line->level, s.now_ns);
  }
  return kOkay;
}

bool held_by(const Line &line, int handle, bool output) {
  return line.claimed && line.handle == handle && line.output == output;
}

}  // namespace epdsim

namespace {

// lgpio's first checks of a call on a line: an open chip handle, and a line of that chip. The
// chip, or nullptr with `result` set to lgpio's error.
const Chip *checked_line(const BoardState &s, int handle, int gpio, int &result) {
  const Chip *chip = chip_of(s, handle);
  if (!chip) {
    result = kBadHandle;
  } else if (gpio < 0 || gpio >= chip->lines) {
    result = kBadGpioNumber;
    return nullptr;
  }
  return chip;
}

int claim(Op op, int handle, int flags, int gpio, int level) {
  BoardState &s = state();
  Call call = started(s, op, handle);
  call.arg[0] = flags;
  call.arg[1] = gpio;
  call.arg[2] = level;
  // The branches below are ordered. On a 54-line chip, lines -1 and 55 are not permitted, while 54
  // goes on to request_line() and ends as an unexpected error with a message on stderr. A line
  // already held in the same direction returns before its new flags or level are looked at, so an
  // output at 0 claimed again with level 1 stays at 0.
  const Chip *chip = chip_of(s, handle);
  const bool output = op == Op::claim_output;
  if (!chip) {
    call.result = kBadHandle;
  } else if (gpio < 0 || gpio > chip->lines) {
    call.result = kNotPermitted;  // lgpio's own range check; the line just past reaches the kernel
  } else if (gpio < chip->lines && held_by(line_of(s, chip, gpio), handle, output)) {
    call.result = kOkay;  // a second claim in the same direction changes nothing
  } else {
    call.result = request_line(s, chip, handle, gpio, flags, output, level);
  }
  return finish(s, std::move(call), s.cost.line_write_ns);
}

}  // namespace

extern "C" {

int lgGpiochipOpen(int gpioDev) {
  BoardState &s = state();
  Call call = started(s, Op::chip_open);
  call.arg[0] = gpioDev;
  if (gpioDev < 0) {
    call.result = kBadGpiochip;
    return finish(s, std::move(call), s.cost.line_write_ns);
  }
  // The order of these checks decides which failure a program sees. An unknown board or failing
  // chips refuse any number from 0 up, whereas a denied chip needs the number to exist: a missing
  // one still gives ENOENT, not EACCES.
  if (!s.config.board_unknown.empty())
    return failed_open(s, std::move(call), kSimBoardUnknown, ENODEV);
  if (s.config.chip_fails) return failed_open(s, std::move(call), kCannotOpenChip, ENOENT);
  for (const Chip &c : s.chips) {
    if (c.number != gpioDev) continue;
    if (s.config.chip_denied) return failed_open(s, std::move(call), kCannotOpenChip, EACCES);
    // The node opens but refuses the chip-info ioctl; lgpio closes it and gives "not a gpiochip".
    if (s.config.chip_info_fails) return failed_open(s, std::move(call), LG_NOT_A_GPIOCHIP, ENOTTY);
    // An alias is resolved here, once, and the handle stores the index of the real chip. Later
    // calls on it, lgGpioGetChipInfo included, therefore report that chip: on a Pi 5, opening 4
    // shows gpiochip0.
    const int number = c.target >= 0 ? c.target : c.number;
    Handle h;
    h.kind = Kind::chip;
    for (size_t i = 0; i < s.chips.size(); ++i)
      if (s.chips[i].number == number) h.chip = static_cast<int>(i);
    call.result = open_handle(s, h);
    return finish(s, std::move(call), s.cost.line_write_ns);
  }
  return failed_open(s, std::move(call), kCannotOpenChip, ENOENT);
}

int lgGpiochipClose(int handle) {
  BoardState &s = state();
  // An unknown handle skips the pause and the releases, and close_handle() then reports it at no
  // cost in time.
  if (find_handle(s, handle, Kind::chip)) {
    // lgpio first sleeps 100 ms (usleep, for its PWM and alert threads to stop), every time.
    Call pause = started(s, Op::pause);
    pause.arg[0] = kChipCloseSleepUs;
    record(s, std::move(pause));
    // With `resume` false, a signal handler that runs during the pause ends it early, and the
    // close then carries on from that moment.
    sleep_until(s, s.now_ns + uint64_t{kChipCloseSleepUs} * 1000u, false);
    // Claims are stored by handle number, and numbers are reused. A claim left behind would appear
    // to belong to the next handle that gets this number.
    for (auto &chip_lines : s.lines)
      for (Line &line : chip_lines)
        if (line.claimed && line.handle == handle) release(line);
  }
  return close_handle(Op::chip_close, handle, Kind::chip);
}

int lgGpioGetChipInfo(int handle, lgChipInfo_p chipInfo) {
  BoardState &s = state();
  Call call = started(s, Op::chip_info, handle);
  const Chip *chip = chip_of(s, handle);
  if (!chip) {
    call.result = kBadHandle;
  } else if (!chipInfo) {
    call.result = LG_BAD_POINTER;
  } else {
    *chipInfo = lgChipInfo_t{};
    chipInfo->lines = static_cast<uint32_t>(chip->lines);
    std::snprintf(chipInfo->name, sizeof chipInfo->name, "gpiochip%d", chip->number);
    std::snprintf(chipInfo->label, sizeof chipInfo->label, "%s", chip->label);
    call.text = chip->label;
    call.result = kOkay;
  }
  return finish(s, std::move(call), s.cost.line_write_ns);
}

int lgGpioGetLineInfo(int handle, int gpio, lgLineInfo_p lineInfo) {
  BoardState &s = state();
  Call call = started(s, Op::line_info, handle);
  call.arg[0] = gpio;
  const Chip *chip = checked_line(s, handle, gpio, call.result);
  if (chip && !lineInfo) {
    call.result = LG_BAD_POINTER;
  } else if (chip) {
    *lineInfo = lgLineInfo_t{};
    lineInfo->offset = static_cast<uint32_t>(gpio);
    const int chip_index = static_cast<int>(chip - s.chips.data());
    std::snprintf(lineInfo->name, sizeof lineInfo->name, "%s",
                  line_name(s, chip_index, gpio).c_str());
    const Line &line = line_of(s, chip, gpio);
    // The kernel's flags of the line, then lgpio's own mode of it for this handle (1 input,
    // 2 output) from bit 8.
    uint32_t flags = line.output ? LG_GPIO_IS_OUTPUT : LG_GPIO_IS_INPUT;
    bool chip_select = false;
    if (const char *holder = held_outside(s, chip_index, gpio, chip_select)) {
      flags |= LG_GPIO_IS_KERNEL;
      // Replaces the flags instead of adding to them: a chip select belongs to the SPI driver,
      // which holds it as an active-low output whatever the simulated Line says.
      if (chip_select) flags = LG_GPIO_IS_KERNEL | LG_GPIO_IS_OUTPUT | LG_GPIO_IS_ACTIVE_LOW;
      std::snprintf(lineInfo->user, sizeof lineInfo->user, "%s", holder);
    } else if (line.claimed) {
      flags |= LG_GPIO_IS_KERNEL;
      // The claim flags LG_SET_ACTIVE_LOW .. LG_SET_PULL_NONE have the values of the kernel's.
      flags |= static_cast<uint32_t>(line.flags) &
               (LG_GPIO_IS_ACTIVE_LOW | LG_GPIO_IS_OPEN_DRAIN | LG_GPIO_IS_OPEN_SOURCE |
                LG_GPIO_IS_PULL_UP | LG_GPIO_IS_PULL_DOWN | LG_GPIO_IS_PULL_NONE);
      // Just the holding handle sees its own mode. For an output that adds 2 << 8 = 512; another
      // chip handle asking about the same line gets the kernel flags without it.
      if (line.handle == handle) flags |= (line.output ? kModeOutput : kModeInput) << 8;
      std::snprintf(lineInfo->user, sizeof lineInfo->user, "%s", "lg");
    }
    lineInfo->lFlags = flags;
    call.result = kOkay;
  }
  return finish(s, std::move(call), s.cost.line_write_ns);
}

int lgGpioClaimInput(int handle, int lFlags, int gpio) {
  return claim(Op::claim_input, handle, lFlags, gpio, 0);
}

int lgGpioClaimOutput(int handle, int lFlags, int gpio, int level) {
  return claim(Op::claim_output, handle, lFlags, gpio, level);
}

int lgGpioFree(int handle, int gpio) {
  BoardState &s = state();
  Call call = started(s, Op::line_free, handle);
  call.arg[0] = gpio;
  if (const Chip *chip = checked_line(s, handle, gpio, call.result)) {
    Line &line = line_of(s, chip, gpio);
    // A handle can free just what it claimed itself. A line held by another handle gives the same
    // error as one that nobody holds, and its claim stays.
    if (!line.claimed || line.handle != handle) {
      call.result = kGpioNotAllocated;
    } else {
      release(line);
      call.result = kOkay;
    }
  }
  return finish(s, std::move(call), s.cost.line_write_ns);
}

int lgGpioRead(int handle, int gpio) {
  BoardState &s = state();
  int result = kOkay;
  const Chip *chip = checked_line(s, handle, gpio, result);
  // Reading an unheld line claims it as an input with no flags, and that claim remains after the
  // read. It comes ahead of the unreadable-busy case, so a line held elsewhere reports the failed
  // claim instead.
  if (chip && claim_implicitly(s, chip, handle, gpio, false, 0, 0) != kOkay) {
    result = kGpioNotAllocated;  // lgpio reports the failed implicit claim so
  } else if (chip && on_header(s, handle) && gpio == s.config.wiring.busy &&
             s.config.panel == PanelState::busy_unreadable) {
    result = kBadRead;
  } else if (chip) {
    result = level_on(s, chip, gpio);
  }
  const uint64_t t_ns = s.now_ns;
  record_read(s, handle, gpio, result, t_ns);
  // Failed reads cost time too. This step is what lets a busy wait end: each poll moves the
  // simulated clock on by one read, and the panel's answer in level_on() depends on that clock.
  advance(s, s.cost.line_read_ns);
  return result;
}

int lgGpioWrite(int handle, int gpio, int level) {
  BoardState &s = state();
  Call call = started(s, Op::line_write, handle);
  call.arg[0] = gpio;
  call.arg[1] = level;
  const Chip *chip = checked_line(s, handle, gpio, call.result);
  if (!chip) {
    // call.result says why
  } else if (Line &line = line_of(s, chip, gpio);
             line.claimed && line.handle == handle && line.output) {
    line.level = level ? 1 : 0;
    // The panel is told of each successful write, even one that repeats the level, and gets the
    // time at which the write began, since finish() adds the cost afterwards. Lines on other chips
    // do not reach it.
    if (on_header(s, handle) && s.peer) s.peer->line_changed(gpio, line.level, s.now_ns);
    call.result = kOkay;
  } else {
    // Not an output of this handle: lgpio claims it as one, flags 0, driving `level`.
    call.result = request_line(s, chip, handle, gpio, 0, true, level);
  }
  return finish(s, std::move(call), s.cost.line_write_ns);
}

int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags) {
  BoardState &s = state();
  Call call = started(s, Op::spi_open);
  call.arg[0] = spiDev;
  call.arg[1] = spiChan;
  call.arg[2] = spiBaud;
  call.arg[3] = spiFlags;
  // SPI0 with its two chip selects is enabled; SPI1 and higher are not (no device node).
  if (s.config.spi_fails || spiDev != 0 || (spiChan != 0 && spiChan != 1))
    return failed_open(s, std::move(call), kSpiOpenFailed, ENOENT);
  if (s.config.spi_denied) return failed_open(s, std::move(call), kSpiOpenFailed, EACCES);
  // These refusals come after the node has been opened, so they return their own code and, unlike
  // the cases above, do not set errno.
  if (s.config.spi_ioctl_fails || spiBaud <= 0) {  // spidev refuses the mode or a clock of 0
    call.result = kSpiIoctlFailed;
    return finish(s, std::move(call), s.cost.line_write_ns);
  }
  Handle h;
  h.kind = Kind::spi;
  h.device = spiDev;
  h.channel = spiChan;
  h.baud = spiBaud;
  h.flags = spiFlags;
  call.result = open_handle(s, h);
  // The panel sits on chip select 0. A handle on channel 1 opens and transfers normally, with the
  // same costs, but the panel hears nothing of it.
  if (spiChan == 0 && s.peer) s.peer->spi_opened(spiBaud, spiFlags);
  return finish(s, std::move(call), s.cost.line_write_ns);
}

int lgSpiClose(int handle) { return close_handle(Op::spi_close, handle, Kind::spi); }

}  // extern "C"

namespace {

// One SPI transfer of `count` bytes on `handle`: lgpio's count checks, then the bytes clocked
// out from `tx` (zeros when null) to the panel on chip select 0, with what MISO returned
// (zeros: the panel does not drive it) stored in `rx` when given.
int transfer(Op op, int handle, const char *tx, char *rx, int count) {
  BoardState &s = state();
  Call call = started(s, op, handle);
  call.arg[0] = count;
  Handle *h = find_handle(s, handle, Kind::spi);
  // The cost for calls that transfer nothing, an unknown handle included. A successful transfer
  // replaces it with the time of its bytes.
  uint64_t cost_ns = s.cost.line_write_ns;
  if (!h) {
    call.result = kBadHandle;
  } else if (count <= 0 || count > kSpiMaxCount || (tx == nullptr && rx == nullptr)) {
    call.result = kBadSpiCount;
  } else if ((op == Op::spi_write && s.config.spi_write_fails_from > 0 &&
              ++s.spi_writes >= s.config.spi_write_fails_from) ||
             count > kSpiBufsiz) {
    // The write counter moves inside the condition, so it counts just lgSpiWrite calls with a
    // valid handle and count while the failure is configured. With spi_write_fails_from at 3, the
    // first two writes pass and the third and all later ones fail. Changing the order of the tests
    // would change which calls are counted.
    call.result = kSpiXferFailed;
  } else {
    std::vector<uint8_t> out(static_cast<size_t>(count), 0x00);
    // The sent bytes are copied before `rx` is filled, so one buffer can serve for both directions
    // of lgSpiXfer.
    if (tx) std::memcpy(out.data(), tx, out.size());
    // Eight bits at the real clock, in whole nanoseconds. A request for 16 MHz on a 400 MHz block
    // runs at 15,384,615 Hz and takes 520 ns a byte, so 100 bytes take 52,000 ns before the
    // per-call overhead is added.
    const uint64_t ns_per_byte = 8'000'000'000ULL / spi_clock_hz(s.config.board, h->baud);
    if (h->channel == 0 && s.peer)
      s.peer->spi_transfer(out.data(), out.size(), s.now_ns, ns_per_byte);
    if (rx) std::memset(rx, 0, out.size());
    // A read records what came back, while a write or a two-way transfer records what was sent.
    // `out` may be moved from here, so the panel and `rx` have to be served above.
    call.bytes = op == Op::spi_read ? std::vector<uint8_t>(out.size(), 0x00) : std::move(out);
    cost_ns = ns_per_byte * static_cast<uint64_t>(count) + std::max(s.cost.spi_call_ns, kSpiGapNs);
    call.result = count;
  }
  return finish(s, std::move(call), cost_ns);
}

}  // namespace

extern "C" {

int lgSpiWrite(int handle, const char *txBuf, int count) {
  return transfer(Op::spi_write, handle, txBuf, nullptr, count);
}

int lgSpiRead(int handle, char *rxBuf, int count) {
  return transfer(Op::spi_read, handle, nullptr, rxBuf, count);
}

int lgSpiXfer(int handle, const char *txBuf, char *rxBuf, int count) {
  return transfer(Op::spi_xfer, handle, txBuf, rxBuf, count);
}

// Asking for the time is neither recorded nor charged. A loop that does nothing but poll it gets
// the same value each time, because the clock moves through calls that cost time, through sleeps
// and through advance_ns().
uint64_t lguTimestamp(void) { return kEpochNs + state().now_ns; }

double lguTime(void) { return static_cast<double>(lguTimestamp()) / 1e9; }

int lguVersion(void) { return LGPIO_VERSION; }

void lguSleep(double sleepSecs) {
  BoardState &s = state();
  Call call = started(s, Op::sleep);
  call.num[0] = sleepSecs;
  // Recorded before sleeping, so handlers that make calls during the sleep come after it in the
  // recording. A zero or negative sleep is recorded as well but moves no time.
  record(s, std::move(call));
  // lgpio's sleep resumes after a signal handler and sleeps out the rest; it asks for whole
  // seconds and the nanoseconds of the rest, cut off, not rounded.
  if (sleepSecs > 0) {
    // For 1.5 seconds this gives 1 whole second and 500,000,000 ns. The conversion to an unsigned
    // type needs a positive value, which the test above ensures.
    const auto whole = static_cast<uint64_t>(sleepSecs);
    const auto nanos = static_cast<uint64_t>((sleepSecs - static_cast<double>(whole)) * 1e9);
    sleep_until(s, s.now_ns + whole * 1'000'000'000u + nanos, true);
  }
}

const char *lguErrorText(int error) {
  if (error == kSimBoardUnknown) {
    // The returned pointer refers to text held in the board's own config, so it lasts until that
    // board is reset or destroyed. The texts from the table are literals and stay valid.
    const std::string &text = epdsim::state().config.board_unknown;
    return text.empty() ? "unknown simulated board" : text.c_str();
  }
  for (const ErrorText &e : kErrorTexts)
    if (e.code == error) return e.text;
  return "unknown error";
}

}  // extern "C"
