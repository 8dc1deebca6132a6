// What the kernel door's tests share: fds closed at the end of a scope, the errno of a call,
// line requests as lgpio and libgpiod build them.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace door {

inline std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

inline std::string fault() { return env("EPD213_SIM_FAULT"); }

// An open fd closed at the end of the scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The errno of a call that must fail, or 0 when it succeeded.
template <typename F>
int error_of(F call) {
  errno = 0;
  return call() < 0 ? errno : 0;
}

// A call's result, or minus its errno when it failed.
template <typename F>
long outcome(F call) {
  errno = 0;
  const long r = call();
  return r < 0 ? -errno : r;
}

inline gpio_v2_line_request line_request(uint32_t offset, uint64_t flags, uint64_t value = 0) {
  gpio_v2_line_request req{};
  req.offsets[0] = offset;
  req.num_lines = 1;
  std::snprintf(req.consumer, sizeof req.consumer, "test");
  req.config.flags = flags;
  if (flags & GPIO_V2_LINE_FLAG_OUTPUT) {
    req.config.num_attrs = 1;
    req.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    req.config.attrs[0].attr.values = value;
    req.config.attrs[0].mask = 1;
  }
  return req;
}

inline int open_chip(int n = 0) {
  char path[32];
  std::snprintf(path, sizeof path, "/dev/gpiochip%d", n);
  return open(path, O_RDWR | O_CLOEXEC);
}

inline int open_chip0() { return open_chip(0); }

// A v2 request on `chip`: its errno (0 when granted, the line fd then in `line`).
inline int request(int chip, gpio_v2_line_request &req, Fd *line = nullptr) {
  const int e = error_of([&] { return ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &req); });
  if (e == 0) {
    if (line)
      line->reset(req.fd);
    else
      close(req.fd);
  }
  return e;
}

// The line values (logical) of a v2 request's lines in `mask`; -1 when refused.
inline int64_t values_of(int line, uint64_t mask = 1) {
  gpio_v2_line_values v{0xF0F0, mask};
  if (ioctl(line, GPIO_V2_LINE_GET_VALUES_IOCTL, &v) != 0) return -1;
  return static_cast<int64_t>(v.bits);
}

inline uint64_t ns_of(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

// The tests of a plain run (no fault, no signals).
class Door : public testing::Test {
 protected:
  void SetUp() override {
    if (!fault().empty()) GTEST_SKIP() << "a run with a fault: the Fault tests check it";
  }
};

}  // namespace door
