// Board I/O for other devices: the serial, I2C and PWM wrappers, and the simulated serial
// port, I2C bus 1 and PWM behind them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "call_text.h"
#include "epdsim/board.h"
#include "epdsim/bus.h"
#include "lgpio.h"
#include "zv_lgpio.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// An open call's result: a handle (0 or more) where `expected` is kOkay, else that error.
void expect_open_result(int got, int expected) {
  // kOkay stands for any handle, since the number depends on how many are open: the table tests
  // close nothing between cases, so handles go up from case to case.
  if (expected == epdsim::kOkay)
    EXPECT_GE(got, 0);
  else
    EXPECT_EQ(got, expected);
}

// Tests the LG_* wrappers and, further down, the simulated lgpio calls they rest on. The wrappers
// keep their handles in global variables, so a test checks the global, the recorded lgpio call
// with its result, and what reached the simulated device.
class Bus : public ::testing::Test {
 protected:
  void SetUp() override {
    // Frees the handles of the test before, so the first open in a test gets 0, the number written
    // into the expected call texts. The globals below outlive a test too and are set again each
    // time.
    epdsim::reset();
    // A value no board hands out, different for each global, so that a wrapper passing the
    // wrong global shows in the recorded handle and is refused.
    Gpio_handle = -1001;
    SPI_handle = -1002;
    UART_handle = -1003;
    I2C_handle = -1004;
  }

  // Stores the result in Gpio_handle, the global LG_PWM() passes on. A failed open leaves its
  // negative error there.
  static int open_chip() {
    Gpio_handle = lgGpiochipOpen(0);
    return Gpio_handle;
  }
};

// --- Serial ---------------------------------------------------------------------------------

TEST_F(Bus, UartInitOpensTheDeviceWithFlagsZeroAndKeepsTheHandle) {
  // Calls before the mark are left out, so the list below must hold exactly what the wrapper did.
  const size_t mark = epdsim::recording().size();
  LG_UART_Init("/dev/serial0", 115200);

  // The board's first handle is 0.
  EXPECT_THAT(calls_since(mark), ElementsAre("lgSerialOpen(\"/dev/serial0\", 115200, 0) = 0"));
  EXPECT_EQ(UART_handle, 0);
}

TEST_F(Bus, UartWritebyteSendsOnlyTheLowEightBits) {
  LG_UART_Init("/dev/serial0", 9600);
  const size_t mark = epdsim::recording().size();
  // 0x141 is 321; without bit 8 it is 0x41. lgSerialWriteByte() itself refuses values above 0xFF,
  // so the narrowing has to happen before the call reaches it.
  int wide = 0x141;  // a caller's int, narrowed at the call
  LG_UART_writebyte(wide);

  // The expected text names handle 0, so this stops the test with a clearer failure if the open
  // gave another one.
  ASSERT_EQ(UART_handle, 0);
  EXPECT_THAT(calls_since(mark), ElementsAre("lgSerialWriteByte(0, 0x41) = 0"));
  EXPECT_THAT(epdsim::serial_written(), ElementsAre(0x41));
}

TEST_F(Bus, UartReadbyteGivesEachByteThenPassesLgpiosErrorThrough) {
  LG_UART_Init("/dev/serial0", 9600);
  // The two extremes of a byte and an ordinary letter, to be read back in this order.
  epdsim::serial_feed({0xFF, 0x00, 'A'});

  // 0xFF must come back as 255, not as a negative "error".
  EXPECT_EQ(LG_UART_readbyte(), 0xFF);
  EXPECT_EQ(LG_UART_readbyte(), 0x00);
  EXPECT_EQ(LG_UART_readbyte(), 'A');
  // lgpio's errors are negative, so they can't be mistaken for a byte, which comes back as 0 to
  // 255.
  EXPECT_EQ(LG_UART_readbyte(), epdsim::kSerialReadNoData);
  ASSERT_EQ(UART_handle, 0);
  EXPECT_EQ(to_text(epdsim::recording().back()), "lgSerialReadByte(0) = -46");
}

