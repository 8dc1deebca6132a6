// The cost of one emulated ioctl: N reads of a line's value (GPIO_V2_LINE_GET_VALUES_IOCTL) on
// a line requested from /dev/gpiochip0, and, for comparison, N ioctls on an fd the door does
// not own (FIONREAD on a pipe, which the door passes to the kernel). Run it through
// `epd213-sim run` (kernel_door.sh does); it reads the real clock with a raw system call,
// since the program's own clock is the virtual one there.
//
//   kernel_ioctl [N]   prints "emulated_ns_per_ioctl X" and "passed_ns_per_ioctl Y"
#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

uint64_t real_ns() {
  timespec ts{};
  syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

int main(int argc, char **argv) {
  const long n = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1'000'000;
  const int chip = open("/dev/gpiochip0", O_RDWR | O_CLOEXEC);
  if (chip < 0) {
    std::fprintf(stderr, "kernel_ioctl: /dev/gpiochip0: %s (run it through epd213-sim run)\n",
                 std::strerror(errno));
    return 1;
  }
  gpio_v2_line_request req{};
  req.offsets[0] = 5;
  req.num_lines = 1;
  req.config.flags = GPIO_V2_LINE_FLAG_INPUT;
  if (ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &req) != 0) {
    std::fprintf(stderr, "kernel_ioctl: line request: %s\n", std::strerror(errno));
    return 1;
  }
  gpio_v2_line_values values{0, 1};
  uint64_t start = real_ns();
  for (long i = 0; i < n; ++i) ioctl(req.fd, GPIO_V2_LINE_GET_VALUES_IOCTL, &values);
  const double emulated = static_cast<double>(real_ns() - start) / static_cast<double>(n);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 1;
  int waiting = 0;
  start = real_ns();
  for (long i = 0; i < n; ++i) ioctl(pipe_fds[0], FIONREAD, &waiting);
  const double passed = static_cast<double>(real_ns() - start) / static_cast<double>(n);
  std::printf("emulated_ns_per_ioctl %.1f\npassed_ns_per_ioctl %.1f\n", emulated, passed);
  return 0;
}
