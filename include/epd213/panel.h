// The panel: a 2.13-inch 122 x 250 black/white e-paper panel on a Raspberry Pi's 40-pin header,
// reached over SPI and three GPIO lines.
//
//   epd213::Result<epd213::Panel> panel = epd213::Panel::open();
//   if (!panel.ok()) { std::fprintf(stderr, "%s\n", panel.error().message()); return 1; }
//   epd213::Error e = panel->refresh(frame);  // full refresh of the whole glass
//   e = panel->refresh(frame, {10, 40, 80, 30}, epd213::Refresh::partial);  // only that area
//
// Coordinates are the landscape view of the glass (epd213/geometry.h): 250 across, 122 down.
// Every operation returns an Error; none prints, throws or stops the program. Operations wait
// for the panel: a full refresh takes about 3 s, a fast one 1.5 s, a partial one 0.4 s.
#pragma once

#include <cstdint>

#include "epd213/detail/link.h"
#include "epd213/error.h"
#include "epd213/geometry.h"

namespace epd213 {

class Canvas;

// The wiring. The defaults are the usual one: reset on GPIO 17, data/command on GPIO 25, busy
// on GPIO 24 (BCM numbers), SPI 0.0 (/dev/spidev0.0) at 8 MHz.
struct PanelConfig {
  // N of /dev/gpiochipN, or -1: find the 40-pin header's chip by its label (pinctrl-rp1 on a
  // Pi 5, pinctrl-bcm2711 on a Pi 4, pinctrl-bcm2835 on earlier models), whatever its number.
  int gpiochip = -1;
  int reset_pin = 17;
  int dc_pin = 25;
  int busy_pin = 24;
  int spi_device = 0;
  int spi_channel = 0;
  int spi_hz = 8'000'000;
  // Longest wait for the panel to finish a step, in milliseconds of a monotonic clock.
  std::uint32_t busy_timeout_ms = 10'000;
};

// How the glass is redrawn.
enum class Refresh : unsigned char {
  full,     // every pixel driven black and white: no ghosting, flashes, about 3 s
  fast,     // the same with a shorter waveform, about 1.5 s
  partial,  // only changed pixels driven: no flashing, about 0.4 s; after five or so, do a full
            // refresh to clear the ghosting
};

// Asks every panel operation in progress (in any thread, or from a signal handler: it is
// async-signal-safe) to end with Errc::interrupted at its next safe point: after the current
// busy wait, or between two SPI transfers of a frame. The panel is never left busy; sleep()
// and the destructor still work. The request stays until the program ends.
void request_stop() noexcept;
// Whether request_stop() was called.
bool stop_requested() noexcept;

class Panel {
 public:
  // Opens the GPIO chip, claims the three lines (reset and data/command as outputs, busy as an
  // input with pull-up) and opens SPI. The panel itself is woken by the first refresh. Errors:
  // board_unknown, gpiochip_not_found, gpiochip_denied, gpiochip_failed, line_busy,
  // line_flags_refused, line_failed, spi_not_found, spi_denied, spi_failed.
  static Result<Panel> open(const PanelConfig &config = {});

  // Shows `frame` on the whole glass, waking the panel first when it sleeps. Errors:
  // panel_not_ready (busy past busy_timeout_ms), busy_unreadable, no_link (a refresh did not
  // start: check the wiring of DIN, CLK, CS and DC), spi_write_failed, line_failed,
  // interrupted (request_stop(); the panel is idle), invalid_argument (a moved-from Panel).
  Error refresh(const Frame &frame, Refresh mode = Refresh::full);
  // Shows the part of `frame` in `area`; the rest of the glass keeps its picture. `area` is
  // clipped to the glass; an empty one does nothing. The panel takes whole bytes of 8 sources
  // across its short side, so the area grows to whole 8-pixel bands in y: see aligned().
  // The first refresh after open(), and the one after an interrupted one, shows the whole frame.
  Error refresh(const Frame &frame, Rect area, Refresh mode = Refresh::partial);
  // The same for a canvas (include/epd213/canvas.h): its picture, and `area` in the canvas's
  // own coordinates (whatever its rotation), mapped to the glass with Canvas::to_glass().
  Error refresh(const Canvas &canvas, Refresh mode = Refresh::full);
  Error refresh(const Canvas &canvas, Rect area, Refresh mode = Refresh::partial);
  // Makes the whole glass white with a full refresh. Errors as refresh().
  Error clear();
  // Puts the panel into deep sleep (it keeps its picture and its memory). Does nothing when it
  // already sleeps. A panel not touched since open() is held in reset, but what it did before
  // this program is unknown, so it is woken (a reset pulse and a busy wait) and put to sleep.
  // After a failed refresh it first waits for the busy line: a panel still busy stays awake
  // and sleep() fails. The next refresh wakes it. Errors: panel_not_ready, busy_unreadable,
  // spi_write_failed, line_failed.
  Error sleep();

  // The area a refresh of `area` covers: `area` clipped to the glass, y grown to the bands
  // y = 0-1, 2-9, 10-17, ..., 114-121 (the panel's bytes of sources 120-127, 112-119, ...).
  static Rect aligned(Rect area);

  // Whether the panel is not awake: in deep sleep, or held in reset since open() (the first
  // refresh wakes it).
  bool asleep() const;
  // What the panel's controller is set up for: nothing (asleep or not woken yet), the full
  // and partial waveforms, or also the fast one.
  enum class Setup : unsigned char { none, normal, fast };
  Setup setup() const;

  Panel(Panel &&other) noexcept;
  Panel &operator=(Panel &&other) noexcept;
  Panel(const Panel &) = delete;
  Panel &operator=(const Panel &) = delete;
  // An awake panel goes into deep sleep (not after a failure of the link, when it may still be
  // busy); the lines, SPI and the GPIO chip are released.
  ~Panel();

 private:
  Panel() = default;
  void release() noexcept;
  detail::Link link_;
};

}  // namespace epd213
