// Serial port, I2C bus 1 and PWM of the simulated board, by lgpio's rules.
#include "board_state.h"
#include "epdsim/simulated_board.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "lgpio.h"

namespace epdsim {

// Keeps the serial port, I2C handles and PWM in one BoardState that two sides share. The
// SimulatedBoard methods, and the free functions that forward to the current board, queue input
// bytes and look at what the program did. The lg* functions are the program's side: apart from the
// two closes, which go through close_handle, each starts a call record, checks its arguments in a
// fixed order so that the first failure decides the result, changes the state only when the checks
// pass, and returns through finish, which records the call and charges its time.
void SimulatedBoard::serial_feed(std::string_view bytes) {
  for (char c : bytes) state_->serial_queue.push_back(static_cast<uint8_t>(c));
}

size_t SimulatedBoard::serial_pending() const { return state_->serial_queue.size(); }
// Gives a reference to the live log, so a caller that wants to compare before and after must copy
// it.
const std::vector<uint8_t> &SimulatedBoard::serial_written() const {
  return state_->serial_written;
}
// Only lgSerialOpen looks at this flag: a handle that is already open goes on reading and writing,
// and queued bytes stay.
void SimulatedBoard::serial_present(bool present) { state_->serial_absent = !present; }
const std::vector<I2cDevice> &SimulatedBoard::i2c_devices() const { return state_->i2c_devices; }

// A burst that has run out is still returned here, since only a stop erases its entry; pwm_running
// tells whether it is still going.
std::optional<Pwm> SimulatedBoard::pwm(int gpio) const {
  const auto &all = state_->pwm;
  auto it = all.find(gpio);
  if (it == all.end()) return std::nullopt;
  return it->second;
}

bool SimulatedBoard::pwm_running(int gpio) const {
  const std::optional<Pwm> p = pwm(gpio);
  if (!p) return false;
  // Zero or negative cycles mean pulses without end, until a stop erases the entry.
  if (p->cycles <= 0) return true;
  // Cycles over frequency gives the length of the burst: 10 cycles at 50 Hz last 200,000,000 ns,
  // and at exactly that age the burst counts as over.
  const double run_ns = static_cast<double>(p->cycles) * 1e9 / static_cast<double>(p->frequency_hz);
  return static_cast<double>(state_->now_ns - p->start_ns) < run_ns;
}

// Goes through a std::string, which carries its length, so zero bytes in the list reach the queue
// too.
void serial_feed(std::initializer_list<uint8_t> bytes) {
  std::string text;
  for (uint8_t b : bytes) text.push_back(static_cast<char>(b));
  current_board().serial_feed(text);
}
void serial_feed(std::string_view text) { current_board().serial_feed(text); }
size_t serial_pending() { return current_board().serial_pending(); }
const std::vector<uint8_t> &serial_written() { return current_board().serial_written(); }
void serial_present(bool present) { current_board().serial_present(present); }
const std::vector<I2cDevice> &i2c_devices() { return current_board().i2c_devices(); }
std::optional<Pwm> pwm(int gpio) { return current_board().pwm(gpio); }
bool pwm_running(int gpio) { return current_board().pwm_running(gpio); }

}  // namespace epdsim

using namespace epdsim;

namespace {

bool standard_baud(int baud) {
  for (int rate : kSerialBauds)
    if (rate == baud) return true;
  return false;
}

bool serial_ok(BoardState &s, int handle) {
  return find_handle(s, handle, Kind::serial) != nullptr;
}

// One price for the calls here that use it, refused ones included, so a program polling an empty
// port still moves the clock.
uint64_t call_cost(const BoardState &s) { return s.cost.line_write_ns; }

}  // namespace

