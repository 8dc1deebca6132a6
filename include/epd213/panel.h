// The panel: a small e-paper panel on a Raspberry Pi's 40-pin header, reached over SPI and
// three GPIO lines. The default is the 2.13-inch 122 x 250 black/white 213-ssd1680; the others
// the driver knows are listed by epd213::panels() (epd213/panels.h) and chosen with
// PanelConfig::panel or the EPD213_PANEL environment variable.
//
//   epd213::Result<epd213::Panel> panel = epd213::Panel::open();
//   if (!panel.ok()) { std::fprintf(stderr, "%s\n", panel.error().message()); return 1; }
//   epd213::Error e = panel->refresh(frame);  // full refresh of the whole glass
//   e = panel->refresh(frame, {10, 40, 80, 30}, epd213::Refresh::partial);  // only that area
//   e = panel->show(canvas);  // only what changed, the refresh chosen by the RefreshPolicy
//
// Coordinates are the landscape view of the glass (epd213/geometry.h): for the default panel
// 250 across, 122 down; size() and shape() tell the open panel's.
// Every operation returns an Error; none prints, throws or stops the program. Operations wait
// for the panel: a full refresh takes about 3 s, a fast one 1.5 s, a partial one 0.4 s.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "epd213/canvas.h"
#include "epd213/error.h"
#include "epd213/geometry.h"
#include "epd213/panels.h"
#include "epd213/stop.h"

namespace epd213 {

// How the glass is redrawn.
enum class Refresh : unsigned char {
  full,     // every pixel driven black and white: no ghosting, flashes, about 3 s
  fast,     // the same with a shorter waveform, about 1.5 s
  partial,  // only changed pixels driven: no flashing, about 0.4 s; after five or so, do a full
            // refresh to clear the ghosting
};

// Which refresh Panel::show() makes. show() sends only what differs from the glass, with a
// partial refresh, unless one of these rules asks for a clean-up refresh (the mode `cleanup`),
// checked in this order:
//   - the first show() after open(), and any show() while the driver does not know what the
//     glass holds (an earlier refresh failed or was interrupted): the whole glass;
//   - `full_every` partial refreshes were made since the last clean-up;
//   - `full_after_minutes` passed since the last clean-up (or since open());
//   - the changed area is more than `full_share` of the glass: the changed pixels, each grown
//     to its column's whole 8-pixel band as Panel::aligned() grows areas (changes far apart
//     count as small, however far apart).
// Partial refreshes made with refresh() count too, and a full refresh made with refresh() (or
// clear()) is a clean-up; refresh() itself always makes exactly the refresh it is asked for.
// A clean-up refresh of a known glass still sends only the changed area: every mode drives the
// whole glass from the panel's memory, which holds the rest already.
struct RefreshPolicy {
  int full_every = 5;          // 0: never for this reason; the panel maker's advice is 5
  int full_after_minutes = 0;  // 0: never for this reason
  double full_share = 0.5;     // 0 .. 1; 1: never for this reason
  bool first_full = true;      // false: the first show() is a partial refresh of the whole glass
  Refresh cleanup = Refresh::full;  // full, or fast (quicker, flashes less, clears less)
  // Changes far apart go out as up to this many RAM windows before one refresh, when that
  // sends less than one covering window (measured on the simulated board: bench/show_clock);
  // 1: always one covering window. 1 .. 16.
  int max_windows = 4;
};

// The wiring. The defaults are the usual one: reset on GPIO 17, data/command on GPIO 25, busy
// on GPIO 24 (BCM numbers), SPI 0.0 (/dev/spidev0.0) at 8 MHz.
struct PanelConfig {
  // N of /dev/gpiochipN, or -1: find the 40-pin header's chip by its label (pinctrl-rp1 on a
  // Pi 5, pinctrl-bcm2711 on a Pi 4, pinctrl-bcm2835 on earlier models), whatever its number.
  int gpiochip = -1;
  // Three different lines; on SPI 0 none of its lines (GPIO 7-11).
  int reset_pin = 17;
  int dc_pin = 25;
  int busy_pin = 24;
  int spi_device = 0;
  int spi_channel = 0;
  int spi_hz = 8'000'000;  // 10 kHz (the Pi's slowest) .. 20 MHz (the controller's fastest)
  // Longest wait for the panel to finish a step, in milliseconds of a monotonic clock.
  std::uint32_t busy_timeout_ms = 10'000;
  // How the panel is mounted: canvases given to refresh() and show() are read in their own
  // coordinates and turned onto the glass by this, a quarter turn clockwise for deg90 (PIL's
  // transpose(ROTATE_270)), so a portrait 122 x 250 canvas lands with its top along the glass's
  // right edge; a canvas of the other shape is refused (invalid_argument). deg0: each canvas
  // as its own rotation says. Frames are always the glass's own.
  Rotation rotation = Rotation::deg0;
  // What Panel::show() chooses.
  RefreshPolicy policy = {};

