#include "panel_core.h"

namespace epd213::detail {

namespace {

Error write_byte(Link &link, std::uint8_t byte, int level) {
  if (Error e = write_line(link.chip, link.dc_pin, level, "panel data/command"); !e.ok()) return e;
  return spi_write(link.spi, &byte, 1);
}

// Driver output control for 250 gates, with 10 ms before each data byte.
Error driver_output_slow(Link &link) {
  if (Error e = command(link, Command::driver_output_control); !e.ok()) return e;
  for (std::uint8_t byte : {std::uint8_t{0xF9}, std::uint8_t{0x00}, std::uint8_t{0x00}}) {
    sleep_ms(10);
    if (Error e = data(link, byte); !e.ok()) return e;
  }
  return {};
}

// The start of the full-refresh and drawing-mode initialisations: hardware and software reset,
// each waited for, then driver output control.
Error reset_and_drive_250_gates(Link &link) {
  if (Error e = reset_pulse(link); !e.ok()) return e;
  if (Error e = busy_wait(link); !e.ok()) return e;
  if (Error e = command(link, Command::software_reset); !e.ok()) return e;
  if (Error e = busy_wait(link); !e.ok()) return e;
  return driver_output_slow(link);
}

// Whether the link itself failed (as opposed to a stop request).
Error noted(Link &link, Error e) {
  if (!e.ok() && e.code() != Errc::interrupted) link.failed = true;
  return e;
}

}  // namespace

Error interrupted() {
  return Error(Errc::interrupted, "stopped on request, with the panel idle");
}

Error command(Link &link, Command c) { return write_byte(link, opcode(c), 0); }
Error command(Link &link, std::uint8_t byte) { return write_byte(link, byte, 0); }
Error data(Link &link, std::uint8_t byte) { return write_byte(link, byte, 1); }

Error send(Link &link, const Step *steps, std::size_t count) {
  for (std::size_t s = 0; s < count; ++s) {
    const Step &step = steps[s];
    if (Error e = command(link, step.command); !e.ok()) return e;
    for (std::uint8_t i = 0; i < step.count; ++i)
      if (Error e = data(link, step.data[i]); !e.ok()) return e;
    if (step.command == Command::master_activation)
      if (Error e = refresh_started(link); !e.ok()) return e;
    if (step.busy_after)
      if (Error e = busy_wait(link); !e.ok()) return e;
  }
  return {};
}

Error busy_wait(Link &link) {
  const std::uint64_t start = monotonic_ns();
  const std::uint64_t limit = std::uint64_t{link.busy_timeout_ms} * 1'000'000u;
  for (;;) {
    Result<int> level = read_line(link.chip, link.busy_pin, "busy");
    if (!level.ok()) return noted(link, level.error());
    if (*level == 0) break;
    const std::uint64_t waited = monotonic_ns() - start;
    if (waited >= limit)
      return noted(link, Error(Errc::panel_not_ready,
                               "panel not ready: busy line (GPIO %d) still high after %g s; is the "
                               "panel connected and powered?",
                               link.busy_pin, link.busy_timeout_ms / 1000.0));
    if (waited >= kSpinNs) sleep_s(kPollSleepS);
  }
  if (stop_requested()) return interrupted();
  return {};
}

Error refresh_started(Link &link) {
  const std::uint64_t start = monotonic_ns();
  for (;;) {
    Result<int> level = read_line(link.chip, link.busy_pin, "busy");
    if (!level.ok()) return noted(link, level.error());
    if (*level == 1) return {};
    const std::uint64_t waited = monotonic_ns() - start;
    if (waited >= kRefreshStartNs)
      return noted(link, Error(Errc::no_link,
                               "the panel did not start the refresh: busy line (GPIO %d) stayed "
                               "low; check the wiring of DIN, CLK, CS and DC",
                               link.busy_pin));
    if (waited >= kSpinNs) sleep_s(kPollSleepS);
  }
}

Error reset_pulse(Link &link) {
  if (Error e = write_line(link.chip, link.reset_pin, 0, "panel reset"); !e.ok()) return e;
  sleep_ms(10);
  if (Error e = write_line(link.chip, link.reset_pin, 1, "panel reset"); !e.ok()) return e;
  sleep_ms(10);
  link.out_of_reset = true;
  link.asleep = false;
  link.initialised = false;
  link.failed = false;
  return {};
}

Error update(Link &link, UpdateOption option) {
  const Step steps[] = {{Command::update_control_2, 1, {option_byte(option)}, false},
                        {Command::master_activation, 0, {}, true}};
  return send(link, steps);
}

Error deep_sleep(Link &link) {
  const Step steps[] = {{Command::deep_sleep, 1, {0x01}, false}};
  if (Error e = send(link, steps); !e.ok()) return e;
  link.asleep = true;
  link.initialised = false;
  link.fast_loaded = false;
  sleep_ms(100);
  return {};
}

Error init_full(Link &link) {
  static constexpr Step setup[] = {
      {Command::data_entry_mode, 1, {0x02}, false},                // X down, Y up
      {Command::ram_x_range, 2, {0x0F, 0x00}, false},              // bytes 15..0
      {Command::ram_y_range, 4, {0x00, 0x00, 0xF9, 0x00}, false},  // rows 0..249
      {Command::ram_x_counter, 1, {0x0F}, false},
      {Command::ram_y_counter, 2, {0x00, 0x00}, false},
      {Command::border_waveform, 1, {0x05}, false},
      {Command::update_control_1, 2, {0x00, 0x80}, false},
      {Command::temperature_sensor, 1, {0x80}, true},              // the internal sensor
  };
  if (Error e = reset_and_drive_250_gates(link); !e.ok()) return e;
  if (Error e = send(link, setup); !e.ok()) return e;
  link.initialised = true;
  return {};
}

Error init_fast(Link &link) {
  static constexpr Step setup[] = {
      {Command::software_reset, 0, {}, true},
      {Command::driver_output_control, 3, {0x27, 0x01, 0x00}, false},
      {Command::data_entry_mode, 1, {0x02}, false},                // X down, Y up
      {Command::ram_x_range, 2, {0x0F, 0x00}, false},              // bytes 15..0
      {Command::ram_y_range, 4, {0x00, 0x00, 0xF9, 0x00}, false},  // rows 0..249
      {Command::temperature_sensor, 1, {0x80}, false},             // the internal sensor
      {Command::update_control_2, 1, {option_byte(UpdateOption::load_waveform)}, false},
      {Command::master_activation, 0, {}, true},
      {Command::ram_x_counter, 1, {0x0F}, false},
      {Command::ram_y_counter, 2, {0x00, 0x00}, false},
      {Command::temperature_write, 2, {0x64, 0x00}, false},        // 100 degrees
      {Command::update_control_2, 1, {option_byte(UpdateOption::load_for_register)}, false},
      {Command::master_activation, 0, {}, true},
  };
  if (Error e = reset_pulse(link); !e.ok()) return e;
  if (Error e = send(link, setup); !e.ok()) return e;
  link.initialised = true;
  link.fast_loaded = true;
  return {};
}

Error init_drawing(Link &link) {
  static constexpr Step setup[] = {
      {Command::data_entry_mode, 1, {0x03}, false},                // X up, Y up
      {Command::ram_x_range, 2, {0x00, 0x0F}, false},              // bytes 0..15
      {Command::ram_y_range, 4, {0x00, 0x00, 0xF9, 0x00}, false},  // rows 0..249
      {Command::border_waveform, 1, {0x05}, false},
      {Command::temperature_sensor, 1, {0x80}, false},             // the internal sensor
      {Command::ram_x_counter, 1, {0x00}, false},
      {Command::ram_y_counter, 2, {0x00, 0x00}, true},
  };
  if (Error e = reset_and_drive_250_gates(link); !e.ok()) return e;
  if (Error e = send(link, setup); !e.ok()) return e;
  link.initialised = true;
  return {};
}

Error open_lines_and_spi(Link &link, int spi_device, int spi_channel, int spi_hz) {
  const int lines[] = {link.reset_pin, link.dc_pin, link.busy_pin};
  for (int i = 0; i < 3; ++i) {
    Error e = i < 2 ? claim_output(link.chip, lines[i], 0, i == 0 ? "panel reset" : "panel data/command")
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
