#include "epd213/panel.h"

#include <new>
#include <type_traits>
#include <utility>

#include "board_core.h"
#include "epd213/canvas.h"
#include "panel_core.h"
#include "protocol.h"

namespace epd213 {

namespace {

using detail::Command;
using detail::Link;
using detail::RamRange;

constexpr Rect kGlass = {0, 0, kGlassWidth, kGlassHeight};

// Sets `range` and writes `plane` (write_bw_ram or write_old_ram) with its bytes of a Frame,
// row after row, byte_at(frame index) giving each.
template <typename ByteAt>
Error write_plane(Link &link, Command plane, const RamRange &range, ByteAt byte_at) {
  if (Error e = detail::send(link, detail::range_steps(range).steps); !e.ok()) return e;
  if (Error e = detail::command(link, plane); !e.ok()) return e;
  const int row_bytes = range.x_end - range.x_start + 1;
  const int rows = range.y_end - range.y_start + 1;
  const std::size_t count = static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(rows);
  return detail::send_data_batched(link, count, [&](std::size_t i) {
    const int row = range.y_start + static_cast<int>(i) / row_bytes;
    const int byte = range.x_start + static_cast<int>(i) % row_bytes;
    return byte_at(static_cast<std::size_t>(row) * Frame::kRowBytes +
                   static_cast<std::size_t>(byte));
  });
}

// Wakes the panel when it sleeps or was never set up, and loads the fast waveform when `fast`
// asks for it and it is not loaded.
Error wake(Link &link, bool fast) {
  if (!link.initialised) {
    if (Error e = detail::run(link, detail::kWake); !e.ok()) return e;
    link.initialised = true;
    link.fast_loaded = false;
  }
  if (fast && !link.fast_loaded) {
    if (Error e = detail::run(link, detail::kLoadFast); !e.ok()) return e;
    link.fast_loaded = true;
  }
  return {};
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
  const RamRange range = detail::range_of(area);
  link.ram_known = false;
  if (Error e = detail::send(link, detail::border_step(mode)); !e.ok()) return e;
  if (Error e = write_plane(link, Command::write_bw_ram, range, byte_at); !e.ok()) return e;
  if (Error e = detail::update(link, detail::option_of(mode)); !e.ok()) return e;
  if (mode != Refresh::fast) link.fast_loaded = false;  // full and partial load their own
  if (Error e = write_plane(link, Command::write_old_ram, range, byte_at); !e.ok()) return e;
  link.ram_known = true;
  return {};
}

}  // namespace

bool stop_requested() noexcept { return detail::stop_requested(); }

Result<Panel> Panel::open(const PanelConfig &config) {
  Panel panel;
  Link &link = panel.link();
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
  return refresh_area(link(), area, mode, [&frame](std::size_t i) { return frame.bytes[i]; });
}

Error Panel::clear() {
  return refresh_area(link(), kGlass, Refresh::full,
                      [](std::size_t) { return std::uint8_t{0xFF}; });
}

Error Panel::sleep() {
  if (link().chip < 0)
    return Error(Errc::invalid_argument, "the panel is not open (it was moved from)");
  if (link().asleep) return {};
  if (!link().out_of_reset) {
    if (Error e = detail::reset_pulse(link()); !e.ok()) return e;
    if (Error e = detail::busy_wait(link()); !e.ok()) return e;
  }
  return detail::deep_sleep(link());
}

bool Panel::asleep() const { return !link().out_of_reset || link().asleep; }

Rect Panel::aligned(Rect area) {
  const Rect r = intersect(area, kGlass);
  if (r.empty()) return {};
  // Whole RAM bytes of 8 sources: from the first source of the byte that holds the bottom row
  // to the last of the byte that holds the top row (sources 122-127 are not on the glass).
  const int first_source = source_of_row(r.bottom() - 1) / 8 * 8;
  const int last_source = source_of_row(r.y) / 8 * 8 + 7;
  const int y0 = last_source > source_of_row(0) ? 0 : source_of_row(last_source);
  const int y1 = source_of_row(first_source);
  return {r.x, y0, r.width, y1 - y0 + 1};
}

Panel::Setup Panel::setup() const {
  if (!link().initialised) return Setup::none;
  return link().fast_loaded ? Setup::fast : Setup::normal;
}

Panel::Panel() : state_{} {
  static_assert(sizeof(Link) <= kStateSize && alignof(Link) <= alignof(Panel));
  // Moves copy it, and the destructor leaves it as it is.
  static_assert(std::is_trivially_copyable_v<Link> && std::is_trivially_destructible_v<Link>);
  new (state_) Link{};
}

Link &Panel::link() noexcept { return *std::launder(reinterpret_cast<Link *>(state_)); }
const Link &Panel::link() const noexcept {
  return *std::launder(reinterpret_cast<const Link *>(state_));
}

Panel::Panel(Panel &&other) noexcept : Panel() {
  link() = other.link();
  other.link() = Link{};
}

Panel &Panel::operator=(Panel &&other) noexcept {
  if (this != &other) {
    release();
    link() = other.link();
    other.link() = Link{};
  }
  return *this;
}

Panel::~Panel() { release(); }

void Panel::release() noexcept { detail::shut_down(link()); }

}  // namespace epd213
