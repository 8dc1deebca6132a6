#include "epd213/panel.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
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
using detail::Family;
using detail::PanelDescriptor;
using Link = detail::Link;
using detail::RamRange;
using detail::Step;

constexpr Rect glass_of(const FrameShape &shape) { return {0, 0, shape.width, shape.height}; }

// Changed cells of the panel's RAM: frame rows g0..g1 (gates), bytes b0..b1 of 8 sources each.
using detail::Cells;
using detail::covering;
using detail::kMaxWindows;

// The cells of a landscape rectangle on the glass (which it must lie on and not be empty).
Cells cells_of(const FrameShape &s, const Rect &r) {
  if (s.x_along_gates)
    return {r.x, r.right() - 1, (s.height - r.bottom()) / 8, (s.height - 1 - r.y) / 8};
  return {r.y, r.bottom() - 1, r.x / 8, (r.right() - 1) / 8};
}

// The landscape rectangle of whole RAM bytes b0..b1 of rows g0..g1: from the first source of
// byte b0 to the last of byte b1 (sources past the glass, such as 122-127 of the default
// panel, are not on it).
Rect rect_of(const FrameShape &s, const Cells &c) {
  const int first = 8 * c.b0;
  const int last = std::min(8 * c.b1 + 7, s.sources() - 1);
  if (s.x_along_gates) return {c.g0, s.height - 1 - last, c.g1 - c.g0 + 1, last - first + 1};
  return {first, c.g0, last - first + 1, c.g1 - c.g0 + 1};
}

// The RAM range of cells: X bytes moved by the revision's offset, rows as they are.
RamRange range_of(const Link &link, const Cells &c) {
  const auto off = static_cast<std::uint32_t>(link.x_offset_bytes);
  return detail::ram_range(static_cast<std::uint32_t>(c.b0) + off,
                           static_cast<std::uint32_t>(c.b1) + off, static_cast<std::uint32_t>(c.g0),
                           static_cast<std::uint32_t>(c.g1));
}

// Sets the range of `cells` and writes `plane` with its bytes of a frame of `shape`, row after
// row, byte_at(frame index) giving each (`base` added: the plane's first byte).
template <typename ByteAt>
Error write_plane(Link &link, const FrameShape &shape, Command plane, const Cells &cells,
                  std::size_t base, ByteAt byte_at) {
  if (Error e = detail::send(link, detail::range_steps(range_of(link, cells)).steps); !e.ok())
    return e;
  if (Error e = detail::command(link, plane); !e.ok()) return e;
  const int row_bytes = cells.b1 - cells.b0 + 1;
  const int rows = cells.g1 - cells.g0 + 1;
  const std::size_t count = static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(rows);
  const auto stride = static_cast<std::size_t>(shape.row_bytes());
  return detail::send_data(link, count, [&](std::size_t i) {
    const int row = cells.g0 + static_cast<int>(i) / row_bytes;
    const int byte = cells.b0 + static_cast<int>(i) % row_bytes;
    return byte_at(base + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(byte));
  });
}

// A step as sent to this panel: the VCOM register with the configured value.
Step adjusted(const Link &link, Step s) {
  if (link.vcom >= 0 && s.command == Command::write_vcom && s.count == 1)
    s.data[0] = static_cast<std::uint8_t>(link.vcom);
  return s;
}

Error send_adjusted(Link &link, const Step *steps, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (Error e = detail::send(link, adjusted(link, steps[i])); !e.ok()) return e;
  return {};
}

bool has_vcom_step(const Step *steps, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (steps[i].command == Command::write_vcom) return true;
  return false;
}

