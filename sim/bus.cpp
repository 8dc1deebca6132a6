// Serial port, I2C bus 1 and PWM of the simulated board.
#include "board_state.h"

#include "lgpio.h"

using namespace epdsim;

namespace {

// Standard serial rates lgpio accepts.
bool standard_baud(int baud) {
  static const int rates[] = {50,    75,    110,   134,    150,    200,    300,    600,
                              1200,  1800,  2400,  4800,   9600,   19200,  38400,  57600,
                              115200, 230400};
  for (int r : rates)
    if (r == baud) return true;
  return false;
}

bool serial_ok(const BoardState &s, int handle) {
  // A handle passes once lgSerialOpen has put it in this list; each serial read and write checks
  // it before touching the queues.
  for (int h : s.serial_handles)
    if (h == handle) return true;
  return false;
}

}  // namespace

extern "C" {

int lgSerialOpen(const char *serDev, int serBaud, int serFlags) {
  BoardState &s = state();
  Call call;
  call.t_ns = s.now_ns;
  call.op = Op::SerialOpen;
  call.text = serDev ? serDev : "";
  call.arg[0] = serBaud;
  call.arg[1] = serFlags;
  // Searching with rfind from position 0 can match only at the start, so "x/dev/ttyS0" is refused.
  // The tests run in order and the first to fail picks the code: "/dev/ttyS0" with baud 9601 and
  // flags 1 gives kBadSerialSpeed.
  if (!serDev || call.text.rfind("/dev/", 0) != 0) {
    call.result = kBadSerialDevice;
  } else if (!standard_baud(serBaud)) {
    call.result = kBadSerialSpeed;
  } else if (serFlags != 0) {
    call.result = kBadSerialFlags;
  } else {
    // The counter moves only on success, so a refused open uses up no number.
    call.result = s.next_serial_handle++;
    s.serial_handles.push_back(call.result);
  }
  // The result is read from what record returns, since `call` itself has been moved from. Refused
  // calls are recorded as well.
  return record(std::move(call)).result;
}

int lgSerialWriteByte(int handle, int byteVal) {
  BoardState &s = state();
  Call call;
  call.t_ns = s.now_ns;
  call.op = Op::SerialWriteByte;
  call.handle = handle;
  call.arg[0] = byteVal;
  if (!serial_ok(s, handle)) {
    call.result = kBadHandle;
  } else {
    // The cast keeps the low 8 bits while arg[0] keeps the whole int: 0x141 is sent as 0x41 but
    // recorded as 321.
    s.serial_written.push_back(static_cast<uint8_t>(byteVal));
    call.result = kOkay;
  }
  return record(std::move(call)).result;
}

int lgSerialReadByte(int handle) {
  BoardState &s = state();
  Call call;
  call.t_ns = s.now_ns;
  call.op = Op::SerialReadByte;
  call.handle = handle;
  if (!serial_ok(s, handle)) {
    call.result = kBadHandle;
  } else if (s.serial_queue.empty()) {
    call.result = kSerialReadNoData;
  } else {
    // The unsigned byte widens to 0 to 255, so 0xFF comes back as 255 and cannot be taken for a
    // negative error code.
    call.result = s.serial_queue.front();
    s.serial_queue.pop_front();
  }
  return record(std::move(call)).result;
}

int lgSerialWrite(int handle, const char *txBuf, int count) {
  BoardState &s = state();
  Call call;
  call.t_ns = s.now_ns;
  call.op = Op::SerialWrite;
  call.handle = handle;
  if (!serial_ok(s, handle)) {
    call.result = kBadHandle;
  } else if (count < 0 || (count > 0 && !txBuf)) {
    call.result = kBadSerialParam;
  } else {
    // A null buffer gets here only with a count of 0, where the range is empty and nothing is
    // copied.
    call.bytes.assign(reinterpret_cast<const uint8_t *>(txBuf),
                      reinterpret_cast<const uint8_t *>(txBuf) + count);
    // This copies from call.bytes, so it has to come before record takes the call away.
    s.serial_written.insert(s.serial_written.end(), call.bytes.begin(), call.bytes.end());
    call.result = kOkay;
  }
  return record(std::move(call)).result;
}

int lgSerialRead(int handle, char *rxBuf, int count) {
  BoardState &s = state();
  Call call;
  call.t_ns = s.now_ns;
  call.op = Op::SerialRead;
  call.handle = handle;
  call.arg[0] = count;
  if (!serial_ok(s, handle)) {
    call.result = kBadHandle;
  } else if (count < 0 || (count > 0 && !rxBuf)) {
    call.result = kBadSerialParam;
  } else if (s.serial_queue.empty() && count > 0) {
    call.result = kSerialReadNoData;
  } else {
    // Stops at the count or at the end of the queue, whichever comes first: with 3 bytes queued, a
    // count of 8 returns 3, and a count of 2 leaves one for the next read.
    int n = 0;
    while (n < count && !s.serial_queue.empty()) {
      rxBuf[n++] = static_cast<char>(s.serial_queue.front());
      call.bytes.push_back(s.serial_queue.front());
      s.serial_queue.pop_front();
    }
    call.result = n;
  }
  return record(std::move(call)).result;
}

int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags) {
  BoardState &s = state();
  Call call;
  call.t_ns = s.now_ns;
  call.op = Op::I2cOpen;
  call.arg[0] = i2cDev;
  call.arg[1] = i2cAddr;
  call.arg[2] = i2cFlags;
  // The first failing test decides: bus 2 with address 0x80 reports the bus, not the address.
  if (i2cDev != 1) {
    call.result = kBadI2cBus;
  } else if (i2cAddr < 0 || i2cAddr > 0x7F) {
    call.result = kBadI2cAddr;
  } else if (i2cFlags != 0) {
    call.result = kBadI2cFlags;
  } else {
    call.result = s.next_i2c_handle++;
  }
  return record(std::move(call)).result;
}

int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset, int pwmCycles) {
  BoardState &s = state();
  Call call;
  call.t_ns = s.now_ns;
  call.op = Op::TxPwm;
  call.handle = handle;
  call.arg[0] = gpio;
  call.arg[1] = pwmOffset;
  call.arg[2] = pwmCycles;
  call.num[0] = pwmFrequency;
  call.num[1] = pwmDutyCycle;
  if (!chip_ok(s, handle)) {
    call.result = kBadHandle;
  } else if (gpio < 0 || gpio >= kChipLines) {
    call.result = kBadGpioNumber;
  } else if (!(pwmFrequency >= 0.1f && pwmFrequency <= 10000.0f)) {
    // The range is tested in its positive form and then negated, so a NaN, which fails every
    // comparison, is refused too. The duty test below works the same way.
    call.result = kBadPwmFreq;
  } else if (!(pwmDutyCycle >= 0.0f && pwmDutyCycle <= 100.0f)) {
    call.result = kBadPwmDuty;
  } else {
    call.result = kOkay;
  }
  return record(std::move(call)).result;
}

}  // extern "C"