  // The panel's id (epd213::panels()); empty: the environment variable EPD213_PANEL, else
  // "213-ssd1680". The characters must live until open() returns.
  std::string_view panel = {};
  // Settings that vary between board revisions of one glass (-1: the panel's own):
  //   x_offset: 0 or 8, sources the picture is moved by across the RAM (some flex-cable
  //     revisions of the 2.13" and 2.9" SSD1680 glass need 8); SSD16xx panels only;
  //   vcom: the VCOM register byte (command 0x2C), 0 .. 255, sent in place of the panel's own
  //     (the host-waveform panels send one with their settings), or after the wake on a panel
  //     whose controller keeps its own; SSD16xx panels only.
  int x_offset = -1;
  int vcom = -1;
  // The waveform of a panel that takes it from the host (PanelInfo::waveform_bytes): exactly
  // that many bytes, as command 0x32 takes them. The caller owns the bytes; they must live as
  // long as the Panel. open() refuses a waveform of another length, one given to a panel that
  // holds its own, and one that is not DC balanced. The balance check, for the layouts of
  // 5 LUTs x G groups (SSD1680: 153 bytes, G = 12; SSD1675A: 70, G = 7; SSD1675B: 100, G = 10),
  // bytes 0 .. 5G - 1 the phase voltages (LUT l, group g at byte l * G + g; phases A-D in bits
  // 7:6 .. 1:0: 00 VSS 0, 01 VSH1 +1, 10 VSL -1, 11 VSH2 +1) followed by each group's timing:
  //   SSD1680 (7 bytes: TP A, TP B, SR AB, TP C, TP D, SR CD, RP), a phase's weight is
  //     TP x (SR of its pair + 1) x (RP + 1);
  //   SSD1675A/B (5 bytes: TP A, TP B, TP C, TP D, RP), TP x (RP + 1);
  // and for each of the 5 LUTs the sum over groups and phases of voltage x weight must be 0.
  // (Whether a repeat count of n runs n or n + 1 times is not known: n + 1 is taken.)
  std::span<const std::uint8_t> waveform = {};
};

// Why the last Panel::show() did what it did.
enum class ShowReason : unsigned char {
  none,       // no show() yet
  unchanged,  // the glass shows the picture already: nothing was sent
  changed,    // a partial refresh of the changed area
  first,      // the glass was not known (first show() after open()): the whole glass
  count,      // a clean-up: RefreshPolicy::full_every partial refreshes since the last one
  time,       // a clean-up: RefreshPolicy::full_after_minutes since the last one
  area,       // a clean-up: the changed area was more than RefreshPolicy::full_share
};

// The panel's refreshes since open(), made by show(), refresh() and clear() alike.
struct RefreshCounts {
  int partial_since_cleanup = 0;  // partial refreshes since the last clean-up refresh
  // Milliseconds since the last clean-up refresh, or since open() before the first one.
  std::uint64_t ms_since_cleanup = 0;
  unsigned full = 0;  // refreshes of each mode
  unsigned fast = 0;
  unsigned partial = 0;
  unsigned unchanged = 0;  // show() calls that sent nothing
  ShowReason last_reason = ShowReason::none;
  int last_windows = 0;  // RAM windows the last show() wrote, 0 when it sent nothing
  Rect last_area;        // the area the last show() covered (aligned), empty when none
};

class Panel {
 public:
  // Opens the GPIO chip, claims the three lines (reset and data/command as outputs, busy as an
  // input with pull-up) and opens SPI. The panel itself is woken by the first refresh. Errors:
  // board_unknown, gpiochip_not_found, gpiochip_denied, gpiochip_failed, line_busy,
  // line_flags_refused, line_failed, spi_not_found, spi_denied, spi_failed; invalid_argument
  // for a config PanelConfig refuses or a RefreshPolicy out of range. A second open() on
  // the wiring of a Panel still open gives line_busy (the kernel refuses a line claimed twice)
  // and leaves the open one as it was. Before anything is claimed: invalid_argument for an
  // unknown panel id (the message lists the known ones), a bad x_offset or vcom, or a waveform
  // that is missing, of the wrong length or not DC balanced (see PanelConfig::waveform).
  static Result<Panel> open(const PanelConfig &config = {});

  // The panel opened, and its glass: a Frame or Canvas given to it must have this shape
  // (Canvas(panel.shape())); another one is refused with invalid_argument.
  const PanelInfo &info() const { return *info_; }
  const FrameShape &shape() const { return info_->shape; }
  int width() const { return info_->shape.width; }
  int height() const { return info_->shape.height; }

