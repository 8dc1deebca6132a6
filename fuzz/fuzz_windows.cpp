// The panel driver's window and column-shift arithmetic, and the window writers on the
// simulated board, for arbitrary window values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "2inch13_epd.h"
#include "epdsim/board.h"
#include "epdsim/decode.h"
#include "lgpio.h"
#include "zv_lgpio.h"

namespace {

uint32_t take32(const uint8_t *&data, size_t &size) {
  uint32_t v = 0;
  const size_t n = size < 4 ? size : 4;
  std::memcpy(&v, data, n);
  data += n;
  size -= n;
  return v;
}

void check(bool ok) {
  if (!ok) std::abort();
}

// The writers are checked on the wire, not on the glass: a peer that is busy only for a moment
// after each refresh start (0x20) keeps each run short (the panel model would hold busy for a
// whole partial refresh), while the driver still sees the refresh begin.
class BrieflyBusy final : public epdsim::Peer {
 public:
  void line_changed(int gpio, int level, uint64_t) override {
    if (gpio == epdsim::kPinDc) dc_ = level;
  }
  void spi_opened(int, int) override {}
  void spi_transfer(const uint8_t *bytes, size_t n, uint64_t t_ns, uint64_t ns_per_byte) override {
    for (size_t i = 0; i < n && dc_ == 0; ++i)
      if (bytes[i] == 0x20) busy_until_ = t_ns + (i + 1) * ns_per_byte + kBusyNs;
  }
  int drive_level(int gpio, uint64_t t_ns) override {
    return gpio == epdsim::kPinBusy ? (t_ns < busy_until_ ? 1 : 0) : -1;
  }

 private:
  static constexpr uint64_t kBusyNs = 200'000;
  int dc_ = 0;
  uint64_t busy_until_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const uint32_t x = take32(data, size);
  const uint32_t y = take32(data, size);
  const uint32_t rows_any = take32(data, size);
  const uint32_t width_any = take32(data, size);
  const bool five = size > 0 && (data[0] & 1);

  // Window bytes: both counters follow the range starts; only the start row differs.
  const EPD_WindowBytes one = EPD_Window(x, y, rows_any, width_any, false);
  const EPD_WindowBytes any = EPD_Window(x, y, rows_any, width_any, five);
  check(any.x_counter == any.x_range[0]);
  check(static_cast<uint8_t>(249 - any.y_counter[0]) == any.y_range[0]);
  check(std::memcmp(one.y_range + 2, any.y_range + 2, 2) == 0);
  check(one.x_range[0] == any.x_range[0] && one.x_range[1] == any.x_range[1]);
  check(static_cast<uint8_t>(any.x_range[0] - any.x_range[1] + 1) == static_cast<uint8_t>(width_any / 8));

  // Column shift of whatever row the input holds: six white pixels, then pixels 0-121.
  uint8_t row[ROW_BYTES];
  std::memset(row, 0xFF, sizeof row);
  std::memcpy(row, data, size < sizeof row ? size : sizeof row);
  for (int p = 0; p < 128; ++p) {
    const int byte = EPD_ColumnShift(row, p / 8);
    const int sent = (byte >> (7 - p % 8)) & 1;
    const int expect = p < 6 ? 1 : (row[(p - 6) / 8] >> (7 - (p - 6) % 8)) & 1;
    check(sent == expect);
  }

  // The writers read exactly (rows * width) / 8 bytes and send them unchanged after the
  // window's address bytes. The window is kept small so that a run stays quick.
  const uint32_t rows = rows_any & 0x1F;
  const uint32_t width = width_any & 0x7F;
  const EPD_WindowBytes w = EPD_Window(x, y, rows, width, five);
  const uint32_t count = rows * width / 8;
  std::vector<uint8_t> window(data, data + (size < count ? size : count));
  window.resize(count, 0xA5);
  epdsim::reset();
  epdsim::attach(std::make_shared<BrieflyBusy>());
  Gpio_handle = lgGpiochipOpen(0);
  Lgpio_set_pinmode(PIN_RST, 1);
  Lgpio_set_pinmode(PIN_DC, 1);
  Lgpio_set_pinmode(PIN_BUSY, 0);
  LG_SPI_Init(EPD_SPI_DEVICE, EPD_SPI_CHANNEL, EPD_SPI_SPEED);
  const size_t mark = epdsim::recording().size();
  if (five) {
    const uint8_t *d = window.data();
    EPD_Dis_Part_myself(x, y, d, x, y, d, x, y, d, x, y, d, x, y, d, rows, width);
  } else {
    EPD_Dis_Part(x, y, window.data(), rows, width);
  }
  int windows = 0;
  uint8_t last_range[4] = {};
  for (const epdsim::Item &item : epdsim::decode(epdsim::recording_since(mark))) {
    if (item.kind != epdsim::Item::Kind::Command) continue;
    if (item.command == 0x45) {
      check(item.data.size() == 4);
      std::memcpy(last_range, item.data.data(), 4);
    }
    if (item.command == 0x24) {
      ++windows;
      check(item.data == window);
      check(std::memcmp(last_range, w.y_range, 4) == 0);
    }
  }
  check(windows == (five ? 5 : 1));
  return 0;
}
