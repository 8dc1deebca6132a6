#include "epd213/panel.h"

#include <utility>

#include "board_core.h"
#include "epd213/canvas.h"
#include "panel_core.h"

namespace epd213 {

namespace {

using detail::Command;
using detail::Link;
using detail::option_byte;
using detail::Step;
using detail::UpdateOption;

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

// Sets the window and the counters at its start, then writes `plane` (write_bw_ram or
// write_old_ram) with the window's bytes of a Frame laid out row after row, byte_at(frame index)
// giving each.
template <typename ByteAt>
Error write_plane(Link &link, Command plane, const Window &w, ByteAt byte_at) {
  const Step steps[] = {
      {Command::ram_x_range, 2, {low(w.x0), low(w.x1)}, false},
      {Command::ram_y_range, 4, {low(w.g0), high(w.g0), low(w.g1), high(w.g1)}, false},
      {Command::ram_x_counter, 1, {low(w.x0)}, false},
      {Command::ram_y_counter, 2, {low(w.g0), high(w.g0)}, false},
  };
  if (Error e = detail::send(link, steps); !e.ok()) return e;
  if (Error e = detail::command(link, plane); !e.ok()) return e;
  const int row_bytes = w.row_bytes();
  const std::size_t count =
      static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(w.rows());
  return detail::data_run(link, count, [&](std::size_t i) {
    const int row = w.g0 + static_cast<int>(i) / row_bytes;
    const int byte = w.x0 + static_cast<int>(i) % row_bytes;
    return byte_at(static_cast<std::size_t>(row) * Frame::kRowBytes +
                   static_cast<std::size_t>(byte));
  });
}

// Wakes the panel when it sleeps or was never set up (reset pulse and initialisation), and
// loads the fast waveform when `fast` asks for it and it is not loaded.
Error wake(Link &link, bool fast) {
  if (!link.initialised) {
    static constexpr Step kSetup[] = {
        {Command::software_reset, 0, {}, true},
        {Command::driver_output_control, 3, {0xF9, 0x00, 0x00}, false},  // 250 gates
        {Command::data_entry_mode, 1, {0x03}, false},                    // X up, Y up, X first
        {Command::update_control_1, 2, {0x00, 0x80}, false},
        {Command::temperature_sensor, 1, {0x80}, false},  // the internal sensor
    };
    if (Error e = detail::reset_pulse(link); !e.ok()) return e;
    if (Error e = detail::busy_wait(link); !e.ok()) return e;
    if (Error e = detail::send(link, kSetup); !e.ok()) return e;
    link.initialised = true;
    link.fast_loaded = false;
  }
  if (fast && !link.fast_loaded) {
    // The fast waveform is the one the controller picks for 100 degrees.
    static constexpr Step kLoadFast[] = {
        {Command::temperature_write, 2, {0x64, 0x00}, false},  // 100 degrees
        {Command::update_control_2, 1, {option_byte(UpdateOption::load_for_register)}, false},
        {Command::master_activation, 0, {}, true},
    };
    if (Error e = detail::send(link, kLoadFast); !e.ok()) return e;
    link.fast_loaded = true;
  }
  return {};
}

UpdateOption option_of(Refresh mode) {
  switch (mode) {
    case Refresh::fast: return UpdateOption::fast;
    case Refresh::partial: return UpdateOption::partial;
    case Refresh::full: break;
  }
  return UpdateOption::full;
}

// Both planes get the window's bytes: the black/white plane before the refresh (the picture to
// show), the old plane after it (what the glass now shows, which a partial refresh compares
// against).
template <typename ByteAt>
Error refresh_area(Link &link, Rect area, Refresh mode, ByteAt byte_at) {
  if (link.chip < 0)
    return Error(Errc::invalid_argument, "the panel is not open (it was moved from)");
  area = Panel::aligned(area);
  if (area.empty()) return {};
  if (!link.ram_known) area = kGlass;  // what the panel's memory holds is not known
  if (Error e = wake(link, mode == Refresh::fast); !e.ok()) return e;
  const Window w = window_of(area);
  link.ram_known = false;
  const std::uint8_t border_option = mode == Refresh::partial ? 0x80 : 0x05;
  const Step border[] = {{Command::border_waveform, 1, {border_option}, false}};
  if (Error e = detail::send(link, border); !e.ok()) return e;
  if (Error e = write_plane(link, Command::write_bw_ram, w, byte_at); !e.ok()) return e;
  if (Error e = detail::update(link, option_of(mode)); !e.ok()) return e;
  if (mode != Refresh::fast) link.fast_loaded = false;  // full and partial load their own
  if (Error e = write_plane(link, Command::write_old_ram, w, byte_at); !e.ok()) return e;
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
  if (Error e =
          detail::open_lines_and_spi(link, config.spi_device, config.spi_channel, config.spi_hz);
      !e.ok())
    return e;
  return Result<Panel>(std::move(panel));
}

Error Panel::refresh(const Frame &frame, Refresh mode) { return refresh(frame, kGlass, mode); }

Error Panel::refresh(const Canvas &canvas, Refresh mode) {
  return refresh(canvas.frame(), kGlass, mode);
}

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
  if (link_.chip < 0)
    return Error(Errc::invalid_argument, "the panel is not open (it was moved from)");
  if (link_.asleep) return {};
  if (!link_.out_of_reset) {
    if (Error e = detail::reset_pulse(link_); !e.ok()) return e;
    if (Error e = detail::busy_wait(link_); !e.ok()) return e;
  } else if (link_.failed) {
    // After a failure of the link the panel may still be busy: deep sleep only once it is idle.
    if (Error e = detail::busy_wait(link_); !e.ok()) return e;
    link_.failed = false;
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
