#include "epd213/panel.h"

#include <utility>

#include "board_core.h"
#include "epd213/canvas.h"
#include "panel_core.h"

namespace epd213 {

namespace {

using detail::Link;
using detail::Step;

constexpr Rect kGlass = {0, 0, kGlassWidth, kGlassHeight};
constexpr int kTopSource = kGlassHeight - 1;  // landscape row 0

// A RAM window in the panel's addressing: X bytes x0..x1 (8 sources each), gate rows g0..g1.
struct Window {
  int x0, x1, g0, g1;
  int row_bytes() const { return x1 - x0 + 1; }
  int rows() const { return g1 - g0 + 1; }
};

// The window of an aligned rectangle: landscape column x is gate x, landscape row y is source
// 121 - y.
Window window_of(const Rect &r) {
  return {(kTopSource - (r.bottom() - 1)) / 8, (kTopSource - r.y) / 8, r.x, r.right() - 1};
}

constexpr std::uint8_t low(int v) { return static_cast<std::uint8_t>(v & 0xFF); }
constexpr std::uint8_t high(int v) { return static_cast<std::uint8_t>(v >> 8); }

// Sets the window and the counters at its start, then writes `plane` (0x24 or 0x26) with the
// window's bytes of a Frame laid out row after row, byte_at(frame index) giving each.
template <typename ByteAt>
Error write_plane(Link &link, std::uint8_t plane, const Window &w, ByteAt byte_at) {
  const Step steps[] = {
      {0x44, 2, {low(w.x0), low(w.x1)}, false},
      {0x45, 4, {low(w.g0), high(w.g0), low(w.g1), high(w.g1)}, false},
      {0x4E, 1, {low(w.x0)}, false},
      {0x4F, 2, {low(w.g0), high(w.g0)}, false},
  };
  if (Error e = detail::send(link, steps); !e.ok()) return e;
  if (Error e = detail::command(link, plane); !e.ok()) return e;
  const int row_bytes = w.row_bytes();
  const std::size_t count = static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(w.rows());
  return detail::data_run(link, count, [&](std::size_t i) {
    const int row = w.g0 + static_cast<int>(i) / row_bytes;
    const int byte = w.x0 + static_cast<int>(i) % row_bytes;
    return byte_at(static_cast<std::size_t>(row) * Frame::kRowBytes + static_cast<std::size_t>(byte));
  });
}

// Wakes the panel when it sleeps or was never set up (reset pulse and initialisation), and
// loads the fast waveform when `fast` asks for it and it is not loaded.
Error wake(Link &link, bool fast) {
  if (!link.initialised) {
    static constexpr Step setup[] = {
        {0x12, 0, {}, true},                         // software reset
        {0x01, 3, {0xF9, 0x00, 0x00}, false},        // 250 gates
        {0x11, 1, {0x03}, false},                    // data entry: X up, Y up, X first
        {0x21, 2, {0x00, 0x80}, false},              // display update control 1
        {0x18, 1, {0x80}, false},                    // internal temperature sensor
    };
    if (Error e = detail::reset_pulse(link); !e.ok()) return e;
    if (Error e = detail::busy_wait(link); !e.ok()) return e;
    if (Error e = detail::send(link, setup); !e.ok()) return e;
    link.initialised = true;
    link.fast_loaded = false;
  }
  if (fast && !link.fast_loaded) {
    // The fast waveform is the one the controller picks for 100 degrees.
    static constexpr Step load_fast[] = {
        {0x1A, 2, {0x64, 0x00}, false},  // temperature register: 100 degrees
        {0x22, 1, {0x91}, false},        // load the waveform for that temperature
        {0x20, 0, {}, true},
    };
    if (Error e = detail::send(link, load_fast); !e.ok()) return e;
    link.fast_loaded = true;
  }
  return {};
}

std::uint8_t option_of(Refresh mode) {
  switch (mode) {
    case Refresh::fast: return 0xC7;     // display with the loaded (fast) waveform
    case Refresh::partial: return 0xFF;  // load the partial waveform, display
    case Refresh::full: break;
  }
  return 0xF7;  // load temperature and the full waveform, display
}

// Both planes get the window's bytes: 0x24 before the refresh (the picture to show), 0x26
// after it (what the glass now shows, which a partial refresh compares against).
template <typename ByteAt>
Error refresh_area(Link &link, Rect area, Refresh mode, ByteAt byte_at) {
  if (link.chip < 0) return Error(Errc::invalid_argument, "the panel is not open (it was moved from)");
  area = Panel::aligned(area);
  if (area.empty()) return {};
  if (!link.ram_known) area = kGlass;  // what the panel's memory holds is not known
  if (Error e = wake(link, mode == Refresh::fast); !e.ok()) return e;
  const Window w = window_of(area);
  link.ram_known = false;
  const Step border[] = {{0x3C, 1, {static_cast<std::uint8_t>(mode == Refresh::partial ? 0x80 : 0x05)}, false}};
  if (Error e = detail::send(link, border); !e.ok()) return e;
  if (Error e = write_plane(link, 0x24, w, byte_at); !e.ok()) return e;
  if (Error e = detail::update(link, option_of(mode)); !e.ok()) return e;
  if (mode != Refresh::fast) link.fast_loaded = false;  // 0xF7 and 0xFF load their own
  if (Error e = write_plane(link, 0x26, w, byte_at); !e.ok()) return e;
  link.ram_known = true;
  return {};
}

}  // namespace

bool stop_requested() noexcept { return detail::stop_requested(); }

Result<Panel> Panel::open(const PanelConfig &config) {
  Panel panel;
  Link &link = panel.link_;
  link.reset_pin = config.reset_pin;
  link.dc_pin = config.dc_pin;
  link.busy_pin = config.busy_pin;
  link.busy_timeout_ms = config.busy_timeout_ms;
  Result<detail::HeaderChip> chip = config.gpiochip < 0
                                        ? detail::open_header_chip(detail::Prefer::any)
                                        : detail::open_chip(config.gpiochip);
  if (!chip.ok()) return chip.error();
  link.chip = chip->handle;
  if (Error e = detail::open_lines_and_spi(link, config.spi_device, config.spi_channel, config.spi_hz);
      !e.ok())
    return e;
  return Result<Panel>(std::move(panel));
}

Error Panel::refresh(const Frame &frame, Refresh mode) { return refresh(frame, kGlass, mode); }

Error Panel::refresh(const Canvas &canvas, Refresh mode) { return refresh(canvas.frame(), kGlass, mode); }

Error Panel::refresh(const Canvas &canvas, Rect area, Refresh mode) {
  if (area.empty()) return {};
  return refresh(canvas.frame(), canvas.to_glass(area), mode);
}

Error Panel::refresh(const Frame &frame, Rect area, Refresh mode) {
  return refresh_area(link_, area, mode, [&frame](std::size_t i) { return frame.bytes[i]; });
}

Error Panel::clear() {
  return refresh_area(link_, kGlass, Refresh::full, [](std::size_t) { return std::uint8_t{0xFF}; });
}

Error Panel::sleep() {
  if (link_.chip < 0) return Error(Errc::invalid_argument, "the panel is not open (it was moved from)");
  if (link_.asleep) return {};
  if (!link_.out_of_reset) {
    if (Error e = detail::reset_pulse(link_); !e.ok()) return e;
    if (Error e = detail::busy_wait(link_); !e.ok()) return e;
  }
  return detail::deep_sleep(link_);
}

bool Panel::asleep() const { return !link_.out_of_reset || link_.asleep; }

Rect Panel::aligned(Rect area) {
  const Rect r = intersect(area, kGlass);
  if (r.empty()) return {};
  const int first_byte = (kTopSource - (r.bottom() - 1)) / 8;
  const int last_byte = (kTopSource - r.y) / 8;
  const int top = kTopSource - (8 * last_byte + 7);
  const int y0 = top < 0 ? 0 : top;
  const int y1 = kTopSource - 8 * first_byte;
  return {r.x, y0, r.width, y1 - y0 + 1};
}

Panel::Setup Panel::setup() const {
  if (!link_.initialised) return Setup::none;
  return link_.fast_loaded ? Setup::fast : Setup::normal;
}

Panel::Panel(Panel &&other) noexcept : link_(std::exchange(other.link_, Link{})) {}

Panel &Panel::operator=(Panel &&other) noexcept {
  if (this != &other) {
    release();
    link_ = std::exchange(other.link_, Link{});
  }
  return *this;
}

Panel::~Panel() { release(); }

void Panel::release() noexcept { detail::shut_down(link_); }

}  // namespace epd213
