/*
 * Drives the panel over a Link by turning protocol steps into SPI bytes, with busy waits, a reset
 * pulse and deep sleep around them. The initialisations go through run(), which resets and waits
 * as the sequence asks and then hands its steps to send(); update() joins at send(). Steps reach
 * the bus through transfer(), and the first error ends the chain and goes back to the caller. The
 * Link's flags carry state between calls, and shut_down() reads them to decide whether the panel
 * can still be put to sleep. open_lines_and_spi() comes before any traffic, on a chip handle that
 * is already open.
 */
#include "panel_core.h"

namespace epd213::detail {

namespace {

// Whether the link itself failed (as opposed to a stop request).
Error noted(Link &link, Error e) {
  // A stop request leaves the flag alone because the panel is idle by then, so shut_down() can
  // still send deep sleep. reset_pulse() clears the flag.
  if (!e.ok() && e.code() != Errc::interrupted) link.failed = true;
  return e;
}

}  // namespace

Error interrupted() { return Error(Errc::interrupted, "stopped on request, with the panel idle"); }

Error transfer(Link &link, int level, const std::uint8_t *bytes, std::size_t count) {
  // The line must be at its level before the first bit goes out, since the controller uses it to
  // tell commands from data.
  if (Error e = write_line(link.chip, link.dc_pin, level, "panel data/command"); !e.ok()) return e;
  return spi_write(link.spi, bytes, count);
}

Error command(Link &link, Command c) { return command(link, opcode(c)); }
Error command(Link &link, std::uint8_t byte) { return transfer(link, 0, &byte, 1); }
Error data(Link &link, std::uint8_t byte) { return transfer(link, 1, &byte, 1); }

Error send(Link &link, const Step &step) {
  if (Error e = command(link, step.command); !e.ok()) return e;
  for (std::uint8_t i = 0; i < step.count; ++i) {
    // The gap comes before every byte, the first included: three data bytes with a 10 ms gap add
    // 30 ms.
    if (step.data_gap_ms > 0) sleep_ms(step.data_gap_ms);
    if (Error e = data(link, step.data[i]); !e.ok()) return e;
  }
  switch (step.then) {
    case Then::next: return {};
    case Then::wait_refresh:
      // Seeing busy first matters: a busy_wait() straight after activation could read the line
      // before the panel raises it and take the refresh for finished.
      if (Error e = refresh_started(link); !e.ok()) return e;
      return busy_wait(link);
    case Then::wait_ready: return busy_wait(link);
  }
  return {};
}

Error send(Link &link, const Step *steps, std::size_t count) {
  for (std::size_t s = 0; s < count; ++s)
    if (Error e = send(link, steps[s]); !e.ok()) return e;
  return {};
}

Error run(Link &link, const Sequence &sequence) {
  if (sequence.reset_first)
    if (Error e = reset_pulse(link); !e.ok()) return e;
  if (sequence.wait_after_reset)
    if (Error e = busy_wait(link); !e.ok()) return e;
  return send(link, sequence.steps, sequence.count);
}

namespace {
const char *level_name(int level) { return level != 0 ? "high" : "low"; }
}  // namespace

Error busy_wait(Link &link) {
  const std::uint64_t start = monotonic_ns();
  // Widened before multiplying: in 32 bits, a timeout of 4295 ms or more would overflow as
  // nanoseconds.
  const std::uint64_t limit = std::uint64_t{link.busy_timeout_ms} * 1'000'000u;
  for (;;) {
    Result<int> level = read_line(link.chip, link.busy_pin, "busy");
    if (!level.ok()) return noted(link, level.error());
    if (*level != link.busy_level) break;
    const std::uint64_t waited = monotonic_ns() - start;
    // Checked after the read, so a timeout of 0 still succeeds if the first read finds the panel
    // idle.
    if (waited >= limit)
      return noted(
          link, Error(Errc::panel_not_ready,
                      "panel not ready: busy line (GPIO %d) still %s after %g s; is the "
                      "panel connected and powered?",
                      link.busy_pin, level_name(link.busy_level), link.busy_timeout_ms / 1000.0));
    if (waited >= kSpinNs) sleep_s(kPollSleepS);
  }
  // Asked only once the line reads idle, so a stop never abandons a panel in mid-refresh.
  if (stop_requested()) return interrupted();
  return {};
}

Error refresh_started(Link &link) {
  const std::uint64_t start = monotonic_ns();
  for (;;) {
    Result<int> level = read_line(link.chip, link.busy_pin, "busy");
    if (!level.ok()) return noted(link, level.error());
    if (*level == link.busy_level) return {};
    const std::uint64_t waited = monotonic_ns() - start;
    if (waited >= kRefreshStartNs)
      return noted(link, Error(Errc::no_link,
                               "the panel did not start the refresh: busy line (GPIO %d) stayed "
                               "%s; check the wiring of DIN, CLK, CS and DC",
                               link.busy_pin, level_name(1 - link.busy_level)));
    if (waited >= kSpinNs) sleep_s(kPollSleepS);
  }
}

Error reset_pulse(Link &link) {
  if (Error e = write_line(link.chip, link.reset_pin, 0, "panel reset"); !e.ok()) return e;
  sleep_ms(10);
  if (Error e = write_line(link.chip, link.reset_pin, 1, "panel reset"); !e.ok()) return e;
  sleep_ms(10);
  // Reached only when both writes succeeded; a failed pulse leaves the flags as they were.
  link.out_of_reset = true;
  link.asleep = false;
  link.initialised = false;
  link.failed = false;
  return {};
}

// The temporary holding the steps lives until the full expression ends, so the array outlasts
// send().
Error update(Link &link, UpdateOption option) { return send(link, update_steps(option).steps); }

Error deep_sleep(Link &link) {
  const PanelDescriptor &panel = *link.panel;
  if (panel.controller->family == Family::uc8151) {
    const Step steps[] = {{uc8151::kPowerOff, 0, {}, Then::wait_ready},
                          {uc8151::kDeepSleep, 1, {uc8151::kSleepCheck}}};
    if (Error e = send(link, steps); !e.ok()) return e;
  } else if (Error e = send(link, Step{Command::deep_sleep, 1, {panel.sleep_mode}}); !e.ok()) {
    return e;
  }
  // Set only after the commands went out, so a failed attempt does not mark the panel asleep.
  link.asleep = true;
  link.initialised = false;
  link.fast_loaded = false;
  sleep_ms(kAfterDeepSleepMs);
  return {};
}

Error init_full(Link &link) {
  if (Error e = run(link, kInitFull); !e.ok()) return e;
  // run() cleared this flag in its reset pulse, so an error or stop partway leaves it false.
  link.initialised = true;
  return {};
}

Error init_fast(Link &link) {
  if (Error e = run(link, kInitFast); !e.ok()) return e;
  link.initialised = true;
  link.fast_loaded = true;
  return {};
}

Error init_drawing(Link &link) {
  if (Error e = run(link, kInitDrawing); !e.ok()) return e;
  link.initialised = true;
  return {};
}

Error open_lines_and_spi(Link &link, int spi_device, int spi_channel, int spi_hz) {
  const int lines[] = {link.reset_pin, link.dc_pin, link.busy_pin};
  for (int i = 0; i < 3; ++i) {
    Error e =
        i < 2 ? claim_output(link.chip, lines[i], 0, i == 0 ? "panel reset" : "panel data/command")
              : claim_input_pull_up(link.chip, lines[i], "panel busy");
    if (!e.ok()) {
      while (i-- > 0) free_line(link.chip, lines[i]);
      release(link);
      return e;
    }
  }
  // The reset line is low from its claim: the panel is held in reset, its state unknown.
  link.lines_claimed = true;
  link.out_of_reset = false;
  link.asleep = false;
  link.initialised = false;
  link.fast_loaded = false;
  link.ram_known = false;
  link.failed = false;
  Result<int> spi = open_spi(spi_device, spi_channel, spi_hz);
  if (!spi.ok()) {
    release(link);
    return spi.error();
  }
  link.spi = *spi;
  return {};
}

void release(Link &link) noexcept {
  close_spi(link.spi);
  link.spi = -1;
  if (link.lines_claimed) {
    free_line(link.chip, link.busy_pin);
    free_line(link.chip, link.dc_pin);
    free_line(link.chip, link.reset_pin);
    // Cleared along with the handles, so a second release() does not free the lines again.
    link.lines_claimed = false;
  }
  close_chip(link.chip);
  link.chip = -1;
}

void shut_down(Link &link) noexcept {
  if (link.spi >= 0 && link.lines_claimed && link.out_of_reset && !link.asleep && !link.failed)
    (void)deep_sleep(link);
  release(link);
}

}  // namespace epd213::detail
