// The door's files under the C library's fd calls: copies made by dup, dup2, dup3 and fcntl
// refer to the same open file, which is released when its last fd closes; an fd closed where
// the door cannot see it (fclose, close_range) is another file's once reused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door.h"

namespace {

using door::Door;
using door::error_of;
using door::Fd;
using door::line_request;
using door::open_chip0;
using door::request;
using door::values_of;

constexpr uint32_t kLine = 26;

// Whether line kLine can be requested now (it is free).
bool line_free(int chip) {
  gpio_v2_line_request req = line_request(kLine, GPIO_V2_LINE_FLAG_INPUT);
  return request(chip, req) == 0;
}

// A request for kLine as an output at 1: its fd.
int hold_line(int chip) {
  gpio_v2_line_request req = line_request(kLine, GPIO_V2_LINE_FLAG_OUTPUT, 1);
  Fd line;
  EXPECT_EQ(request(chip, req, &line), 0);
  return line.release();
}

struct CopyCase {
  const char *name;
  int (*copy)(int fd);
  bool cloexec;
};

// Each way of copying a line fd: the copy reads the line; the line is held until both close.
TEST_F(Door, CopiesOfALineFd) {
  const CopyCase cases[] = {
      {"dup", [](int fd) { return dup(fd); }, false},
      {"dup2", [](int fd) { return dup2(fd, 300); }, false},
      {"dup3", [](int fd) { return dup3(fd, 301, O_CLOEXEC); }, true},
      {"F_DUPFD", [](int fd) { return fcntl(fd, F_DUPFD, 302); }, false},
      {"F_DUPFD_CLOEXEC", [](int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 303); }, true},
  };
  Fd chip(open_chip0());
  for (const CopyCase &c : cases) {
    Fd line(hold_line(chip.get()));
    Fd copy(c.copy(line.get()));
    ASSERT_GE(copy.get(), 0) << c.name;
    EXPECT_EQ((fcntl(copy.get(), F_GETFD) & FD_CLOEXEC) != 0, c.cloexec) << c.name;
    line.reset();
    EXPECT_EQ(values_of(copy.get()), 1) << c.name;
    EXPECT_FALSE(line_free(chip.get())) << c.name << ": the copy still holds it";
    copy.reset();
    EXPECT_TRUE(line_free(chip.get())) << c.name << ": free with the last fd";
  }
}

// Copies onto themselves and failed copies change nothing.
TEST_F(Door, CopiesThatChangeNothing) {
  Fd chip(open_chip0());
  Fd line(hold_line(chip.get()));
  EXPECT_EQ(dup2(line.get(), line.get()), line.get());
  EXPECT_EQ(error_of([&] { return dup3(line.get(), line.get(), 0); }), EINVAL);
  EXPECT_EQ(error_of([&] { return dup2(999, line.get()); }), EBADF) << "999 is not open";
  EXPECT_EQ(error_of([&] { return dup3(999, line.get(), 0); }), EBADF);
  EXPECT_EQ(values_of(line.get()), 1) << "still the line's fd";
  line.reset();
  EXPECT_TRUE(line_free(chip.get())) << "one close releases it";
}

// dup2 onto a door fd closes what that fd held.
TEST_F(Door, Dup2OntoALineFdReleasesTheLine) {
  Fd chip(open_chip0());
  Fd line(hold_line(chip.get()));
  ASSERT_EQ(dup2(chip.get(), line.get()), line.get());
  EXPECT_TRUE(line_free(chip.get()));
  gpiochip_info info{};
  EXPECT_EQ(ioctl(line.get(), GPIO_GET_CHIPINFO_IOCTL, &info), 0) << "now the chip's";
  EXPECT_EQ(info.lines, 58u);
}

TEST_F(Door, ChipFdsCloseOnExecAsOpened) {
  for (int flags : {O_RDWR, O_RDWR | O_CLOEXEC}) {
    Fd chip(open("/dev/gpiochip0", flags));
    ASSERT_GE(chip.get(), 0);
    EXPECT_EQ((fcntl(chip.get(), F_GETFD) & FD_CLOEXEC) != 0, (flags & O_CLOEXEC) != 0);
  }
}

