// A program that shows one picture on the panel through the kernel's devices alone (the GPIO
// uAPI v2 and spidev's write), as any program on a Pi might, for the tests of the door's run
// files. Built twice: plainly, and (EPD213_HOSTILE_ZLIB) exporting zlib's names with broken
// bodies, as the `node` binary exports a zlib of its own: the door's pictures must not change.
#include <fcntl.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#ifdef EPD213_HOSTILE_ZLIB
#include <dlfcn.h>

// zlib's names, each answering wrongly: a wrong checksum, a failed compression step.
extern "C" {
__attribute__((used)) unsigned long crc32(unsigned long crc, const unsigned char *, unsigned) {
  return crc ^ 0x5eed5eedUL;
}
__attribute__((used)) unsigned long adler32(unsigned long adler, const unsigned char *, unsigned) {
  return adler ^ 0x5eed5eedUL;
}
__attribute__((used)) int deflate(void *, int) { return -2; }  // Z_STREAM_ERROR
}
#endif

namespace {

constexpr unsigned kReset = 17, kDc = 25, kBusy = 24;
constexpr int kGates = 250, kRowBytes = 16;  // RAM: a row of 128 sources per gate

int fail(const char *what) {
  std::fprintf(stderr, "picture_client: %s: %s\n", what, std::strerror(errno));
  return 1;
}

struct Lines {
  int out = -1, busy = -1;

  void set(unsigned line, bool high) const {
    gpio_v2_line_values v{};
    v.mask = 1U << (line == kReset ? 0 : 1);
    v.bits = high ? v.mask : 0;
    ioctl(out, GPIO_V2_LINE_SET_VALUES_IOCTL, &v);
  }
  bool busy_high() const {
    gpio_v2_line_values v{};
    v.mask = 1;
    return ioctl(busy, GPIO_V2_LINE_GET_VALUES_IOCTL, &v) == 0 && (v.bits & 1) != 0;
  }
};

int request(int chip, std::vector<unsigned> offsets, uint64_t flags) {
  gpio_v2_line_request req{};
  for (size_t i = 0; i < offsets.size(); ++i) req.offsets[i] = offsets[i];
  req.num_lines = static_cast<uint32_t>(offsets.size());
  std::snprintf(req.consumer, sizeof req.consumer, "picture_client");
  req.config.flags = flags;
  return ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &req) == 0 ? req.fd : -1;
}

void pause_ms(long ms) {
  const timespec t{ms / 1000, (ms % 1000) * 1'000'000};
  nanosleep(&t, nullptr);
}

}  // namespace

int main() {
#ifdef EPD213_HOSTILE_ZLIB
  // The test means something only while a lookup of zlib's names finds this program's.
  if (dlsym(RTLD_DEFAULT, "crc32") != reinterpret_cast<void *>(&crc32) ||
      dlsym(RTLD_DEFAULT, "deflate") != reinterpret_cast<void *>(&deflate)) {
    std::fprintf(stderr, "picture_client: its own crc32 and deflate are not exported\n");
    return 1;
  }
#endif
  const int chip = open("/dev/gpiochip0", O_RDWR);
  if (chip < 0) return fail("/dev/gpiochip0");
  Lines lines;
  lines.out = request(chip, {kReset, kDc}, GPIO_V2_LINE_FLAG_OUTPUT);
  lines.busy = request(chip, {kBusy}, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP);
  if (lines.out < 0 || lines.busy < 0) return fail("the panel's lines");
  const int spi = open("/dev/spidev0.0", O_RDWR);
  if (spi < 0) return fail("/dev/spidev0.0");
  uint32_t speed = 8'000'000;
  if (ioctl(spi, SPI_IOC_WR_MAX_SPEED_HZ, &speed) != 0) return fail("SPI speed");

  const auto command = [&](uint8_t opcode, std::vector<uint8_t> data = {}) {
    lines.set(kDc, false);
    if (write(spi, &opcode, 1) != 1) return false;
    lines.set(kDc, true);
    return data.empty() || write(spi, data.data(), data.size()) == ssize_t(data.size());
  };
  const auto wait_ready = [&] {
    for (int i = 0; i < 2000 && lines.busy_high(); ++i) pause_ms(5);
    return !lines.busy_high();
  };

  // Stripes, blocks and a ramp: enough structure that compressing the pictures does some work.
  std::vector<uint8_t> ram;
  for (int gate = 0; gate < kGates; ++gate)
    for (int x = 0; x < kRowBytes; ++x)
      ram.push_back(
          static_cast<uint8_t>((gate / 12 + x) % 3 == 0 ? 0x00 : 0xFF ^ (gate & (x * 9))));

  lines.set(kReset, false);
  pause_ms(10);
  lines.set(kReset, true);
  pause_ms(10);
  const bool shown =
      wait_ready() && command(0x12) && wait_ready() && command(0x01, {0xF9, 0x00, 0x00}) &&
      command(0x11, {0x03}) && command(0x44, {0x00, kRowBytes - 1}) &&
      command(0x45, {0x00, 0x00, (kGates - 1) & 0xFF, (kGates - 1) >> 8}) &&
      command(0x3C, {0x05}) && command(0x21, {0x00, 0x80}) && command(0x18, {0x80}) &&
      command(0x4E, {0x00}) && command(0x4F, {0x00, 0x00}) && command(0x24, ram) &&
      command(0x22, {0xF7}) && command(0x20) && wait_ready() && command(0x10, {0x01});
  if (!shown) return fail("the panel did not take the picture");
  return 0;
}