extern "C" {

int lgSerialOpen(const char *serDev, int serBaud, int serFlags) {
  BoardState &s = state();
  Call call = started(s, Op::serial_open);
  call.text = serDev ? serDev : "";
  call.arg[0] = serBaud;
  call.arg[1] = serFlags;
  bool present = false;
  // A null serDev matches no path, so it ends as a failed open and is recorded as empty text.
  for (const std::string &path : current_board().serial_devices())
    present = present || (serDev && path == serDev);
  if (!standard_baud(serBaud)) {
    call.result = kBadSerialSpeed;
  } else if (serFlags != 0) {
    call.result = kBadSerialFlags;
  } else if (!present || s.serial_absent) {
    // lgpio opens whatever path it is given: one that does not open is its only failure.
    call.result = kSerialOpenFailed;
    // finish may run signal handlers as the clock moves, and those can change errno, so errno is
    // set only after it.
    const int result = finish(s, std::move(call), call_cost(s));
    errno = ENOENT;
    return result;
  } else {
    call.result = open_handle(s, Handle{.kind = Kind::serial, .baud = serBaud, .flags = serFlags});
  }
  return finish(s, std::move(call), call_cost(s));
}

int lgSerialClose(int handle) { return close_handle(Op::serial_close, handle, Kind::serial); }

int lgSerialDataAvailable(int handle) {
  BoardState &s = state();
  Call call = started(s, Op::serial_data_available, handle);
  call.result = serial_ok(s, handle) ? static_cast<int>(s.serial_queue.size()) : kBadHandle;
  return finish(s, std::move(call), call_cost(s));
}

int lgSerialWriteByte(int handle, int byteVal) {
  BoardState &s = state();
  Call call = started(s, Op::serial_write_byte, handle);
  call.arg[0] = byteVal;
  if (!serial_ok(s, handle)) {
    call.result = kBadHandle;
  } else if (byteVal < 0 || byteVal > 0xFF) {
    call.result = kBadSerialParam;
  } else {
    s.serial_written.push_back(static_cast<uint8_t>(byteVal));
    call.result = kOkay;
  }
  return finish(s, std::move(call), call_cost(s));
}

int lgSerialReadByte(int handle) {
  BoardState &s = state();
  Call call = started(s, Op::serial_read_byte, handle);
  if (!serial_ok(s, handle)) {
    call.result = kBadHandle;
  } else if (s.serial_queue.empty()) {
    // An empty queue is an error result here, while lgSerialRead reports it as 0 bytes.
    call.result = kSerialReadNoData;
  } else {
    // The queue holds unsigned bytes, so the result is 0 to 255.
    call.result = s.serial_queue.front();
    call.bytes.push_back(s.serial_queue.front());
    s.serial_queue.pop_front();
  }
  return finish(s, std::move(call), call_cost(s));
}

int lgSerialWrite(int handle, const char *txBuf, int count) {
  BoardState &s = state();
  Call call = started(s, Op::serial_write, handle);
  if (!serial_ok(s, handle)) {
    call.result = kBadHandle;
  } else if (count < 1 || !txBuf) {
    call.result = kBadSerialParam;
  } else {
    call.bytes.assign(reinterpret_cast<const uint8_t *>(txBuf),
                      reinterpret_cast<const uint8_t *>(txBuf) + count);
    // Appends to the same log as lgSerialWriteByte, so bytes from both stand in the order they
    // were sent.
    s.serial_written.insert(s.serial_written.end(), call.bytes.begin(), call.bytes.end());
    call.result = kOkay;
  }
  return finish(s, std::move(call), call_cost(s));
}

int lgSerialRead(int handle, char *rxBuf, int count) {
  BoardState &s = state();
  Call call = started(s, Op::serial_read, handle);
  call.arg[0] = count;
  if (!serial_ok(s, handle)) {
    call.result = kBadHandle;
  } else if (count < 1 || !rxBuf) {
    call.result = kBadSerialParam;
  } else {
    // Takes what is queued, up to count; an empty queue reads 0 bytes, as lgpio's does.
    int n = 0;
    // With 3 bytes queued, a count of 5 returns 3 and leaves the rest of rxBuf untouched; a count
    // of 2 returns 2 and keeps one byte for the next read.
    while (n < count && !s.serial_queue.empty()) {
      rxBuf[n++] = static_cast<char>(s.serial_queue.front());
      call.bytes.push_back(s.serial_queue.front());
      s.serial_queue.pop_front();
    }
    call.result = n;
  }
  return finish(s, std::move(call), call_cost(s));
}

int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags) {
  BoardState &s = state();
  Call call = started(s, Op::i2c_open);
  call.arg[0] = i2cDev;
  call.arg[1] = i2cAddr;
  call.arg[2] = i2cFlags;
  if (i2cDev != 1) {
    call.result = kBadI2cBus;
  } else if (i2cAddr < 0 || i2cAddr > 0x7F) {
    call.result = kBadI2cAddr;
  } else if (i2cFlags != 0) {
    call.result = kBadI2cFlags;
  } else {
    call.result = open_handle(s, Handle{.kind = Kind::i2c, .device = i2cDev, .address = i2cAddr});
    // Listed with its handle number because lgI2cClose finds the entry by it; opening the same
    // address twice gives two entries.
    s.i2c_devices.push_back({call.result, i2cDev, i2cAddr});
  }
  return finish(s, std::move(call), call_cost(s));
}