TEST_F(Bus, UartWritebytesSendsTheBufferInOneCall) {
  LG_UART_Init("/dev/ttyAMA0", 57600);
  // The zero in the middle shows that the count sets the length, not a terminator as in a C
  // string.
  const uint8_t bytes[] = {'O', 'K', 0x00, 0xFF};
  const size_t mark = epdsim::recording().size();
  LG_UART_writebytes(bytes, 4);

  ASSERT_EQ(UART_handle, 0);
  // One record for four bytes: the wrapper does not loop over single-byte writes.
  EXPECT_THAT(calls_since(mark), ElementsAre("lgSerialWrite(0, [4F 4B 00 FF]) = 0"));
  EXPECT_THAT(epdsim::serial_written(), ElementsAre('O', 'K', 0x00, 0xFF));
}

TEST_F(Bus, UartReadbytesTakesUpToCountAndSaysHowMany) {
  LG_UART_Init("/dev/serial0", 9600);
  epdsim::serial_feed("hello");
  uint8_t buffer[8] = {};

  EXPECT_EQ(LG_UART_readbytes(buffer, 3), 3);
  EXPECT_THAT(std::vector<uint8_t>(buffer, buffer + 3), ElementsAre('h', 'e', 'l'));
  EXPECT_EQ(epdsim::serial_pending(), 2u);

  // Asks for 8 with 2 waiting: the read returns the 2 at once. Only "lo" is written, over "he",
  // and the third byte is still the 'l' of the first read.
  EXPECT_EQ(LG_UART_readbytes(buffer, 8), 2);
  EXPECT_THAT(std::vector<uint8_t>(buffer, buffer + 3), ElementsAre('l', 'o', 'l'));

  // Nothing waiting: lgpio reads 0 bytes and leaves the buffer alone.
  EXPECT_EQ(LG_UART_readbytes(buffer, 8), 0);
  EXPECT_EQ(buffer[0], 'l');
}

TEST_F(Bus, FailedUartOpenLeavesTheErrorAndLaterCallsChangeNothing) {
  // A byte is already waiting, so a read that got through despite the bad handle would take it and
  // show in serial_pending().
  epdsim::serial_feed("x");
  // 9601 is not on lgpio's list of baud rates, so the open fails and its error code lands in the
  // global where a handle would be.
  LG_UART_Init("/dev/serial0", 9601);
  ASSERT_EQ(UART_handle, epdsim::kBadSerialSpeed);

  const size_t mark = epdsim::recording().size();
  const uint8_t bytes[] = {1, 2};
  // Filled with 7 so that a write into the buffer by the refused read would show.
  uint8_t buffer[2] = {7, 7};
  LG_UART_writebyte('a');
  LG_UART_writebytes(bytes, 2);
  EXPECT_EQ(LG_UART_readbyte(), epdsim::kBadHandle);
  EXPECT_EQ(LG_UART_readbytes(buffer, 2), epdsim::kBadHandle);

  // The handle is lgpio's "bad serial baud rate" (-37); each call is refused as "unknown handle".
  EXPECT_THAT(
      calls_since(mark),
      ElementsAre("lgSerialWriteByte(-37, 0x61) = -5", "lgSerialWrite(-37, <not kept>) = -5",
                  "lgSerialReadByte(-37) = -5", "lgSerialRead(-37, 2) = -5"));
  EXPECT_THAT(epdsim::serial_written(), IsEmpty());
  EXPECT_EQ(epdsim::serial_pending(), 1u);
  EXPECT_THAT(buffer, ElementsAre(7, 7));
}

TEST_F(Bus, RecordedSerialAndI2cCallsReadAsTheCallsMade) {
  const size_t mark = epdsim::recording().size();
  const int serial = lgSerialOpen("/dev/serial0", 9600, 0);
  epdsim::serial_feed("hi");
  lgSerialDataAvailable(serial);
  // Room for 4 with 2 bytes waiting: the record keeps the count asked for, the count read, and the
  // bytes that came.
  char buffer[4];
  lgSerialRead(serial, buffer, 4);
  lgSerialClose(serial);
  // Serial and I2C handles come from the same set of numbers, so this open can take the one just
  // closed.
  const int i2c = lgI2cOpen(1, 0x48, 0);
  lgI2cClose(i2c);
  // A closed handle is free again: the I2C device takes 0.
  EXPECT_THAT(
      calls_since(mark),
      ElementsAre("lgSerialOpen(\"/dev/serial0\", 9600, 0) = 0", "lgSerialDataAvailable(0) = 2",
                  "lgSerialRead(0, 4) = 2 -> [68 69]", "lgSerialClose(0) = 0",
                  "lgI2cOpen(1, 0x48, 0) = 0", "lgI2cClose(0) = 0"));
}