std::string temp_path() {
  const char *dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/epd213-door-XXXXXX";
}

// fclose closes inside the C library: the door cannot see it. The fd number, reused by a
// plain file, writes to that file, not to the SPI device.
TEST_F(Door, AnFdClosedBehindTheDoorsBackIsAnotherFile) {
  FILE *spi = std::fopen("/dev/spidev0.1", "r+");
  ASSERT_NE(spi, nullptr);
  const int number = fileno(spi);
  std::fclose(spi);
  std::string path = temp_path();
  Fd file(mkstemp(path.data()));
  ASSERT_EQ(file.get(), number) << "the lowest free fd";
  unlink(path.c_str());
  EXPECT_EQ(write(file.get(), "ab", 2), 2);
  struct stat st {};
  ASSERT_EQ(fstat(file.get(), &st), 0);
  EXPECT_EQ(st.st_size, 2) << "the bytes went to the file";
  // A line fd closed so is free again for a new request.
  Fd chip(open_chip0());
  const int line = hold_line(chip.get());
  ASSERT_EQ(close_range(static_cast<unsigned>(line), static_cast<unsigned>(line), 0), 0);
  EXPECT_TRUE(line_free(chip.get()));
}

// The paths the door answers for: the board's nodes only, by their exact names; its text files
// read-only.
TEST_F(Door, PathsAndWhatMayOpenThem) {
  const struct {
    const char *path;
    int flags;
    int error;
  } cases[] = {
      {"/dev/gpiochip1", O_RDWR, 0},
      {"/dev/gpiochip00", O_RDWR, ENOENT},
      {"/dev/spidev0.1", O_RDWR, 0},
      {"/dev/spidev0.2", O_RDWR, ENOENT},
      {"/dev/spidev0.01", O_RDWR, ENOENT},
      {"/sys/module/spidev/parameters/bufsiz", O_RDONLY, 0},
      {"/sys/module/spidev/parameters/bufsiz", O_WRONLY, EACCES},
      {"/sys/module/spidev/parameters/bufsiz", O_RDWR, EACCES},
      {"/sys/bus/gpio/devices/gpiochip1/dev", O_RDONLY, 0},
      {"/sys/bus/gpio/devices/gpiochip2/dev", O_RDONLY, ENOENT},
  };
  for (const auto &c : cases) {
    Fd fd;
    EXPECT_EQ(error_of([&] {
                fd.reset(open(c.path, c.flags));
                return fd.get();
              }),
              c.error)
        << c.path << " flags " << c.flags;
    struct stat st {};
    EXPECT_EQ(error_of([&] { return stat(c.path, &st); }), c.error == ENOENT ? ENOENT : 0)
        << c.path;
  }
  const char *bufsiz = "/sys/module/spidev/parameters/bufsiz";
  EXPECT_EQ(error_of([&] { return access(bufsiz, F_OK); }), 0);
  EXPECT_EQ(error_of([&] { return access(bufsiz, R_OK); }), 0);
  EXPECT_EQ(error_of([&] { return access(bufsiz, W_OK); }), EACCES);
  EXPECT_EQ(error_of([&] { return access(bufsiz, X_OK); }), EACCES);
  EXPECT_EQ(error_of([&] { return access("/dev/gpiochip0", R_OK | W_OK); }), 0);
  EXPECT_EQ(error_of([&] { return access("/dev/gpiochip2", F_OK); }), ENOENT);
  // An absolute path ignores openat's directory.
  Fd root(open("/", O_RDONLY | O_DIRECTORY));
  Fd chip(openat(root.get(), "/dev/gpiochip0", O_RDWR));
  gpiochip_info info{};
  EXPECT_EQ(ioctl(chip.get(), GPIO_GET_CHIPINFO_IOCTL, &info), 0);
}

}  // namespace
