#include "epd213/panel.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "board_core.h"
#include "epd213/canvas.h"
#include "panel_core.h"
#include "protocol.h"
#include "windows.h"

namespace epd213 {

// The link's state. Destroying it shuts the link down: deep sleep when the panel is awake and
// idle, then the lines, SPI and the GPIO chip released.
struct Panel::Link : detail::Link {
  Link() = default;
  Link(const Link &) = delete;
  Link &operator=(const Link &) = delete;
  ~Link() { detail::shut_down(*this); }
};

namespace {

using detail::Command;
using Link = detail::Link;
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
  return detail::send_data(link, count, [&](std::size_t i) {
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

using detail::Cells;
using detail::covering;
using detail::kMaxWindows;

// The landscape rectangle of whole RAM bytes b0..b1 of gate rows g0..g1: from the first
// source of byte b0 to the last of byte b1 (sources 122-127 are not on the glass).
Rect rect_of(int g0, int g1, int b0, int b1) {
  const int last_source = 8 * b1 + 7;
  const int y0 = last_source > source_of_row(0) ? 0 : source_of_row(last_source);
  const int y1 = source_of_row(8 * b0);
  return {g0, y0, g1 - g0 + 1, y1 - y0 + 1};
}

// The landscape rectangle of cells, aligned as Panel::aligned() grows areas.
Rect rect_of(const Cells &c) { return rect_of(c.g0, c.g1, c.b0, c.b1); }

// Whether byte `b` of gate row `g` shows differently in the two frames (sources 122-127, the
// low six bits of the last byte, are not on the glass).
bool differs(const Frame &a, const Frame &b, int g, int byte) {
  const std::size_t i = static_cast<std::size_t>(g) * Frame::kRowBytes + byte;
  const std::uint8_t mask = byte == Frame::kRowBytes - 1 ? 0xC0 : 0xFF;
  return ((a.bytes[i] ^ b.bytes[i]) & mask) != 0;
}

// The pixels of the changed RAM cells: 8 a byte, 2 for the last byte of a row.
// Whether gate row `g` shows differently in the two frames.
bool differs_in_row(const Frame &a, const Frame &b, int g) {
  for (int byte = 0; byte < Frame::kRowBytes; ++byte)
    if (differs(a, b, g, byte)) return true;
  return false;
}

int changed_pixels(const Frame &glass, const Frame &frame) {
  int pixels = 0;
  for (int g = 0; g < Frame::kRows; ++g)
    for (int b = 0; b < Frame::kRowBytes; ++b)
      if (differs(glass, frame, g, b)) pixels += b == Frame::kRowBytes - 1 ? 2 : 8;
  return pixels;
}

// The windows that carry every change from `glass` to `frame` (see detail::plan_windows); none
// when nothing changed.
std::vector<Cells> changed_windows(const Frame &glass, const Frame &frame, int max_windows) {
  int g = 0;
  while (g < Frame::kRows && !differs_in_row(glass, frame, g)) ++g;
  if (g == Frame::kRows) return {};
  std::vector<std::uint8_t> changed(Frame::kBytes);
  for (; g < Frame::kRows; ++g)
    for (int b = 0; b < Frame::kRowBytes; ++b)
      changed[static_cast<std::size_t>(g) * Frame::kRowBytes + b] = differs(glass, frame, g, b);
  return detail::plan_windows(changed, Frame::kRows, Frame::kRowBytes, max_windows);
}

Error not_open() {
  return Error(Errc::invalid_argument, "the panel is not open (it was moved from)");
}

Error check(const RefreshPolicy &p) {
  if (p.full_every < 0)
    return {Errc::invalid_argument, "RefreshPolicy::full_every %d is below 0", p.full_every};
  if (p.full_after_minutes < 0)
    return {Errc::invalid_argument, "RefreshPolicy::full_after_minutes %d is below 0",
            p.full_after_minutes};
  if (!(p.full_share >= 0 && p.full_share <= 1))
    return {Errc::invalid_argument, "RefreshPolicy::full_share %g is outside 0 .. 1", p.full_share};
  if (p.cleanup != Refresh::full && p.cleanup != Refresh::fast)
    return {Errc::invalid_argument, "RefreshPolicy::cleanup must be Refresh::full or fast"};
  if (p.max_windows < 1 || p.max_windows > kMaxWindows)
    return {Errc::invalid_argument, "RefreshPolicy::max_windows %d is outside 1 .. %d",
            p.max_windows, kMaxWindows};
  return {};
}

}  // namespace

// Both planes get the windows' bytes: the black/white plane before the refresh (the picture to
// show), the old plane after it (what the glass now shows, which a partial refresh compares
// against).
template <typename ByteAt>
Error Panel::refresh_areas(const Rect *areas, int count, Refresh mode, ByteAt byte_at) {
  if (!is_open()) return not_open();
  Link &link = *link_;
  if (!link.ram_known) {  // what the panel's memory holds is not known
    areas = &kGlass;
    count = 1;
  }
  if (Error e = wake(link, mode == Refresh::fast); !e.ok()) return e;
  link.ram_known = false;
  if (Error e = detail::send(link, detail::border_step(mode)); !e.ok()) return e;
  for (int i = 0; i < count; ++i)
    if (Error e = write_plane(link, Command::write_bw_ram, detail::range_of(areas[i]), byte_at);
        !e.ok())
      return e;
  if (Error e = detail::update(link, detail::option_of(mode)); !e.ok()) return e;
  if (mode != Refresh::fast) link.fast_loaded = false;  // full and partial load their own
  for (int i = 0; i < count; ++i)
    if (Error e = write_plane(link, Command::write_old_ram, detail::range_of(areas[i]), byte_at);
        !e.ok())
      return e;
  for (int i = 0; i < count; ++i) {
    const RamRange r = detail::range_of(areas[i]);
    for (int row = r.y_start; row <= r.y_end; ++row)
      for (int byte = r.x_start; byte <= r.x_end; ++byte) {
        const std::size_t at = static_cast<std::size_t>(row) * Frame::kRowBytes + byte;
        glass_.bytes[at] = byte_at(at);
      }
  }
  link.ram_known = true;
  counted(mode);
  return {};
}

void Panel::counted(Refresh mode) {
  switch (mode) {
    case Refresh::full: ++counts_.full; break;
    case Refresh::fast: ++counts_.fast; break;
    case Refresh::partial:
      ++counts_.partial;
      ++counts_.partial_since_cleanup;
      return;
  }
  if (mode == Refresh::full || policy_.cleanup == Refresh::fast) {
    counts_.partial_since_cleanup = 0;
    cleanup_ns_ = detail::monotonic_ns();
  }
}

Result<Panel> Panel::open(const PanelConfig &config) {
  if (Error e = check(config.policy); !e.ok()) return e;
  Panel panel(std::unique_ptr<Panel::Link>(new (std::nothrow) Panel::Link));
  if (!panel.link_) return Error(Errc::out_of_memory, "out of memory opening the panel");
  panel.policy_ = config.policy;
  panel.cleanup_ns_ = detail::monotonic_ns();
  Link &link = *panel.link_;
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
  if (!is_open()) return not_open();
  area = aligned(area);
  if (area.empty()) return {};
  return refresh_areas(&area, 1, mode, [&frame](std::size_t i) { return frame.bytes[i]; });
}

Error Panel::clear() {
  return refresh_areas(&kGlass, 1, Refresh::full, [](std::size_t) { return std::uint8_t{0xFF}; });
}

Error Panel::show(const Canvas &canvas) { return show(canvas.frame()); }

Error Panel::show(const Frame &frame) {
  if (!is_open()) return not_open();
  const auto byte_at = [&frame](std::size_t i) { return frame.bytes[i]; };
  if (!link_->ram_known) {
    counts_.last_reason = ShowReason::first;
    counts_.last_windows = 1;
    counts_.last_area = kGlass;
    return refresh_areas(&kGlass, 1, policy_.first_full ? policy_.cleanup : Refresh::partial,
                         byte_at);
  }
  const std::vector<Cells> cells = changed_windows(glass_, frame, policy_.max_windows);
  const int n = static_cast<int>(cells.size());
  counts_.last_windows = n;
  if (n == 0) {
    ++counts_.unchanged;
    counts_.last_reason = ShowReason::unchanged;
    counts_.last_area = {};
    return {};
  }
  Rect areas[kMaxWindows];
  Cells all = cells[0];
  for (int i = 0; i < n; ++i) {
    areas[i] = rect_of(cells[i]);
    all = covering(all, cells[i]);
  }
  counts_.last_area = rect_of(all);
  const double share = changed_pixels(glass_, frame) / (double{kGlassWidth} * kGlassHeight);
  const std::uint64_t minutes_ns = 60'000'000'000ULL;
  ShowReason reason = ShowReason::changed;
  if (policy_.full_every > 0 && counts_.partial_since_cleanup >= policy_.full_every)
    reason = ShowReason::count;
  else if (policy_.full_after_minutes > 0 &&
           detail::monotonic_ns() - cleanup_ns_ >=
               static_cast<std::uint64_t>(policy_.full_after_minutes) * minutes_ns)
    reason = ShowReason::time;
  else if (share > policy_.full_share)
    reason = ShowReason::area;
  counts_.last_reason = reason;
  const Refresh mode = reason == ShowReason::changed ? Refresh::partial : policy_.cleanup;
  return refresh_areas(areas, n, mode, byte_at);
}

Error Panel::sleep() {
  if (!is_open()) return not_open();
  Link &link = *link_;
  if (link.asleep) return {};
  if (!link.out_of_reset) {
    if (Error e = detail::reset_pulse(link); !e.ok()) return e;
    if (Error e = detail::busy_wait(link); !e.ok()) return e;
  } else if (link.failed) {
    // After a failure of the link the panel may still be busy: deep sleep only once it is idle.
    if (Error e = detail::busy_wait(link); !e.ok()) return e;
    link.failed = false;
  }
  return detail::deep_sleep(link);
}

bool Panel::asleep() const { return !link_ || !link_->out_of_reset || link_->asleep; }

Rect Panel::aligned(Rect area) {
  const Rect r = intersect(area, kGlass);
  if (r.empty()) return {};
  // Whole RAM bytes: from the byte that holds the bottom row's source to the top row's.
  return rect_of(r.x, r.right() - 1, source_of_row(r.bottom() - 1) / 8, source_of_row(r.y) / 8);
}

Panel::Setup Panel::setup() const {
  if (!link_ || !link_->initialised) return Setup::none;
  return link_->fast_loaded ? Setup::fast : Setup::normal;
}

RefreshCounts Panel::counts() const {
  RefreshCounts c = counts_;
  c.ms_since_cleanup = (detail::monotonic_ns() - cleanup_ns_) / 1'000'000u;
  return c;
}

Panel::Panel(std::unique_ptr<Link> link) : link_(std::move(link)) {}

bool Panel::is_open() const { return link_ && link_->chip >= 0; }

Panel::Panel(Panel &&other) noexcept = default;
Panel &Panel::operator=(Panel &&other) noexcept = default;
Panel::~Panel() = default;

}  // namespace epd213