// Wakes the panel when it sleeps or was never set up: the reset pulse, a busy wait, the
// panel's wake steps, the VCOM override where the panel has no VCOM step of its own, and the
// host waveform with its settings. Then loads the fast waveform when `fast` asks for it and it
// is not loaded.
Error wake(Link &link, bool fast) {
  const PanelDescriptor &d = *link.panel;
  if (!link.initialised) {
    if (Error e = detail::reset_pulse(link); !e.ok()) return e;
    if (Error e = detail::busy_wait(link); !e.ok()) return e;
    if (Error e = send_adjusted(link, d.wake, d.wake_count); !e.ok()) return e;
    if (link.vcom >= 0 && !has_vcom_step(d.wake, d.wake_count) &&
        !has_vcom_step(d.after_waveform, d.after_waveform_count))
      if (Error e = detail::send(
              link, Step{Command::write_vcom, 1, {static_cast<std::uint8_t>(link.vcom)}});
          !e.ok())
        return e;
    if (link.waveform_size > 0) {
      if (Error e = detail::command(link, Command::write_lut); !e.ok()) return e;
      if (Error e = detail::send_data(link, link.waveform_size,
                                      [&link](std::size_t i) { return link.waveform[i]; });
          !e.ok())
        return e;
      if (Error e = send_adjusted(link, d.after_waveform, d.after_waveform_count); !e.ok())
        return e;
    }
    link.initialised = true;
    link.fast_loaded = false;
  }
  if (fast && !link.fast_loaded) {
    if (Error e = detail::run(link, detail::kLoadFast); !e.ok()) return e;
    link.fast_loaded = true;
  }
  return {};
}

// Whether byte `b` of row `g` shows differently in the two frames of `shape`, in any plane
// (sources past the glass, the low bits of a row's last byte, do not count).
bool differs(const FrameShape &s, const Frame &a, const Frame &b, int g, int byte) {
  const int rb = s.row_bytes();
  const int spare = 8 * rb - s.sources();
  const std::uint8_t mask =
      byte == rb - 1 ? static_cast<std::uint8_t>(0xFFu << spare) : std::uint8_t{0xFF};
  for (int p = 0; p < s.planes; ++p) {
    const std::size_t i = static_cast<std::size_t>(p) * static_cast<std::size_t>(s.plane_bytes()) +
                          static_cast<std::size_t>(g) * static_cast<std::size_t>(rb) +
                          static_cast<std::size_t>(byte);
    if (((a.bytes[i] ^ b.bytes[i]) & mask) != 0) return true;
  }
  return false;
}

// The pixels of the changed RAM cells: 8 a byte, fewer for a row's last byte where the glass
// ends inside it.
int changed_pixels(const FrameShape &s, const Frame &glass, const Frame &frame) {
  const int rb = s.row_bytes();
  const int last = s.sources() - 8 * (rb - 1);
  int pixels = 0;
  for (int g = 0; g < s.rows(); ++g)
    for (int b = 0; b < rb; ++b)
      if (differs(s, glass, frame, g, b)) pixels += b == rb - 1 ? last : 8;
  return pixels;
}

// Whether row `g` shows differently in the two frames of `shape`.
bool differs_in_row(const FrameShape &s, const Frame &a, const Frame &b, int g) {
  for (int byte = 0; byte < s.row_bytes(); ++byte)
    if (differs(s, a, b, g, byte)) return true;
  return false;
}

// The windows that carry every change from `glass` to `frame` (see detail::plan_windows); none
// when nothing changed.
std::vector<Cells> changed_windows(const FrameShape &s, const Frame &glass, const Frame &frame,
                                   int max_windows) {
  int g = 0;
  while (g < s.rows() && !differs_in_row(s, glass, frame, g)) ++g;
  if (g == s.rows()) return {};
  const int rb = s.row_bytes();
  std::vector<std::uint8_t> changed(static_cast<std::size_t>(s.rows()) *
                                    static_cast<std::size_t>(rb));
  for (; g < s.rows(); ++g)
    for (int b = 0; b < rb; ++b)
      changed[static_cast<std::size_t>(g) * static_cast<std::size_t>(rb) +
              static_cast<std::size_t>(b)] = differs(s, glass, frame, g, b) ? 1 : 0;
  return detail::plan_windows(changed, s.rows(), rb, max_windows);
}

