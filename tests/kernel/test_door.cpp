// The kernel door as a program sees it: raw system calls on /dev/gpiochipN and /dev/spidevB.C,
// with the kernel's answers and refusals, and the virtual clock. This program links nothing of
// the simulator; CTest runs it through `epd213-sim run` (EPD213_SIM_OUT empty), once plainly
// and once per fault (EPD213_SIM_FAULT, and the Fault* tests check what it does).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "door.h"

namespace {

using door::Door;
using door::error_of;
using door::fault;
using door::Fd;
using door::line_request;
using door::ns_of;
using door::open_chip0;

TEST_F(Door, ChipsOfTheBoardAndTheirLabels) {
  Fd chip(open_chip0());
  ASSERT_GE(chip.get(), 0) << std::strerror(errno);
  gpiochip_info info{};
  ASSERT_EQ(ioctl(chip.get(), GPIO_GET_CHIPINFO_IOCTL, &info), 0);
  EXPECT_STREQ(info.name, "gpiochip0");
  EXPECT_STREQ(info.label, "pinctrl-bcm2711");  // the default board, a Pi 4
  EXPECT_EQ(info.lines, 58u);
  EXPECT_EQ(error_of([] { return open("/dev/gpiochip2", O_RDWR); }), ENOENT);
  // An fd the door does not know stays the C library's: the kernel says EBADF, qemu-user answers
  // an ioctl it does not translate with ENOSYS before looking at the fd.
#ifdef EPD213_TESTS_UNDER_QEMU
  constexpr int bad_fd_error = ENOSYS;
#else
  constexpr int bad_fd_error = EBADF;
#endif
  EXPECT_EQ(error_of([] { return ioctl(-1, GPIO_GET_CHIPINFO_IOCTL, nullptr); }), bad_fd_error);
}

TEST_F(Door, NodesStatAsLibgpiodChecksThem) {
  struct stat st {};
  ASSERT_EQ(stat("/dev/gpiochip1", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  char want[32];
  // Ends in a newline because the sysfs file does and fgets keeps it. The two numbers must match
  // those of the stat above.
  std::snprintf(want, sizeof want, "%u:%u\n", major(st.st_rdev), minor(st.st_rdev));
  FILE *dev = std::fopen("/sys/bus/gpio/devices/gpiochip1/dev", "r");
  ASSERT_NE(dev, nullptr);
  char got[32] = "";
  ASSERT_NE(std::fgets(got, sizeof got, dev), nullptr);
  std::fclose(dev);
  EXPECT_STREQ(got, want);
  // lstat has to give the same answers as stat, including for a chip that does not exist.
  EXPECT_EQ(error_of([&] { return lstat("/dev/gpiochip7", &st); }), ENOENT);
  ASSERT_EQ(stat("/dev/spidev0.0", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(access("/dev/spidev0.1", R_OK | W_OK), 0);
  EXPECT_EQ(error_of([&] { return stat("/dev/spidev1.0", &st); }), ENOENT);
}

// libgpiod 2 resolves /sys/dev/char/MAJOR:MINOR/subsystem of the node's st_rdev and wants the
// GPIO bus there.
TEST_F(Door, SubsystemLinksResolveAsLibgpiod2ChecksThem) {
  const auto subsystem = [](const char *node) -> std::string {
    struct stat st {};
    if (stat(node, &st) != 0) return "no node";
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/char/%u:%u/subsystem", major(st.st_rdev),
                  minor(st.st_rdev));
    char *target = realpath(link, nullptr);
    std::string out = target ? target : std::strerror(errno);
    std::free(target);
    return out;
  };
  EXPECT_EQ(subsystem("/dev/gpiochip0"), "/sys/bus/gpio");
  EXPECT_EQ(subsystem("/dev/gpiochip1"), "/sys/bus/gpio");
  EXPECT_EQ(subsystem("/dev/spidev0.1"), "/sys/class/spidev");
  const auto resolved = [](const char *path) -> std::string {
    char buffer[PATH_MAX];
    errno = 0;
    return realpath(path, buffer) ? buffer : std::strerror(errno);
  };
  const std::string enoent = std::strerror(ENOENT);
  for (const auto &[path, want] : std::vector<std::pair<const char *, std::string>>{
           {"/sys/dev/char/254:1/subsystem", "/sys/bus/gpio"},
           {"/sys/dev/char/254:2/subsystem", enoent},  // the Pi 4 has gpiochip0 and 1
           {"/sys/dev/char/153:1/subsystem", "/sys/class/spidev"},
           {"/sys/dev/char/153:2/subsystem", enoent},  // spidev0.0 and 0.1 only
           {"/dev/gpiochip1", "/dev/gpiochip1"},
           {"/dev/gpiochip2", enoent},
           {"/dev/spidev0.1", "/dev/spidev0.1"},
           {"/dev/spidev1.0", enoent}}) {
    EXPECT_EQ(resolved(path), want) << path;
  }
  EXPECT_EQ(resolved("/"), "/");  // other paths are the C library's
}

#ifdef EPD213_TESTS_TIME64
static_assert(sizeof(time_t) == 8 && sizeof(off_t) == 8, "built for 64-bit time_t and offsets");
#endif

// Every stat structure the C library has (on a 32-bit system struct stat and struct stat64 lay
// out differently) gets the same node.
TEST_F(Door, EveryStatCallFillsItsOwnStructure) {
  struct stat st {};
  ASSERT_EQ(stat("/dev/gpiochip1", &st), 0);
  struct stat64 st64 {};
  ASSERT_EQ(stat64("/dev/gpiochip1", &st64), 0);
  EXPECT_TRUE(S_ISCHR(st64.st_mode));
  EXPECT_EQ(st64.st_rdev, st.st_rdev);
  EXPECT_EQ(st64.st_nlink, 1u);
  struct stat64 l64 {};
  ASSERT_EQ(lstat64("/dev/spidev0.0", &l64), 0);
  EXPECT_TRUE(S_ISCHR(l64.st_mode));
  struct stat at {};
  ASSERT_EQ(fstatat(AT_FDCWD, "/sys/bus/gpio/devices/gpiochip1/dev", &at, 0), 0);
  EXPECT_TRUE(S_ISREG(at.st_mode));
  EXPECT_EQ(at.st_size, 4096);
  struct stat64 at64 {};
  EXPECT_EQ(error_of([&] { return fstatat64(AT_FDCWD, "/dev/gpiochip7", &at64, 0); }), ENOENT);
}

TEST_F(Door, ALineIsHeldOnceAlsoWithinOneProgram) {
  Fd chip(open_chip0());
  gpio_v2_line_request req = line_request(17, GPIO_V2_LINE_FLAG_OUTPUT, 1);
  ASSERT_EQ(ioctl(chip.get(), GPIO_V2_GET_LINE_IOCTL, &req), 0) << std::strerror(errno);
  Fd line(req.fd);
  EXPECT_GE(fcntl(line.get(), F_GETFD), 0) << "a real fd";
  EXPECT_TRUE(fcntl(line.get(), F_GETFD) & FD_CLOEXEC);
  gpio_v2_line_request again = line_request(17, GPIO_V2_LINE_FLAG_INPUT);
  EXPECT_EQ(error_of([&] { return ioctl(chip.get(), GPIO_V2_GET_LINE_IOCTL, &again); }), EBUSY);
  gpio_v2_line_info info{};
  info.offset = 17;
  ASSERT_EQ(ioctl(chip.get(), GPIO_V2_GET_LINEINFO_IOCTL, &info), 0);
  EXPECT_TRUE(info.flags & GPIO_V2_LINE_FLAG_USED);
  EXPECT_TRUE(info.flags & GPIO_V2_LINE_FLAG_OUTPUT);
  EXPECT_STREQ(info.consumer, "test") << "as the request named it";
  gpio_v2_line_values values{0, 1};
  ASSERT_EQ(ioctl(line.get(), GPIO_V2_LINE_GET_VALUES_IOCTL, &values), 0);
  EXPECT_EQ(values.bits, 1u) << "the output's initial level";
}

TEST_F(Door, LinesAreFreeAgainOnceTheirFdCloses) {
  Fd chip(open_chip0());
  for (int i = 0; i < 2; ++i) {
    gpio_v2_line_request req = line_request(25, GPIO_V2_LINE_FLAG_OUTPUT);
    ASSERT_EQ(ioctl(chip.get(), GPIO_V2_GET_LINE_IOCTL, &req), 0) << "round " << i;
    close(req.fd);
  }
}

TEST_F(Door, UapiV1HandlesAsLibgpiodUsesThem) {
  Fd chip(open_chip0());
  gpioline_info info{};
  info.line_offset = 25;
  ASSERT_EQ(ioctl(chip.get(), GPIO_GET_LINEINFO_IOCTL, &info), 0);
  EXPECT_FALSE(info.flags & GPIOLINE_FLAG_KERNEL);
  gpiohandle_request req{};
  req.lineoffsets[0] = 25;
  req.lineoffsets[1] = 17;
  req.lines = 2;
  req.flags = GPIOHANDLE_REQUEST_OUTPUT;
  req.default_values[1] = 1;
  ASSERT_EQ(ioctl(chip.get(), GPIO_GET_LINEHANDLE_IOCTL, &req), 0) << std::strerror(errno);
  Fd handle(req.fd);
  gpiohandle_data data{};
  data.values[0] = 1;
  EXPECT_EQ(ioctl(handle.get(), GPIOHANDLE_SET_LINE_VALUES_IOCTL, &data), 0);
  gpiohandle_data got{};
  ASSERT_EQ(ioctl(handle.get(), GPIOHANDLE_GET_LINE_VALUES_IOCTL, &got), 0);
  EXPECT_EQ(got.values[0], 1);
  EXPECT_EQ(got.values[1], 0) << "set to 0 with the handle's values";
  // Both versions of the interface must share one record of held lines, or a v2 request could take
  // a line that a v1 handle still drives.
  gpio_v2_line_request v2 = line_request(17, GPIO_V2_LINE_FLAG_INPUT);
  EXPECT_EQ(error_of([&] { return ioctl(chip.get(), GPIO_V2_GET_LINE_IOCTL, &v2); }), EBUSY)
      << "held through v1";
}

TEST_F(Door, SpidevIoctlsWritesAndReads) {
  Fd spi(open("/dev/spidev0.0", O_RDWR));
  ASSERT_GE(spi.get(), 0) << std::strerror(errno);
  uint8_t mode = 0;
  uint32_t hz = 8'000'000;
  ASSERT_EQ(ioctl(spi.get(), SPI_IOC_WR_MODE, &mode), 0);
  ASSERT_EQ(ioctl(spi.get(), SPI_IOC_WR_MAX_SPEED_HZ, &hz), 0);
  uint32_t read_hz = 0;
  // Read into a separate variable that starts at 0, so the match shows that the device kept the
  // speed.
  ASSERT_EQ(ioctl(spi.get(), SPI_IOC_RD_MAX_SPEED_HZ, &read_hz), 0);
  EXPECT_EQ(read_hz, hz);
  uint32_t zero = 0;
  EXPECT_EQ(error_of([&] { return ioctl(spi.get(), SPI_IOC_WR_MAX_SPEED_HZ, &zero); }), EINVAL);
  EXPECT_EQ(error_of([&] { return ioctl(spi.get(), _IOR('k', 0x7F, int), &zero); }), ENOTTY);
  const uint8_t bytes[2] = {0x12, 0x00};  // software reset, then a stray data byte
  // Zeroed so that there is no receive buffer, and speed and word size fall back to the device's
  // own settings.
  spi_ioc_transfer xfer{};
  xfer.tx_buf = reinterpret_cast<uintptr_t>(bytes);
  xfer.len = 2;
  // The ioctl returns the total number of bytes transferred, not 0, on success.
  EXPECT_EQ(ioctl(spi.get(), SPI_IOC_MESSAGE(1), &xfer), 2) << "the bytes moved";
  EXPECT_EQ(write(spi.get(), bytes, 2), 2);
  // Filled with 0xFF so that a read that leaves the buffer alone cannot pass for zeros from the
  // bus.
  uint8_t in[2] = {0xFF, 0xFF};
  EXPECT_EQ(read(spi.get(), in, 2), 2);
  EXPECT_EQ(in[0], 0) << "the panel drives no MISO";
  // One byte more than the 4096 of spidev's buffer. write and the message ioctl are separate
  // paths, so the limit is checked on both, and then 4096 itself must pass.
  std::vector<uint8_t> big(4097, 0);
  EXPECT_EQ(error_of([&] { return write(spi.get(), big.data(), big.size()); }), EMSGSIZE);
  xfer.tx_buf = reinterpret_cast<uintptr_t>(big.data());
  xfer.len = 4097;
  EXPECT_EQ(error_of([&] { return ioctl(spi.get(), SPI_IOC_MESSAGE(1), &xfer); }), EMSGSIZE);
  xfer.len = 4096;
  EXPECT_EQ(ioctl(spi.get(), SPI_IOC_MESSAGE(1), &xfer), 4096) << "spidev's whole buffer";
  FILE *bufsiz = std::fopen("/sys/module/spidev/parameters/bufsiz", "r");
  ASSERT_NE(bufsiz, nullptr);
  int size = 0;
  EXPECT_EQ(std::fscanf(bufsiz, "%d", &size), 1);
  std::fclose(bufsiz);
  // Programs read this parameter to split long transfers, so it has to agree with the limit
  // enforced above.
  EXPECT_EQ(size, 4096);
}

TEST_F(Door, TheProgramsClocksAreVirtual) {
  EXPECT_GE(time(nullptr), 1'767'225'600) << "from 2026-01-01 00:00 UTC";
  EXPECT_LT(time(nullptr), 1'767'225'600 + 3600);
  timeval tv{};
  ASSERT_EQ(gettimeofday(&tv, nullptr), 0);
  EXPECT_GE(tv.tv_sec, 1'767'225'600);
  EXPECT_LT(tv.tv_sec, 1'767'225'600 + 3600);
  const uint64_t before = ns_of(CLOCK_MONOTONIC);
  // An hour of sleeps of every kind: a real clock would make this test time out.
  sleep(900);
  usleep(900'000'000);
  const timespec quarter{900, 0};
  nanosleep(&quarter, nullptr);
  clock_nanosleep(CLOCK_REALTIME, 0, &quarter, nullptr);
  const uint64_t after = ns_of(CLOCK_MONOTONIC);
  EXPECT_GE(after - before, 3600'000'000'000u);
  EXPECT_LT(after - before, 3601'000'000'000u);
  const timespec deadline{static_cast<time_t>(after / 1'000'000'000u) + 60, 0};
  EXPECT_EQ(clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr), 0);
  EXPECT_GE(ns_of(CLOCK_MONOTONIC), after + 59'000'000'000u);
}

// The door's nodes among /dev's real entries, as readdir, readdir64 and scandir list them and
// the chip scans of libgpiod and gpiodetect find them: the chips of the board (a Pi 4 by
// default, a Pi 5 whose gpiochip4 is a symlink to gpiochip0), and SPI0's two devices, unless a
// fault takes them away. Runs plainly, on a Pi 5 and with each fault.
std::string dev_listing_want() {
  const std::string f = fault();
  std::string want;
  if (f != "no-gpiochip") {
    if (door::env("EPD213_SIM_BOARD") == "pi5")
      want = "gpiochip0 c,gpiochip10 c,gpiochip11 c,gpiochip12 c,gpiochip13 c,gpiochip4 l,";
    else
      want = "gpiochip0 c,gpiochip1 c,";
  }
  if (f != "no-spi") want += "spidev0.0 c,spidev0.1 c,";
  return want;
}

template <typename Dirent>
std::string entry_text(const Dirent &e) {
  return std::string(e.d_name) + (e.d_type == DT_CHR ? " c," : e.d_type == DT_LNK ? " l," : " ?,");
}

bool door_name(const char *name) {
  return std::strncmp(name, "gpiochip", 8) == 0 || std::strncmp(name, "spidev", 6) == 0;
}

TEST(Scan, DevListsTheBoardsNodes) {
  std::vector<std::string> listed;
  DIR *dir = opendir("/dev");
  ASSERT_NE(dir, nullptr);
  bool others = false;                    // the real entries are still there
  for (int pass = 0; pass < 2; ++pass) {  // the second after a rewind, with readdir64
    std::vector<std::string> names;
    if (pass == 0) {
      while (const dirent *e = readdir(dir))
        if (door_name(e->d_name))
          names.push_back(entry_text(*e));
        else
          others = true;
    } else {
      rewinddir(dir);
      while (const dirent64 *e = readdir64(dir))
        if (door_name(e->d_name)) names.push_back(entry_text(*e));
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string &n : names) text += n;
    EXPECT_EQ(text, dev_listing_want()) << (pass ? "readdir64 after rewinddir" : "readdir");
  }
  closedir(dir);
  EXPECT_TRUE(others);
  dirent **entries = nullptr;
  const int n = scandir(
      "/dev/", &entries, [](const dirent *e) { return door_name(e->d_name) ? 1 : 0; }, alphasort);
  ASSERT_GE(n, 0);
  std::string text;
  for (int i = 0; i < n; ++i) {
    text += entry_text(*entries[i]);
    std::free(entries[i]);
  }
  std::free(entries);
  EXPECT_EQ(text, dev_listing_want()) << "scandir, in alphasort's order";
  // A Pi 5's symlink: lstat sees the link, stat and realpath its target.
  if (door::env("EPD213_SIM_BOARD") == "pi5") {
    struct stat st {};
    ASSERT_EQ(lstat("/dev/gpiochip4", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat("/dev/gpiochip4", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(minor(st.st_rdev), 0u);
    char resolved[PATH_MAX];
    ASSERT_NE(realpath("/dev/gpiochip4", resolved), nullptr);
    EXPECT_STREQ(resolved, "/dev/gpiochip0");
  }
}

// Runs with EPD213_SIM_FAULT set: each checks the errno of its own fault.
TEST(Fault, ErrnoOfTheFault) {
  const std::string f = fault();
  // The reverse of Door's condition: a plain run skips this test and a fault run skips the others.
  if (f.empty()) GTEST_SKIP() << "no fault set";
  if (f == "gpiochip-denied") {
    EXPECT_EQ(error_of(open_chip0), EACCES);
    // access must agree with open, since programs may ask before they open.
    EXPECT_EQ(access("/dev/gpiochip0", W_OK), -1);
  } else if (f == "no-gpiochip") {
    EXPECT_EQ(error_of(open_chip0), ENOENT);
  } else if (f == "no-spi") {
    EXPECT_EQ(error_of([] { return open("/dev/spidev0.0", O_RDWR); }), ENOENT);
  } else if (f == "spi-denied") {
    EXPECT_EQ(error_of([] { return open("/dev/spidev0.0", O_RDWR); }), EACCES);
  } else if (f == "line-busy") {
    Fd chip(open_chip0());
    gpio_v2_line_request req = line_request(17, GPIO_V2_LINE_FLAG_OUTPUT);
    EXPECT_EQ(error_of([&] { return ioctl(chip.get(), GPIO_V2_GET_LINE_IOCTL, &req); }), EBUSY);
  } else if (f == "pull-up-refused") {
    Fd chip(open_chip0());
    gpio_v2_line_request req =
        line_request(24, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP);
    EXPECT_EQ(error_of([&] { return ioctl(chip.get(), GPIO_V2_GET_LINE_IOCTL, &req); }), EINVAL);
    // The same line without the bias must still be granted: the fault refuses the pull-up, not the
    // line, so a program can fall back to a plain input.
    gpio_v2_line_request plain = line_request(24, GPIO_V2_LINE_FLAG_INPUT);
    EXPECT_EQ(ioctl(chip.get(), GPIO_V2_GET_LINE_IOCTL, &plain), 0);
    close(plain.fd);
  } else if (f == "not-a-gpiochip") {
    Fd chip(open_chip0());
    // The node opens; what fails is the first GPIO question put to it.
    ASSERT_GE(chip.get(), 0);
    gpiochip_info info{};
    EXPECT_EQ(error_of([&] { return ioctl(chip.get(), GPIO_GET_CHIPINFO_IOCTL, &info); }), ENOTTY);
  } else if (f == "spi-ioctl") {
    Fd spi(open("/dev/spidev0.0", O_RDWR));
    ASSERT_GE(spi.get(), 0);
    uint8_t mode = 0;
    EXPECT_EQ(error_of([&] { return ioctl(spi.get(), SPI_IOC_WR_MODE, &mode); }), EINVAL);
  } else {
    // A fault name without a branch fails instead of passing unchecked, so a new fault needs its
    // own branch above.
    ADD_FAILURE() << "no check for the fault " << f;
  }
}

}  // namespace
