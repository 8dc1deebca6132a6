// The simulated board: GPIO chip, lines, SPI device 0.0, serial, I2C, PWM, the virtual clock
// and the recorder, behind lgpio's C functions.
#include "board_state.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "lgpio.h"
#include "panel_model.h"

namespace epdsim {

namespace {

// A panel whose controller never leaves its busy state.
class StuckPanel final : public Peer {
 public:
  void line_changed(int, int, uint64_t) override {}
  void spi_opened(int, int) override {}
  void spi_transfer(const uint8_t *, size_t, uint64_t, uint64_t) override {}
  // Reports the busy line as high at whatever time it is asked. For other lines -1 means "not
  // driven by the panel", which makes line_level fall back to the pull setting.
  int drive_level(int gpio, uint64_t) override { return gpio == kPinBusy ? 1 : -1; }
};

// Holds the one board of the process, constructed on first use. reset() goes through this function
// and not through state(), because state() itself calls reset() while the board is still
// uninitialised and the two would recurse without end.
BoardState &storage() {
  static BoardState s;
  return s;
}

}  // namespace

// The way in to the board for the lgpio functions and the accessors below. Whichever runs first
// sets the board up from the environment, unless reset() was called before with a configuration of
// its own.
BoardState &state() {
  BoardState &s = storage();
  if (!s.initialised) {
    // First lgpio call in a program that did not set the board up itself (the demo):
    // take the board and its faults from the environment.
    Config config;
    std::string error;
    // A bad environment ends the program with status 2, since the lgpio calls that lead here have
    // no way to report a configuration error.
    if (!config_from_env(config, error)) {
      std::fprintf(stderr, "epd213 simulator: %s\n", error.c_str());
      std::exit(2);
    }
    // reset() comes first because it replaces the whole BoardState, and would wipe whatever had
    // been stored there before. It also marks the board initialised, so later calls of state() do
    // not come back here.
    reset(config);
    start_run_outputs();
  }
  return s;
}

// Starts a new board: clock, lines, handles and recording are replaced together by moving a fresh
// state over the old one. References into the old recording or configuration must not be kept
// across this call.
void reset(const Config &config) {
  BoardState &s = storage();
  BoardState fresh;
  fresh.initialised = true;
  fresh.config = config;
  s = std::move(fresh);
  // A ready panel is stored twice, as `model` and as `peer`, both pointing to one object. The
  // stuck panel is only a peer, so `model` stays null. The last two states leave both null;
  // BusyUnreadable takes effect in lgGpioRead.
  switch (config.panel) {
    case PanelState::Ready:
      s.model = std::make_shared<PanelModel>();
      s.peer = s.model;
      break;
    case PanelState::StuckBusy:
      s.peer = std::make_shared<StuckPanel>();
      break;
    case PanelState::Absent:
    case PanelState::BusyUnreadable:
      break;
  }
}

const Config &config() { return state().config; }
// Replaces what the lines and SPI talk to, but `model` still points to the panel made by reset(),
// if there was one.
void attach(std::shared_ptr<Peer> p) { state().peer = std::move(p); }
std::shared_ptr<Peer> peer() { return state().peer; }
uint64_t now_ns() { return state().now_ns; }
void advance_ns(uint64_t ns) { state().now_ns += ns; }
const std::vector<Call> &recording() { return state().calls; }

// `mark` is a recording size noted earlier: with 10 entries and a mark of 7 the result is copies
// of entries 7, 8 and 9, and a mark of 10 or more gives none. A read folded into entry 6 after the
// mark was taken only raises that entry's count and does not show up here.
std::vector<Call> recording_since(size_t mark) {
  const auto &calls = state().calls;
  if (mark >= calls.size()) return {};
  return {calls.begin() + static_cast<std::ptrdiff_t>(mark), calls.end()};
}

// Stamps the call with the clock as it stands, so it has to be made before the call moves the
// time.
Call started(Op op, int handle) {
  Call call;
  call.t_ns = state().now_ns;
  call.op = op;
  call.handle = handle;
  return call;
}

// Appends the call and returns the stored entry, which the lgpio functions use to return its
// result. The reference holds only until the next append, which may move the vector's contents.
Call &record(Call call) {
  auto &calls = state().calls;
  // Runs of identical line reads and identical pauses are kept as one entry with a count.
  if (!calls.empty() && (call.op == Op::LineRead || call.op == Op::Pause)) {
    // Only the latest entry is compared, so another call in between starts a new run. For a read,
    // arg[0] is the GPIO number: a wait that reads the same line busy 1000 times leaves one entry,
    // stamped with the time of the first read.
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

// Settles who decides the level: an output of the program first, then the panel, then the pull-up.
// A line with none of these reads 0. It uses find(), so asking about a line does not create an
// entry for it.
int line_level(int gpio) {
  BoardState &s = state();
  auto it = s.lines.find(gpio);
  if (it != s.lines.end() && it->second.output) return it->second.level;
  if (s.peer) {
    int driven = s.peer->drive_level(gpio, s.now_ns);
    if (driven >= 0) return driven;
  }
  int flags = it != s.lines.end() ? it->second.flags : 0;
  return (flags & LG_SET_PULL_UP) ? 1 : 0;
}

const char *op_name(Op op) {
  switch (op) {
    case Op::ChipOpen: return "lgGpiochipOpen";
    case Op::ClaimInput: return "lgGpioClaimInput";
    case Op::ClaimOutput: return "lgGpioClaimOutput";
    case Op::LineRead: return "lgGpioRead";
    case Op::LineWrite: return "lgGpioWrite";
    case Op::SpiOpen: return "lgSpiOpen";
    case Op::SpiWrite: return "lgSpiWrite";
    case Op::SpiRead: return "lgSpiRead";
    case Op::Sleep: return "lguSleep";
    case Op::Pause: return "usleep";
    case Op::Probe: return "popen";
    case Op::SerialOpen: return "lgSerialOpen";
    case Op::SerialWriteByte: return "lgSerialWriteByte";
    case Op::SerialReadByte: return "lgSerialReadByte";
    case Op::SerialWrite: return "lgSerialWrite";
    case Op::SerialRead: return "lgSerialRead";
    case Op::I2cOpen: return "lgI2cOpen";
    case Op::TxPwm: return "lgTxPwm";
  }
  return "?";
}

}  // namespace epdsim

using namespace epdsim;

namespace {

// Shared by both claim functions. The first check that fails sets the result, and refused claims
// are recorded like successful ones. A claim of a line that is already claimed succeeds and
// replaces its direction and flags.
int claim(Op op, int handle, int flags, int gpio, int level) {
  BoardState &s = state();
  Call call = started(op, handle);
  call.arg[0] = flags;
  call.arg[1] = gpio;
  call.arg[2] = level;
  if (!chip_ok(s, handle)) {
    call.result = kBadHandle;
  } else if (gpio < 0 || gpio >= kChipLines) {
    call.result = kBadGpioNumber;
  } else if (gpio == s.config.line_held_elsewhere) {
    call.result = kGpioBusy;
  } else {
    Line &line = s.lines[gpio];
    line.claimed = true;
    line.output = op == Op::ClaimOutput;
    line.flags = flags;
    if (line.output) {
      line.level = level ? 1 : 0;
      // Claiming an output already drives the line, so the panel hears of the level here and not
      // only at the first write.
      if (s.peer) s.peer->line_changed(gpio, line.level, s.now_ns);
    }
    call.result = kOkay;
  }
  return record(std::move(call)).result;
}

}  // namespace

extern "C" {

int lgGpiochipOpen(int gpioDev) {
  BoardState &s = state();
  Call call = started(Op::ChipOpen);
  call.arg[0] = gpioDev;
  // A Pi 5's header GPIOs are on chip 4; earlier models have them on chip 0.
  const int present = s.config.pi5 ? 4 : 0;
  if (gpioDev != present || s.config.chip_fails) {
    call.result = kCannotOpenChip;
  } else {
    s.chip_open = true;
    s.chip_handle = s.next_chip_handle++;
    call.result = s.chip_handle;
  }
  return record(std::move(call)).result;
}

int lgGpioClaimInput(int handle, int lFlags, int gpio) {
  return claim(Op::ClaimInput, handle, lFlags, gpio, 0);
}

int lgGpioClaimOutput(int handle, int lFlags, int gpio, int level) {
  return claim(Op::ClaimOutput, handle, lFlags, gpio, level);
}

// Reads a claimed line, input or output. The iterator is looked up before the checks, but followed
// only once the handle and number are good and the line is known to exist.
int lgGpioRead(int handle, int gpio) {
  BoardState &s = state();
  Call call = started(Op::LineRead, handle);
  call.arg[0] = gpio;
  auto it = s.lines.find(gpio);
  if (!chip_ok(s, handle)) {
    call.result = kBadHandle;
  } else if (gpio < 0 || gpio >= kChipLines) {
    call.result = kBadGpioNumber;
  } else if (it == s.lines.end() || !it->second.claimed) {
    call.result = kGpioNotAllocated;
  } else if (gpio == kPinBusy && s.config.panel == PanelState::BusyUnreadable) {
    call.result = kBadRead;
  } else {
    call.result = line_level(gpio);
  }
  // Time passes on failed reads too, so a loop that polls a line until a deadline on this clock
  // does reach the deadline.
  s.now_ns += kLineReadNs;
  return record(std::move(call)).result;
}

int lgGpioWrite(int handle, int gpio, int level) {
  BoardState &s = state();
  Call call = started(Op::LineWrite, handle);
  call.arg[0] = gpio;
  call.arg[1] = level;
  auto it = s.lines.find(gpio);
  if (!chip_ok(s, handle)) {
    call.result = kBadHandle;
  } else if (gpio < 0 || gpio >= kChipLines) {
    call.result = kBadGpioNumber;
  } else if (it == s.lines.end() || !it->second.claimed || !it->second.output) {
    call.result = kGpioNotAllocated;
  } else {
    // Any level other than 0 is stored as 1, so a write of 5 reads back as 1.
    it->second.level = level ? 1 : 0;
    if (s.peer) s.peer->line_changed(gpio, it->second.level, s.now_ns);
    call.result = kOkay;
  }
  return record(std::move(call)).result;
}

int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags) {
  BoardState &s = state();
  Call call = started(Op::SpiOpen);
  call.arg[0] = spiDev;
  call.arg[1] = spiChan;
  call.arg[2] = spiBaud;
  call.arg[3] = spiFlags;
  if (spiDev != 0 || spiChan != 0 || s.config.spi_fails) {
    call.result = kSpiOpenFailed;
  } else if (spiBaud <= 0) {
    // lgSpiWrite and lgSpiRead divide by the stored speed, so a speed of 0 must not get past this
    // point.
    call.result = kBadSpiSpeed;
  } else {
    s.spi_open = true;
    s.spi_handle = s.next_spi_handle++;
    s.spi_baud = spiBaud;
    s.spi_flags = spiFlags;
    if (s.peer) s.peer->spi_opened(spiBaud, spiFlags);
    call.result = s.spi_handle;
  }
  return record(std::move(call)).result;
}

int lgSpiWrite(int handle, const char *txBuf, int count) {
  BoardState &s = state();
  Call call = started(Op::SpiWrite, handle);
  if (!s.spi_open || handle != s.spi_handle) {
    call.result = kBadHandle;
  } else if (count < 0 || (count > 0 && !txBuf)) {
    call.result = kBadSpiCount;
  } else {
    call.bytes.assign(reinterpret_cast<const uint8_t *>(txBuf),
                      reinterpret_cast<const uint8_t *>(txBuf) + count);
    // Eight bits per byte in nanoseconds: 4,000,000 baud gives 2000 ns, so 100 bytes take 200,000
    // ns plus the fixed gap. The panel gets the start time and the time per byte, and the clock
    // moves only afterwards.
    const uint64_t ns_per_byte = 8'000'000'000ULL / static_cast<uint64_t>(s.spi_baud);
    if (s.peer) s.peer->spi_transfer(call.bytes.data(), call.bytes.size(), s.now_ns, ns_per_byte);
    s.now_ns += ns_per_byte * static_cast<uint64_t>(count) + kSpiGapNs;
    call.result = count;
  }
  return record(std::move(call)).result;
}

// Returns zeros and takes as long as a write of the same length. The panel is not told of the
// read.
int lgSpiRead(int handle, char *rxBuf, int count) {
  BoardState &s = state();
  Call call = started(Op::SpiRead, handle);
  call.arg[0] = count;
  if (!s.spi_open || handle != s.spi_handle) {
    call.result = kBadHandle;
  } else if (count < 0 || (count > 0 && !rxBuf)) {
    call.result = kBadSpiCount;
  } else {
    // The panel does not drive MISO; the input floats to 0.
    call.bytes.assign(static_cast<size_t>(count), 0x00);
    for (int i = 0; i < count; ++i) rxBuf[i] = 0;
    s.now_ns += 8'000'000'000ULL / static_cast<uint64_t>(s.spi_baud) * static_cast<uint64_t>(count) +
                kSpiGapNs;
    call.result = count;
  }
  return record(std::move(call)).result;
}

uint64_t lguTimestamp(void) { return state().now_ns; }

void lguSleep(double sleepSecs) {
  BoardState &s = state();
  Call call = started(Op::Sleep);
  call.num[0] = sleepSecs;
  // Rounded to the nearest nanosecond, so 0.001 s adds exactly 1,000,000. Zero and negative times
  // are recorded but leave the clock alone.
  if (sleepSecs > 0) s.now_ns += static_cast<uint64_t>(std::llround(sleepSecs * 1e9));
  record(std::move(call));
}

const char *lguErrorText(int error) {
  switch (error) {
    case kOkay: return "No error";
    case kBadHandle: return "unknown handle";
    case kI2cOpenFailed: return "can not open I2C device";
    case kSerialOpenFailed: return "can not open serial device";
    case kSpiOpenFailed: return "can not open SPI device";
    case kBadI2cBus: return "bad I2C bus";
    case kBadI2cAddr: return "bad I2C address";
    case kBadSpiChannel: return "bad SPI channel";
    case kBadI2cFlags: return "bad I2C open flags";
    case kBadSpiFlags: return "bad SPI open flags";
    case kBadSerialFlags: return "bad serial open flags";
    case kBadSpiSpeed: return "bad SPI speed";
    case kBadSerialDevice: return "bad serial device name";
    case kBadSerialSpeed: return "bad serial baud rate";
    case kBadSerialParam: return "bad serial parameter";
    case kBadSpiCount: return "bad SPI count";
    case kSerialReadNoData: return "ser read no data available";
    case kBadGpioNumber: return "bad GPIO number";
    case kBadRead: return "bad GPIO read";
    case kBadWrite: return "bad GPIO write";
    case kCannotOpenChip: return "can not open gpiochip";
    case kGpioBusy: return "GPIO busy";
    case kGpioNotAllocated: return "GPIO not allocated";
    case kBadPwmFreq: return "bad PWM frequency";
    case kBadPwmDuty: return "bad PWM dutycycle";
    default: return "unknown error";
  }
}

}  // extern "C"