const char *mode_name(Refresh mode) {
  switch (mode) {
    case Refresh::full: return "full";
    case Refresh::fast: return "fast";
    case Refresh::partial: return "partial";
  }
  return "full";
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

// The SPI clock the wiring may ask for. The controller takes at most 20 MHz for writes. The
// Pi's SPI divides its core clock by an even number up to 65536 (at most 7.6 kHz on a Pi 4's
// 500 MHz core, 3.1 kHz on a Pi 5's 200 MHz RP1 clock) and runs slower asks at its slowest, so
// below 10 kHz the clock asked for is not the one made; a whole frame there takes seconds.
constexpr int kMinSpiHz = 10'000;
constexpr int kMaxSpiHz = 20'000'000;

// SPI 0's lines on the header (CE1, CE0, MISO, MOSI, SCLK), the SPI driver's while SPI 0 is on.
constexpr int kSpi0FirstPin = 7;
constexpr int kSpi0LastPin = 11;

// `canvas` read in its own coordinates and turned onto the glass by `rotation`; nothing when
// its shape is not the turned glass's.
std::optional<Canvas> turned(const Canvas &canvas, Rotation rotation) {
  std::optional<Canvas> out(std::in_place, canvas.frame().shape, rotation);
  if (out->width() != canvas.width() || out->height() != canvas.height()) return std::nullopt;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.pixel(x, y) == Color::black) out->set_pixel(x, y, Color::black);
  return out;
}

Error wrong_shape(const Canvas &canvas, Rotation rotation) {
  const Canvas glass(canvas.frame().shape, rotation);
  return {Errc::invalid_argument,
          "a %d x %d canvas does not fit the panel turned by %d degrees (PanelConfig::rotation): "
          "give it %d x %d pixels",
          canvas.width(),
          canvas.height(),
          90 * static_cast<int>(rotation),
          glass.width(),
          glass.height()};
}

Error check(const PanelConfig &c) {
  const struct {
    const char *name;
    int pin;
  } pins[] = {{"reset_pin", c.reset_pin}, {"dc_pin", c.dc_pin}, {"busy_pin", c.busy_pin}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < i; ++j)
      if (pins[i].pin == pins[j].pin)
        return {Errc::invalid_argument,
                "PanelConfig::%s and %s are both GPIO %d: each needs a line", pins[j].name,
                pins[i].name, pins[i].pin};
    if (c.spi_device == 0 && pins[i].pin >= kSpi0FirstPin && pins[i].pin <= kSpi0LastPin)
      return {Errc::invalid_argument,
              "PanelConfig::%s GPIO %d is one of SPI 0's lines (GPIO %d-%d), which the panel's "
              "SPI uses",
              pins[i].name,
              pins[i].pin,
              kSpi0FirstPin,
              kSpi0LastPin};
  }
  if (c.rotation != Rotation::deg0 && c.rotation != Rotation::deg90 &&
      c.rotation != Rotation::deg180 && c.rotation != Rotation::deg270)
    return {Errc::invalid_argument, "PanelConfig::rotation %d is not a Rotation value",
            static_cast<int>(c.rotation)};
  if (c.spi_hz < kMinSpiHz || c.spi_hz > kMaxSpiHz)
    return {Errc::invalid_argument,
            "PanelConfig::spi_hz %d is outside %d .. %d (the Pi's slowest SPI clock, the "
            "controller's fastest)",
            c.spi_hz, kMinSpiHz, kMaxSpiHz};
  return check(c.policy);
}

// A refresh's area must not be empty and must meet the picture (`width` x `height`, the glass
// or a canvas); a part past its edges is cut off. `meets`: what is left of it once clipped.
Error check_area(const Rect &area, bool meets, const char *what, int width, int height) {
  if (area.empty())
    return {Errc::invalid_argument,
            "the area %d,%d %dx%d is empty: its width and height must be above 0",
            area.x,
            area.y,
            area.width,
            area.height};
  if (!meets)
    return {Errc::invalid_argument,
            "the area %d,%d %dx%d lies off the %s (%d x %d)",
            area.x,
            area.y,
            area.width,
            area.height,
            what,
            width,
            height};
  return {};
}

}  // namespace

