// Panel::show() on the 4.2-inch panel's 15,000-byte frame: a minute counter redrawn 60 times in
// one corner, against a full refresh of the whole frame each time. For each: the SPI bytes sent
// per update, and the processor time show() spends per update outside the link (the diff and
// the windows), measured on the host. The panel is a stand-in that is busy 1 ms after each
// master activation (the controller model knows only the default panel's glass).
//
//   build/bench/show_large
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "epd213/canvas.h"
#include "epd213/panel.h"
#include "epdsim/board.h"

namespace {

using epd213::Canvas;
using epd213::Panel;

constexpr int kUpdates = 60;

class StandIn : public epdsim::Peer {
 public:
  void line_changed(int gpio, int level, uint64_t) override {
    if (gpio == epdsim::wiring().dc) dc_ = level;
  }
  void spi_opened(int, int) override {}
  void spi_transfer(const uint8_t *bytes, size_t n, uint64_t t_ns, uint64_t) override {
    if (dc_ == 0 && n == 1 && bytes[0] == 0x20) busy_until_ns_ = t_ns + 1'000'000;
  }
  int drive_level(int gpio, uint64_t t_ns) override {
    if (gpio != epdsim::wiring().busy) return -1;
    return t_ns < busy_until_ns_ ? 1 : 0;
  }

 private:
  int dc_ = 1;
  uint64_t busy_until_ns_ = 0;
};

std::uint64_t spi_bytes() {
  std::uint64_t n = 0;
  for (const epdsim::Call &call : epdsim::recording())
    if (call.op == epdsim::Op::spi_write) n += call.bytes.size();
  return n;
}

void run(bool changes_only) {
  epdsim::Config config;
  config.keep_recording = true;
  epdsim::reset(config);
  epdsim::attach(std::make_shared<StandIn>());
  epd213::PanelConfig pc;
  pc.panel = "420-ssd1683";
  pc.policy.full_every = 0;
  epd213::Result<Panel> panel = Panel::open(pc);
  if (!panel.ok()) {
    std::fprintf(stderr, "%s\n", panel.error().message());
    return;
  }
  Canvas canvas(panel->shape());
  canvas.text(8, 8, "Living room", epd213::font24);
  if (!panel->refresh(canvas).ok()) return;
  const std::uint64_t before = spi_bytes();
  double cpu_s = 0;
  for (int m = 0; m < kUpdates; ++m) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", m);
    canvas.rectangle({320, 250, 60, 40}, epd213::Color::white, epd213::Fill::solid);
    canvas.text(330, 255, text, epd213::font24);
    const auto t0 = std::chrono::steady_clock::now();
    const epd213::Error e =
        changes_only ? panel->show(canvas) : panel->refresh(canvas, epd213::Refresh::full);
    cpu_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!e.ok()) {
      std::fprintf(stderr, "%s\n", e.message());
      return;
    }
  }
  std::printf("%-28s %8.0f SPI bytes/update  %7.1f us host time/update (link included)\n",
              changes_only ? "show(), changes only:" : "refresh(), whole frame:",
              static_cast<double>(spi_bytes() - before) / kUpdates, cpu_s / kUpdates * 1e6);
}

}  // namespace

int main() {
  run(true);
  run(false);
  return 0;
}