int lgI2cClose(int handle) {
  BoardState &s = state();
  // Must come before close_handle: the entry goes only while the handle is still open as I2C, and
  // after the close find_handle would no longer confirm that. A handle of another kind leaves the
  // list alone.
  std::erase_if(s.i2c_devices, [&](const I2cDevice &d) {
    return d.handle == handle && find_handle(s, handle, Kind::i2c);
  });
  return close_handle(Op::i2c_close, handle, Kind::i2c);
}

int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset,
            int pwmCycles) {
  BoardState &s = state();
  Call call = started(s, Op::tx_pwm, handle);
  call.arg[0] = gpio;
  call.arg[1] = pwmOffset;
  call.arg[2] = pwmCycles;
  call.num[0] = pwmFrequency;
  call.num[1] = pwmDutyCycle;
  // lgpio: 0 Hz stops the line's PWM, otherwise 0.1-10000 Hz; duty 0-100 %. Its range checks
  // are written so that NaN passes them.
  const bool stop = pwmFrequency == 0.0f;
  const Chip *chip = chip_of(s, handle);
  if (!chip) {
    call.result = kBadHandle;
  } else if (gpio < 0 || gpio >= chip->lines) {
    call.result = kBadGpioNumber;
  } else if (!stop && (pwmFrequency < 0.1f || pwmFrequency > 10000.0f)) {
    call.result = kBadPwmFreq;
  } else if (pwmDutyCycle < 0.0f || pwmDutyCycle > 100.0f) {
    // Claiming comes after the range checks, so a call refused by them leaves the line as it was.
    // A stop gets here too, and so claims an unheld line even when there is nothing to stop.
    call.result = kBadPwmDuty;
  } else if (claim_implicitly(s, chip, handle, gpio, true, LG_SET_OPEN_DRAIN, 0) != kOkay) {
    // The pulses need the line as an output: an unclaimed or input line is claimed as one
    // (lgpio passes the kernel's OUTPUT bit as its claim flags, where it means open drain).
    call.result = kGpioNotAnOutput;
  } else {
    // The pwm map is keyed by line number alone and belongs to the header chip, so a line of the
    // same number on another chip must neither count as running nor touch the entry. A burst that
    // has run out also counts as not running: stopping the 200 ms one after 300 ms gives
    // kBadPwmMicros.
    const bool running = on_header(s, handle) && current_board().pwm_running(gpio);
    if (stop && !running) {
      call.result = kBadPwmMicros;  // nothing to stop: lgpio takes 0 Hz as pulses of 0 us
    } else if (stop) {
      s.pwm.erase(gpio);
      call.result = kTxQueueEntries;
    } else {
      // Starting again on a busy line replaces its entry and counts its cycles afresh from now_ns,
      // taken before finish charges this call's cost.
      if (on_header(s, handle))
        s.pwm[gpio] = Pwm{gpio, pwmFrequency, pwmDutyCycle, pwmOffset, pwmCycles, s.now_ns};
      call.result = kPwmStarted;
    }
  }
  return finish(s, std::move(call), call_cost(s));
}

}  // extern "C"
