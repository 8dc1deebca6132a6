// spidev's rules through its ioctls, read and write: the settings and their defaults, the
// limits of a transfer, and what SPI_IOC_MESSAGE makes of its transfers. The timing checks use
// /dev/spidev0.1, where no panel listens: the virtual clock moves by what the bytes cost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <vector>

#include "door.h"

namespace {

using door::Door;
using door::error_of;
using door::Fd;
using door::ns_of;
using door::outcome;

int open_spi1() { return open("/dev/spidev0.1", O_RDWR); }

template <typename T>
T read_setting(int fd, unsigned long request) {
  T value{};
  EXPECT_EQ(ioctl(fd, request, &value), 0);
  return value;
}

TEST_F(Door, SpidevDefaults) {
  Fd spi(open_spi1());
  ASSERT_GE(spi.get(), 0);
  EXPECT_EQ(read_setting<uint8_t>(spi.get(), SPI_IOC_RD_MODE), 0);
  EXPECT_EQ(read_setting<uint32_t>(spi.get(), SPI_IOC_RD_MODE32), 0u);
  EXPECT_EQ(read_setting<uint8_t>(spi.get(), SPI_IOC_RD_LSB_FIRST), 0);
  EXPECT_EQ(read_setting<uint8_t>(spi.get(), SPI_IOC_RD_BITS_PER_WORD), 8);
  // The Pi device tree's spi-max-frequency.
  EXPECT_EQ(read_setting<uint32_t>(spi.get(), SPI_IOC_RD_MAX_SPEED_HZ), 125'000'000u);
}

struct Setting {
  unsigned long write;
  uint32_t value;
  int error;
  unsigned long read;
  uint32_t reads;  // what `read` gives afterwards
};

// Each setting at the edges of what the Pi's controller takes; a refused one changes nothing.
TEST_F(Door, SpidevSettings) {
  const Setting cases[] = {
      {SPI_IOC_WR_BITS_PER_WORD, 0, 0, SPI_IOC_RD_BITS_PER_WORD, 8},  // 0 means 8
      {SPI_IOC_WR_BITS_PER_WORD, 8, 0, SPI_IOC_RD_BITS_PER_WORD, 8},
      {SPI_IOC_WR_BITS_PER_WORD, 7, EINVAL, SPI_IOC_RD_BITS_PER_WORD, 8},
      {SPI_IOC_WR_BITS_PER_WORD, 9, EINVAL, SPI_IOC_RD_BITS_PER_WORD, 8},
      {SPI_IOC_WR_MAX_SPEED_HZ, 1, 0, SPI_IOC_RD_MAX_SPEED_HZ, 1},
      {SPI_IOC_WR_MAX_SPEED_HZ, 0, EINVAL, SPI_IOC_RD_MAX_SPEED_HZ, 1},
      {SPI_IOC_WR_MAX_SPEED_HZ, 4'000'000, 0, SPI_IOC_RD_MAX_SPEED_HZ, 4'000'000},
      {SPI_IOC_WR_MODE, 3, 0, SPI_IOC_RD_MODE, 3},
      {SPI_IOC_WR_MODE, 1, 0, SPI_IOC_RD_MODE32, 1},
      {SPI_IOC_WR_MODE32, 2, 0, SPI_IOC_RD_MODE, 2},
      {SPI_IOC_WR_LSB_FIRST, 1, EINVAL, SPI_IOC_RD_LSB_FIRST, 0},  // MSB first only
      {SPI_IOC_WR_LSB_FIRST, 0, 0, SPI_IOC_RD_LSB_FIRST, 0},
  };
  Fd spi(open_spi1());
  for (const Setting &c : cases) {
    const bool wide = c.write == SPI_IOC_WR_MAX_SPEED_HZ || c.write == SPI_IOC_WR_MODE32;
    const uint8_t narrow = static_cast<uint8_t>(c.value);
    const void *arg = wide ? static_cast<const void *>(&c.value) : &narrow;
    EXPECT_EQ(error_of([&] { return ioctl(spi.get(), c.write, arg); }), c.error)
        << std::hex << c.write << " " << std::dec << c.value;
    const bool wide_read = c.read == SPI_IOC_RD_MAX_SPEED_HZ || c.read == SPI_IOC_RD_MODE32;
    const uint32_t got = wide_read ? read_setting<uint32_t>(spi.get(), c.read)
                                   : read_setting<uint8_t>(spi.get(), c.read);
    EXPECT_EQ(got, c.reads) << std::hex << c.write << " " << std::dec << c.value;
  }
}

TEST_F(Door, SpidevUnknownRequests) {
  Fd spi(open_spi1());
  uint32_t arg = 0;
  EXPECT_EQ(error_of([&] { return ioctl(spi.get(), _IOR(SPI_IOC_MAGIC, 0x7F, int), &arg); }),
            ENOTTY);
  EXPECT_EQ(error_of([&] { return ioctl(spi.get(), GPIO_GET_CHIPINFO_IOCTL, &arg); }), ENOTTY);
  // A message's size must be whole transfers, and a message is written, not read.
  std::vector<uint8_t> buf(64, 0);
  EXPECT_EQ(
      error_of([&] { return ioctl(spi.get(), _IOW(SPI_IOC_MAGIC, 0, char[33]), buf.data()); }),
      EINVAL);
  EXPECT_EQ(
      error_of([&] { return ioctl(spi.get(), _IOR(SPI_IOC_MAGIC, 0, char[32]), buf.data()); }),
      ENOTTY);
  // SPI_IOC_MESSAGE(0), spelled out: its char[0] is a zero-length array, which clang refuses.
  EXPECT_EQ(ioctl(spi.get(), _IOC(_IOC_WRITE, SPI_IOC_MAGIC, 0, 0), nullptr), 0) << "no transfers";
}

spi_ioc_transfer out(const std::vector<uint8_t> &bytes, uint32_t len) {
  spi_ioc_transfer x{};
  x.tx_buf = reinterpret_cast<uintptr_t>(bytes.data());
  x.len = len;
  return x;
}

// spidev's buffer, 4096 bytes, bounds a read, a write, and a message's transfers together.
TEST_F(Door, SpidevTransferLimits) {
  Fd spi(open_spi1());
  std::vector<uint8_t> bytes(4097, 0x55);
  for (size_t n : {size_t{4096}, size_t{4097}}) {
    const long want = n <= 4096 ? static_cast<long>(n) : -EMSGSIZE;
    EXPECT_EQ(outcome([&] { return write(spi.get(), bytes.data(), n); }), want) << "write " << n;
    EXPECT_EQ(outcome([&] { return read(spi.get(), bytes.data(), n); }), want) << "read " << n;
    spi_ioc_transfer x = out(bytes, static_cast<uint32_t>(n));
    EXPECT_EQ(outcome([&] { return ioctl(spi.get(), SPI_IOC_MESSAGE(1), &x); }), want)
        << "message " << n;
  }
  for (uint32_t second : {2048u, 2049u}) {
    spi_ioc_transfer xs[2] = {out(bytes, 2048), out(bytes, second)};
    xs[0].cs_change = 1;
    EXPECT_EQ(outcome([&] { return ioctl(spi.get(), SPI_IOC_MESSAGE(2), xs); }),
              second == 2048 ? 4096 : -EMSGSIZE)
        << "2048 + " << second;
  }
}

// SPI_IOC_MESSAGE(n) gives the bytes of all its transfers; what comes back (the panel drives no
// MISO) lands in each transfer's own receive buffer.
TEST_F(Door, SpidevMessageMovesEachTransfer) {
  Fd spi(open_spi1());
  const std::vector<uint8_t> tx(6, 0xA5);
  std::vector<uint8_t> rx(6, 0xFF);
  spi_ioc_transfer xs[3] = {out(tx, 1), out(tx, 2), out(tx, 3)};
  xs[1].rx_buf = reinterpret_cast<uintptr_t>(rx.data() + 1);
  xs[2].tx_buf = 0;
  xs[2].rx_buf = reinterpret_cast<uintptr_t>(rx.data() + 3);
  xs[1].cs_change = 1;
  EXPECT_EQ(ioctl(spi.get(), SPI_IOC_MESSAGE(3), xs), 6);
  EXPECT_EQ(rx, (std::vector<uint8_t>{0xFF, 0, 0, 0, 0, 0})) << "the first had no receive buffer";
}

// A transfer's own fields: bits per word (0 for the device's), single-wire only.
TEST_F(Door, SpidevTransferFields) {
  struct Case {
    const char *name;
    uint8_t bits, tx_nbits, rx_nbits;
    int error;
  };
  const Case cases[] = {
      {"bits 0", 0, 0, 0, 0},        {"bits 8", 8, 0, 0, 0},       {"bits 7", 7, 0, 0, EINVAL},
      {"bits 16", 16, 0, 0, EINVAL}, {"tx single", 0, 1, 0, 0},    {"tx dual", 0, 2, 0, EINVAL},
      {"rx single", 0, 0, 1, 0},     {"rx dual", 0, 0, 2, EINVAL},
  };
  Fd spi(open_spi1());
  const std::vector<uint8_t> tx(2, 0);
  for (const Case &c : cases) {
    spi_ioc_transfer x = out(tx, 2);
    x.bits_per_word = c.bits;
    x.tx_nbits = c.tx_nbits;
    x.rx_nbits = c.rx_nbits;
    EXPECT_EQ(error_of([&] { return ioctl(spi.get(), SPI_IOC_MESSAGE(1), &x); }), c.error)
        << c.name;
  }
}

// The virtual time a call takes.
template <typename F>
uint64_t cost_of(F call) {
  const uint64_t before = ns_of(CLOCK_MONOTONIC);
  call();
  return ns_of(CLOCK_MONOTONIC) - before;
}

// Transfers without cs_change between them are one chip-select period, as one write of all
// their bytes; cs_change ends the period. A transfer's speed_hz is its clock, 0 the device's.
TEST_F(Door, SpidevChipSelectPeriodsAndClocks) {
  Fd spi(open_spi1());
  const uint32_t slow = 1'000'000, fast = 2'000'000;
  ASSERT_EQ(ioctl(spi.get(), SPI_IOC_WR_MAX_SPEED_HZ, &slow), 0);
  const std::vector<uint8_t> bytes(100, 0x11);
  const uint64_t write_1 = cost_of([&] { return write(spi.get(), bytes.data(), 1); });
  const uint64_t write_2 = cost_of([&] { return write(spi.get(), bytes.data(), 2); });
  ASSERT_LT(write_2, 2 * write_1) << "a period has a cost of its own";
  for (bool cs_change : {false, true}) {
    spi_ioc_transfer xs[2] = {out(bytes, 1), out(bytes, 1)};
    xs[0].cs_change = cs_change;
    const uint64_t t = cost_of([&] { return ioctl(spi.get(), SPI_IOC_MESSAGE(2), xs); });
    EXPECT_EQ(t, cs_change ? 2 * write_1 : write_2) << "cs_change " << cs_change;
  }
  const uint64_t at_slow = cost_of([&] { return write(spi.get(), bytes.data(), bytes.size()); });
  spi_ioc_transfer x = out(bytes, 100);
  const uint64_t device_clock = cost_of([&] { return ioctl(spi.get(), SPI_IOC_MESSAGE(1), &x); });
  x.speed_hz = fast;
  const uint64_t own_clock = cost_of([&] { return ioctl(spi.get(), SPI_IOC_MESSAGE(1), &x); });
  ASSERT_EQ(ioctl(spi.get(), SPI_IOC_WR_MAX_SPEED_HZ, &fast), 0);
  const uint64_t at_fast = cost_of([&] { return write(spi.get(), bytes.data(), bytes.size()); });
  EXPECT_EQ(device_clock, at_slow);
  EXPECT_EQ(own_clock, at_fast);
  EXPECT_LT(at_fast, at_slow);
}

// An SPI device stays open while any fd refers to it.
TEST_F(Door, SpidevDupKeepsTheDeviceOpen) {
  Fd spi(open_spi1());
  const uint8_t bytes[2] = {1, 2};
  ASSERT_EQ(write(spi.get(), bytes, 2), 2);
  Fd copy(dup(spi.get()));
  spi.reset();
  EXPECT_EQ(write(copy.get(), bytes, 2), 2);
  EXPECT_EQ(read_setting<uint32_t>(copy.get(), SPI_IOC_RD_MAX_SPEED_HZ), 125'000'000u);
}

}  // namespace