  // Shows `frame` on the whole glass, waking the panel first when it sleeps. Errors:
  // panel_not_ready (busy past busy_timeout_ms), busy_unreadable, no_link (a refresh did not
  // start: check the wiring of DIN, CLK, CS and DC), spi_write_failed, line_failed,
  // interrupted (request_stop(); the panel is idle), invalid_argument (a moved-from Panel, a
  // frame of another shape than the panel's, red on a black/white panel, a refresh kind the
  // panel has none of: PanelInfo::refreshes). Nothing is sent then.
  Error refresh(const Frame &frame, Refresh mode = Refresh::full);
  // Shows the part of `frame` in `area`; the rest of the glass keeps its picture. `area` is
  // clipped to the glass; an empty one, or one wholly off the glass, is refused
  // (invalid_argument) and nothing is sent. The panel takes whole bytes of 8 sources, so the
  // area grows to whole 8-pixel bands across them: see aligned(). A panel without RAM windows
  // (213-uc8151d) gets the whole frame.
  // The first refresh after open(), and the one after an interrupted one, shows the whole frame.
  Error refresh(const Frame &frame, Rect area, Refresh mode = Refresh::partial);
  // The same for a canvas (include/epd213/canvas.h): its picture, and `area` in the canvas's
  // own coordinates (whatever its rotation), mapped to the glass with Canvas::to_glass().
  Error refresh(const Canvas &canvas, Refresh mode = Refresh::full);
  Error refresh(const Canvas &canvas, Rect area, Refresh mode = Refresh::partial);
  // Shows `frame` on the whole glass, refreshing only what differs from what the glass shows
  // (the driver knows: it sent it), in the refresh RefreshPolicy chooses. A picture the glass
  // shows already sends nothing. The changed area grows as aligned() says; changes far apart
  // may go out as several windows before one refresh (RefreshPolicy::max_windows). counts()
  // tells what it did. Errors as refresh(); after a failure the next show() redraws the whole
  // glass. On a panel without partial refresh (the tri-colour ones) every change is shown with
  // a full refresh.
  Error show(const Frame &frame);
  // The same for a canvas's picture.
  Error show(const Canvas &canvas);
  // Makes the whole glass white with a full refresh. Errors as refresh().
  Error clear();
  // Puts the panel into deep sleep (it keeps its picture and its memory). Does nothing when it
  // already sleeps. A panel not touched since open() is held in reset, but what it did before
  // this program is unknown, so it is woken (a reset pulse and a busy wait) and put to sleep.
  // After a failed refresh it first waits for the busy line: a panel still busy stays awake
  // and sleep() fails. The next refresh wakes it. Errors: panel_not_ready, busy_unreadable,
  // spi_write_failed, line_failed.
  Error sleep();

  // The area a refresh of `area` covers on the default panel: `area` clipped to the glass, y
  // grown to the bands y = 0-1, 2-9, 10-17, ..., 114-121 (the panel's bytes of sources
  // 120-127, 112-119, ...).
  static Rect aligned(Rect area);
  // The same on a glass of `shape`: grown to whole bytes of 8 sources (bands in y where x runs
  // along the gates, in x otherwise).
  static Rect aligned(Rect area, const FrameShape &shape);

  // Whether the panel is not awake: in deep sleep, or held in reset since open() (the first
  // refresh wakes it).
  bool asleep() const;
  // What the panel's controller is set up for: nothing (asleep or not woken yet), the full
  // and partial waveforms, or also the fast one.
  enum class Setup : unsigned char { none, normal, fast };
  Setup setup() const;
  // The refreshes so far and what the last show() did.
  RefreshCounts counts() const;
  const RefreshPolicy &policy() const { return policy_; }

  // A moved-from Panel is closed: its operations fail with invalid_argument.
  Panel(Panel &&other) noexcept;
  Panel &operator=(Panel &&other) noexcept;
  Panel(const Panel &) = delete;
  Panel &operator=(const Panel &) = delete;
  // An awake panel goes into deep sleep (not after a failure of the link, when it may still be
  // busy); the lines, SPI and the GPIO chip are released.
  ~Panel();

 private:
  struct Link;  // the state of the link to the panel (panel.cpp); it shuts the link down when
                // destroyed

  explicit Panel(std::unique_ptr<Link> link);
  // Writes the picture byte_at() gives into `count` areas, then one refresh in `mode`; keeps
  // glass_ and counts_ in step.
  template <typename ByteAt>
  Error refresh_areas(const Rect *areas, int count, Refresh mode, ByteAt byte_at);
  Error accepts(const Frame &frame, Refresh mode) const;
  void counted(Refresh mode);
  bool is_open() const;

  std::unique_ptr<Link> link_;  // null once moved from
  const PanelInfo *info_ = nullptr;
  RefreshPolicy policy_;
  Rotation rotation_ = Rotation::deg0;  // PanelConfig::rotation
  Frame glass_{};    // what the glass shows, while the link knows the panel's memory
  Frame scratch_{};  // show()'s frame with the panel's planes, when the caller's has fewer
  RefreshCounts counts_;
  std::uint64_t cleanup_ns_ = 0;  // monotonic time of the last clean-up refresh, or open()
};

}  // namespace epd213