// --- I2C ------------------------------------------------------------------------------------

TEST_F(Bus, I2cInitOpensBusOneAtTheAddressWithFlagsZero) {
  const size_t mark = epdsim::recording().size();
  LG_I2C_Init(0x48);

  EXPECT_THAT(calls_since(mark), ElementsAre("lgI2cOpen(1, 0x48, 0) = 0"));
  EXPECT_EQ(I2C_handle, 0);
}

TEST_F(Bus, SecondI2cInitReplacesTheHandleWithoutClosingTheFirst) {
  LG_I2C_Init(0x48);
  // Kept aside because the next call overwrites the global; it is compared with the simulator's
  // device list at the end.
  const int first = I2C_handle;
  const size_t mark = epdsim::recording().size();
  LG_I2C_Init(0x48);

  // The second call makes one lgpio call, the open: nothing closes the first device.
  ASSERT_EQ(first, 0);
  // Handle 0 is still in use, so the second open gets 1.
  EXPECT_THAT(calls_since(mark), ElementsAre("lgI2cOpen(1, 0x48, 0) = 1"));
  EXPECT_EQ(I2C_handle, 1);
  ASSERT_EQ(epdsim::i2c_devices().size(), 2u);
  EXPECT_EQ(epdsim::i2c_devices()[0].handle, first);
}

TEST_F(Bus, I2cInitAboveTheSevenBitRangeLeavesLgpiosError) {
  // 0x80 is one past 0x7F, the highest 7-bit address.
  LG_I2C_Init(0x80);
  EXPECT_EQ(I2C_handle, epdsim::kBadI2cAddr);
  // The refused open leaves no device behind.
  EXPECT_THAT(epdsim::i2c_devices(), IsEmpty());
}

// --- PWM ------------------------------------------------------------------------------------

TEST_F(Bus, PwmRunsContinuouslyOnTheChipHandleWithOffsetAndCyclesZero) {
  const int chip = open_chip();
  ASSERT_GE(chip, 0);
  const size_t mark = epdsim::recording().size();
  // The wrapper takes only line, frequency and duty; the handle comes from Gpio_handle, and offset
  // and cycles are passed as 0.
  LG_PWM(18, 1000.0f, 50.0f);

  // Chip handle, line, Hz, duty percent, offset, cycles; 9 queue entries left: started.
  static_assert(epdsim::kPwmStarted == 9);
  ASSERT_EQ(chip, 0);
  EXPECT_THAT(calls_since(mark), ElementsAre("lgTxPwm(0, 18, 1000, 50, 0, 0) = 9"));

  // Virtual time: 3600 s would be 3.6 million periods at 1000 Hz. A cycle count of 0 means no
  // limit, so the output is still running.
  epdsim::advance_ns(3'600'000'000'000ULL);  // an hour later
  EXPECT_TRUE(epdsim::pwm_running(18));
}

TEST_F(Bus, PwmAfterAFailedChipOpenIsRefusedAndStartsNothing) {
  epdsim::Config config;
  config.chip_fails = true;
  // Replaces the board SetUp() made with one whose chip can't be opened; this has to come before
  // open_chip().
  epdsim::reset(config);
  ASSERT_EQ(open_chip(), epdsim::kCannotOpenChip);

  LG_PWM(18, 1000.0f, 50.0f);
  // The error -78 left in Gpio_handle is passed on as it is, and lgpio refuses it as an unknown
  // handle.
  EXPECT_EQ(to_text(epdsim::recording().back()), "lgTxPwm(-78, 18, 1000, 50, 0, 0) = -5");
  EXPECT_FALSE(epdsim::pwm(18).has_value());
}

// --- The simulated devices' rules -------------------------------------------------------------