// The black/white plane gets the windows' bytes before the refresh (the picture to show) and,
// where the second plane is the old one, that plane after it (what the glass now shows, which
// a partial refresh compares against); on a tri-colour panel the second plane gets the red
// bytes before the refresh. A panel without RAM windows gets whole planes. byte_at(i) gives
// byte i of a frame of the panel's shape.
template <typename ByteAt>
Error Panel::refresh_areas(const Rect *areas, int count, Refresh mode, ByteAt byte_at) {
  if (!is_open()) return not_open();
  Link &link = *link_;
  const PanelDescriptor &d = *link.panel;
  const FrameShape &shape = info_->shape;
  const Rect glass = glass_of(shape);
  // A host waveform picks each pixel's drive from its old and new bits; while the memory is not
  // known, the old plane gets the new picture too, so no pixel's drive comes from power-on noise.
  const bool old_plane_first = !link.ram_known && d.previous_plane && d.info->needs_waveform();
  if (!link.ram_known ||
      !d.controller->ram_windows) {  // what the panel's memory holds is not known
    areas = &glass;
    count = 1;
  }
  if (Error e = wake(link, mode == Refresh::fast); !e.ok()) return e;
  link.ram_known = false;
  const std::uint8_t border = mode == Refresh::partial ? d.border_partial : d.border_full;
  if (border != 0)
    if (Error e = detail::send(link, Step{Command::border_waveform, 1, {border}}); !e.ok())
      return e;
  const auto plane_bytes = static_cast<std::size_t>(shape.plane_bytes());
  const Command plane_of[2] = {d.controller->first_plane, d.controller->second_plane};
  for (int p = 0; p < shape.planes; ++p) {
    const std::size_t base = static_cast<std::size_t>(p) * plane_bytes;
    if (!d.controller->ram_windows) {
      if (Error e = detail::command(link, plane_of[p]); !e.ok()) return e;
      if (Error e = detail::send_data(link, plane_bytes,
                                      [&](std::size_t i) { return byte_at(base + i); });
          !e.ok())
        return e;
      continue;
    }
    for (int i = 0; i < count; ++i)
      if (Error e = write_plane(link, shape, plane_of[p], cells_of(shape, areas[i]), base, byte_at);
          !e.ok())
        return e;
  }
  if (old_plane_first)
    for (int i = 0; i < count; ++i)
      if (Error e = write_plane(link, shape, plane_of[1], cells_of(shape, areas[i]), 0, byte_at);
          !e.ok())
        return e;
  if (d.controller->option_trigger) {
    const std::uint8_t option = mode == Refresh::fast      ? d.fast_option
                                : mode == Refresh::partial ? d.partial_option
                                                           : d.full_option;
    if (Error e = detail::update(link, static_cast<detail::UpdateOption>(option)); !e.ok())
      return e;
  } else if (Error e =
                 detail::send(link, Step{d.controller->trigger, 0, {}, detail::Then::wait_refresh});
             !e.ok()) {
    return e;
  }
  if (mode != Refresh::fast) link.fast_loaded = false;  // full and partial load their own
  if (d.previous_plane && !old_plane_first)             // the old plane holds this picture already
    for (int i = 0; i < count; ++i)
      if (Error e = write_plane(link, shape, plane_of[1], cells_of(shape, areas[i]), 0, byte_at);
          !e.ok())
        return e;
  const auto stride = static_cast<std::size_t>(shape.row_bytes());
  for (int i = 0; i < count; ++i) {
    const Cells c = cells_of(shape, areas[i]);
    for (int p = 0; p < shape.planes; ++p)
      for (int row = c.g0; row <= c.g1; ++row)
        for (int byte = c.b0; byte <= c.b1; ++byte) {
          const std::size_t at = static_cast<std::size_t>(p) * plane_bytes +
                                 static_cast<std::size_t>(row) * stride +
                                 static_cast<std::size_t>(byte);
          glass_.bytes[at] = byte_at(at);
        }
  }
  link.ram_known = true;
  counted(mode);
  return {};
}