TEST_F(Bus, SerialOpenRules) {
  struct Case {
    const char *label;
    const char *device;
    int baud;
    int flags;
    // The expected code for a refused open. Most refused cases break one rule only, so the code
    // can be put down to that rule.
    int result;  // kOkay: a handle
  };
  const Case cases[] = {
      {"primary UART alias", "/dev/serial0", 9600, 0, epdsim::kOkay},
      {"PL011 name, top rate", "/dev/ttyAMA0", 230400, 0, epdsim::kOkay},
      {"mini UART name, lowest rate", "/dev/ttyS0", 50, 0, epdsim::kOkay},
      {"rate off lgpio's list", "/dev/serial0", 9601, 0, epdsim::kBadSerialSpeed},
      {"rate above lgpio's list", "/dev/serial0", 460800, 0, epdsim::kBadSerialSpeed},
      {"rate 0", "/dev/serial0", 0, 0, epdsim::kBadSerialSpeed},
      {"flags", "/dev/serial0", 9600, 1, epdsim::kBadSerialFlags},
      {"no such port", "/dev/ttyUSB0", 9600, 0, epdsim::kSerialOpenFailed},
      {"not under /dev: does not open", "serial0", 9600, 0, epdsim::kSerialOpenFailed},
      {"no name", nullptr, 9600, 0, epdsim::kSerialOpenFailed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const int got = lgSerialOpen(c.device, c.baud, c.flags);
    expect_open_result(got, c.result);
  }
}

TEST_F(Bus, UnpluggedSerialPortDoesNotOpenUntilPluggedBack) {
  // The presence of the port matters when it is opened: the same call fails here and works again
  // two lines further down.
  epdsim::serial_present(false);
  EXPECT_EQ(lgSerialOpen("/dev/serial0", 9600, 0), epdsim::kSerialOpenFailed);
  epdsim::serial_present(true);
  EXPECT_GE(lgSerialOpen("/dev/serial0", 9600, 0), 0);
}

TEST_F(Bus, SerialHandlesShareOnePortAndRefuseValuesOutsideAByte) {
  const int a = lgSerialOpen("/dev/serial0", 9600, 0);
  // Another name for the same simulated port, with a handle of its own.
  const int b = lgSerialOpen("/dev/ttyAMA0", 9600, 0);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_NE(a, b);

  EXPECT_EQ(lgSerialWriteByte(a, 0xFF), epdsim::kOkay);
  EXPECT_EQ(lgSerialWriteByte(b, 0x00), epdsim::kOkay);
  EXPECT_EQ(lgSerialWriteByte(a, 0x100), epdsim::kBadSerialParam);
  EXPECT_EQ(lgSerialWriteByte(a, -1), epdsim::kBadSerialParam);
  // Both handles are 0 or more and differ, so a + b + 1 is above both and belongs to no open
  // device: for 0 and 1 it is 2.
  EXPECT_EQ(lgSerialWriteByte(a + b + 1, 0x01), epdsim::kBadHandle);
  // Bytes sent through either handle end up in one stream in the order of the calls, and the
  // refused writes add nothing.
  EXPECT_THAT(epdsim::serial_written(), ElementsAre(0xFF, 0x00));

  epdsim::serial_feed({1, 2});
  // Input is shared as well: whichever handle reads next gets the oldest byte.
  EXPECT_EQ(lgSerialReadByte(b), 1);
  EXPECT_EQ(lgSerialReadByte(a), 2);
}

TEST_F(Bus, I2cOpenRules) {
  struct Case {
    const char *label;
    int bus, address, flags;
    int result;  // kOkay: a handle
  };
  const Case cases[] = {
      {"lowest address", 1, 0x00, 0, epdsim::kOkay},
      {"highest 7-bit address", 1, 0x7F, 0, epdsim::kOkay},
      {"one past 7 bits", 1, 0x80, 0, epdsim::kBadI2cAddr},
      {"negative address", 1, -1, 0, epdsim::kBadI2cAddr},
      {"flags", 1, 0x48, 1, epdsim::kBadI2cFlags},
      {"bus 0 is not there", 0, 0x48, 0, epdsim::kBadI2cBus},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const int got = lgI2cOpen(c.bus, c.address, c.flags);
    expect_open_result(got, c.result);
  }
  // Only the two accepted cases have left a device open. They are listed in the order of opening,
  // so entry 1 is address 0x7F.
  ASSERT_EQ(epdsim::i2c_devices().size(), 2u);
  EXPECT_EQ(epdsim::i2c_devices()[1].address, 0x7F);
}

TEST_F(Bus, PwmRules) {
  const int chip = open_chip();
  ASSERT_GE(chip, 0);
  struct Case {
    const char *label;
    int handle, gpio;
    float hz, duty;
    // The exact return value: unlike an open, a started PWM gives a known number, so no handle
    // check is needed.
    int result;
  };
  // The limits themselves are accepted, 0.1 and 10000 Hz and 0 and 100 percent, and values just
  // outside are refused. NaN gets through because every comparison with it is false, so it is
  // neither below nor above the range. chip + 1 is a handle nobody opened.
  const Case cases[] = {
      {"lowest frequency", chip, 12, 0.1f, 50, epdsim::kPwmStarted},
      {"highest frequency", chip, 12, 10000, 50, epdsim::kPwmStarted},
      {"below 0.1 Hz", chip, 12, 0.09f, 50, epdsim::kBadPwmFreq},
      {"above 10 kHz", chip, 12, 10000.5f, 50, epdsim::kBadPwmFreq},
      {"negative frequency", chip, 12, -1, 50, epdsim::kBadPwmFreq},
      {"NaN frequency passes lgpio's range check", chip, 12, std::nanf(""), 50,
       epdsim::kPwmStarted},
      {"duty 0", chip, 12, 100, 0, epdsim::kPwmStarted},
      {"duty 100", chip, 12, 100, 100, epdsim::kPwmStarted},
      {"duty below 0", chip, 12, 100, -0.1f, epdsim::kBadPwmDuty},
      {"duty above 100", chip, 12, 100, 100.1f, epdsim::kBadPwmDuty},
      {"line past the chip", chip, 58, 100, 50, epdsim::kBadGpioNumber},
      {"unknown handle", chip + 1, 12, 100, 50, epdsim::kBadHandle},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(lgTxPwm(c.handle, c.gpio, c.hz, c.duty, 0, 0), c.result);
  }
  // The last accepted call is what line 12 carries.
  ASSERT_TRUE(epdsim::pwm(12).has_value());
  // That is the "duty 100" case. The refused calls after it, and the NaN case before it, leave no
  // trace on the line.
  EXPECT_EQ(epdsim::pwm(12)->duty_percent, 100.0f);
  EXPECT_FALSE(epdsim::pwm(58).has_value());
}

TEST_F(Bus, PwmWithACycleLimitStopsAfterThatManyPeriodsAndZeroHertzStopsIt) {
  const int chip = open_chip();
  // An offset other than 0 is passed as well, so that the checks below can tell offset and cycles
  // apart.
  ASSERT_EQ(lgTxPwm(chip, 12, 100.0f, 25.0f, 3, 50), epdsim::kPwmStarted);  // 50 periods: 0.5 s
  const auto started = epdsim::pwm(12);
  ASSERT_TRUE(started.has_value());
  EXPECT_EQ(started->offset_us, 3);
  EXPECT_EQ(started->cycles, 50);

  // Just short of the 500 ms, so the last period is still going; 2 ms more make 501 ms and the
  // output has ended by itself.
  epdsim::advance_ns(499'000'000);
  EXPECT_TRUE(epdsim::pwm_running(12));
  epdsim::advance_ns(2'000'000);
  EXPECT_FALSE(epdsim::pwm_running(12));

  ASSERT_EQ(lgTxPwm(chip, 13, 1000.0f, 50.0f, 0, 0), epdsim::kPwmStarted);
  // Zero hertz is accepted as the stop request although 0.09 Hz is refused as too low. The result
  // is the size of the whole queue, since nothing is left in it, and the line then carries no PWM
  // at all.
  ASSERT_EQ(lgTxPwm(chip, 13, 0.0f, 0.0f, 0, 0), epdsim::kTxQueueEntries);
  EXPECT_FALSE(epdsim::pwm(13).has_value());
}

}  // namespace