Error Panel::accepts(const Frame &frame, Refresh mode) const {
  const FrameShape &s = info_->shape;
  if (frame.shape.width != s.width || frame.shape.height != s.height ||
      frame.shape.x_along_gates != s.x_along_gates)
    return {Errc::invalid_argument,
            "a picture of %d x %d for panel %s, whose glass is %d x %d: make the frame or canvas "
            "with the panel's shape (Canvas(panel.shape()))",
            frame.shape.width,
            frame.shape.height,
            info_->id,
            s.width,
            s.height};
  if (s.planes < 2 && (frame.shape.planes > 1 || frame.red_dropped))
    return {Errc::invalid_argument,
            "red asked of panel %s, which shows black and white only: draw in black or white",
            info_->id};
  if (!info_->refreshes(mode))
    return {Errc::invalid_argument, "panel %s has no %s refresh%s: use Refresh::full", info_->id,
            mode_name(mode),
            info_->colors == Colors::black_white_red ? " (tri-colour panels have none)" : ""};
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
  if (Error e = check(config); !e.ok()) return e;
  Result<const PanelInfo *> info = resolve_panel(config.panel);
  if (!info.ok()) return info.error();
  const PanelDescriptor &d = *detail::descriptor_of(**info);
  const bool uc8151 = d.controller->family == Family::uc8151;
  if (config.x_offset != -1 && config.x_offset != 0 && config.x_offset != 8)
    return Error(Errc::invalid_argument, "PanelConfig::x_offset %d is not 0 or 8 (-1: the panel's)",
                 config.x_offset);
  if (config.x_offset == 8 && !d.x_offset_varies)
    return Error(Errc::invalid_argument,
                 "panel %s has no revision that moves the picture (PanelConfig::x_offset 8 is for "
                 "the 2.13\" and 2.9\" SSD1680 glass)",
                 d.info->id);
  if (config.vcom < -1 || config.vcom > 255)
    return Error(Errc::invalid_argument,
                 "PanelConfig::vcom %d is outside 0 .. 255 (-1: the panel's)", config.vcom);
  if (config.vcom >= 0 && uc8151)
    return Error(Errc::invalid_argument, "panel %s takes no VCOM byte (PanelConfig::vcom)",
                 d.info->id);
  if (Error e = detail::check_waveform(d, config.waveform.data(), config.waveform.size()); !e.ok())
    return e;
  Panel panel(std::unique_ptr<Panel::Link>(new (std::nothrow) Panel::Link));
  if (!panel.link_) return Error(Errc::out_of_memory, "out of memory opening the panel");
  panel.info_ = d.info;
  panel.glass_.shape = d.info->shape;
  panel.policy_ = config.policy;
  panel.rotation_ = config.rotation;
  panel.cleanup_ns_ = detail::monotonic_ns();
  Link &link = *panel.link_;
  link.panel = &d;
  link.x_offset_bytes = (config.x_offset < 0 ? d.x_offset : config.x_offset) / 8;
  link.vcom = config.vcom;
  link.waveform = config.waveform.data();
  link.waveform_size = config.waveform.size();
  link.busy_level = d.controller->busy_level;
  link.reset_pin = config.reset_pin;
  link.dc_pin = config.dc_pin;
  link.busy_pin = config.busy_pin;
  // A refresh that takes longer than half the default limit (the tri-colour panels' 15 s)
  // waits at least twice its typical time.
  const std::uint32_t slow = d.full_ms > detail::kDefaults.busy_timeout_ms / 2 ? 2 * d.full_ms : 0;
  link.busy_timeout_ms = std::max(config.busy_timeout_ms, slow);
  detail::announce_panel(d.info->id);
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

Error Panel::refresh(const Frame &frame, Refresh mode) {
  return refresh(frame, glass_of(frame.shape), mode);
}

Error Panel::refresh(const Canvas &canvas, Refresh mode) {
  if (rotation_ != Rotation::deg0) {
    const std::optional<Canvas> glass = turned(canvas, rotation_);
    if (!glass) return wrong_shape(canvas, rotation_);
    return refresh(glass->frame(), glass_of(glass->frame().shape), mode);
  }
  return refresh(canvas.frame(), glass_of(canvas.frame().shape), mode);
}

Error Panel::refresh(const Canvas &canvas, Rect area, Refresh mode) {
  std::optional<Canvas> glass;
  if (rotation_ != Rotation::deg0) {
    glass = turned(canvas, rotation_);
    if (!glass) return wrong_shape(canvas, rotation_);
  }
  const Canvas &shown = glass ? *glass : canvas;
  const Rect on_glass = shown.to_glass(area);
  if (Error e = check_area(area, !on_glass.empty(), "canvas", shown.width(), shown.height());
      !e.ok())
    return e;
  return refresh(shown.frame(), on_glass, mode);
}

namespace {

// Byte i of `frame` on a panel of `shape`: a black/white frame on a tri-colour panel has no red.
struct FrameBytes {
  const Frame &frame;
  std::size_t own;
  std::uint8_t operator()(std::size_t i) const { return i < own ? frame.bytes[i] : 0x00; }
};

FrameBytes bytes_of(const Frame &frame) {
  return {frame, static_cast<std::size_t>(frame.shape.bytes())};
}

}  // namespace

Error Panel::refresh(const Frame &frame, Rect area, Refresh mode) {
  if (!is_open()) return not_open();
  if (Error e = accepts(frame, mode); !e.ok()) return e;
  const Rect on_glass = aligned(area, info_->shape);
  if (Error e =
          check_area(area, !on_glass.empty(), "glass", info_->shape.width, info_->shape.height);
      !e.ok())
    return e;
  area = on_glass;
  return refresh_areas(&area, 1, mode, bytes_of(frame));
}

Error Panel::clear() {
  if (!is_open()) return not_open();
  const Rect glass = glass_of(info_->shape);
  const auto plane_bytes = static_cast<std::size_t>(info_->shape.plane_bytes());
  return refresh_areas(&glass, 1, Refresh::full, [plane_bytes](std::size_t i) {
    return i < plane_bytes ? std::uint8_t{0xFF} : std::uint8_t{0x00};
  });
}

Error Panel::show(const Canvas &canvas) {
  if (rotation_ != Rotation::deg0) {
    const std::optional<Canvas> glass = turned(canvas, rotation_);
    if (!glass) return wrong_shape(canvas, rotation_);
    return show(glass->frame());
  }
  return show(canvas.frame());
}

Error Panel::show(const Frame &frame) {
  if (!is_open()) return not_open();
  if (Error e = accepts(frame, Refresh::full); !e.ok()) return e;
  const FrameShape &shape = info_->shape;
  const Rect glass = glass_of(shape);
  // A refresh the panel has none of becomes a full one.
  const auto usable = [this](Refresh mode) {
    return info_->refreshes(mode) ? mode : Refresh::full;
  };
  const FrameBytes byte_at = bytes_of(frame);
  if (!link_->ram_known) {
    counts_.last_reason = ShowReason::first;
    counts_.last_windows = 1;
    counts_.last_area = glass;
    return refresh_areas(&glass, 1, usable(policy_.first_full ? policy_.cleanup : Refresh::partial),
                         byte_at);
  }
  // Compared as the panel would get it (a black/white frame on a tri-colour panel: no red).
  const Frame *next = &frame;
  if (frame.shape.planes != shape.planes) {
    scratch_ = frame;
    scratch_.shape = shape;
    const auto plane_bytes = static_cast<std::size_t>(shape.plane_bytes());
    std::fill(scratch_.bytes + plane_bytes, scratch_.bytes + 2 * plane_bytes, std::uint8_t{0});
    next = &scratch_;
  }
  const std::vector<Cells> cells = changed_windows(shape, glass_, *next, policy_.max_windows);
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
    areas[i] = rect_of(shape, cells[i]);
    all = covering(all, cells[i]);
  }
  // A panel without RAM windows gets the whole glass.
  counts_.last_area = link_->panel->controller->ram_windows ? rect_of(shape, all) : glass;
  const double share =
      changed_pixels(shape, glass_, *next) / (double{1.0} * shape.width * shape.height);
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
  const Refresh mode = usable(reason == ShowReason::changed ? Refresh::partial : policy_.cleanup);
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

Rect Panel::aligned(Rect area) { return aligned(area, FrameShape{}); }

Rect Panel::aligned(Rect area, const FrameShape &shape) {
  const Rect r = intersect(area, glass_of(shape));
  if (r.empty()) return {};
  // Whole RAM bytes: from the byte that holds the rectangle's lowest source to its highest.
  return rect_of(shape, cells_of(shape, r));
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

Panel::Panel(std::unique_ptr<Link> link) : link_(std::move(link)), info_(panels().data()) {}

bool Panel::is_open() const { return link_ && link_->chip >= 0; }

Panel::Panel(Panel &&other) noexcept = default;
Panel &Panel::operator=(Panel &&other) noexcept = default;
Panel::~Panel() = default;

}  // namespace epd213
