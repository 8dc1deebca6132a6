// The panel core: sends the protocol (protocol.h) over a Link: byte framing, busy waits, the
// reset pulse, sequences of steps, update triggers, deep sleep. Every step returns an Error;
// nothing is printed and nothing stops the program. Allocation-free.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board_core.h"
#include "epd213/error.h"
#include "protocol.h"

namespace epd213::detail {

// The state of one panel link, shared by the core and its two faces.
struct Link {
  int chip = -1;  // lgpio handles, -1 when not open
  int spi = -1;
  int reset_pin = kDefaults.reset_pin;
  int dc_pin = kDefaults.dc_pin;
  int busy_pin = kDefaults.busy_pin;
  std::uint32_t busy_timeout_ms = kDefaults.busy_timeout_ms;
  // The panel driven, and its revision's settings: the picture's offset in RAM X bytes, the
  // VCOM byte (-1: the panel's own), the host waveform (caller-owned; empty: none).
  const PanelDescriptor *panel = &kPanels[0];
  int x_offset_bytes = 0;
  int vcom = -1;
  const std::uint8_t *waveform = nullptr;
  std::size_t waveform_size = 0;
  // The busy line's level while the panel is busy (the controller's: 1 on SSD16xx, 0 on UC8151).
  int busy_level = 1;
  // The most data bytes one SPI transfer of send_data() carries, 1 .. kMaxTransfer.
  std::size_t transfer_bytes = kMaxTransfer;

  bool lines_claimed = false;
  bool out_of_reset = false;  // the reset line went high since it was claimed low
  bool asleep = false;        // deep sleep sent, no reset since
  bool initialised = false;   // an initialisation ran since the last reset
  bool fast_loaded = false;   // the fast waveform is loaded (the next 0xC7 is a fast refresh)
  bool ram_known = false;     // both RAM planes hold what the glass shows
  bool failed = false;        // the last operation failed on the link: the panel may be busy
};

// After master activation the busy line must rise within this time, else nothing reaches
// the panel.
inline constexpr std::uint64_t kRefreshStartNs = 50'000'000;
// A busy wait reads the line back to back this long, then sleeps kPollSleepS between reads.
inline constexpr std::uint64_t kSpinNs = 100'000;
inline constexpr double kPollSleepS = 0.001;

Error interrupted();

// One SPI transfer of `count` bytes (1 .. kMaxTransfer) after a write of the data/command line
// (`level` 0: command bytes, 1: data bytes).
Error transfer(Link &link, int level, const std::uint8_t *bytes, std::size_t count);

// A command byte or a data byte: a transfer of its own.
Error command(Link &link, Command c);
Error command(Link &link, std::uint8_t byte);
Error data(Link &link, std::uint8_t byte);

// `count` data bytes, byte i being byte_at(i), in transfers of up to link.transfer_bytes bytes.
// Stops with interrupted between two transfers on a stop request.
template <typename ByteAt>
Error send_data(Link &link, std::size_t count, ByteAt byte_at) {
  const std::size_t most = link.transfer_bytes < 1              ? 1
                           : link.transfer_bytes > kMaxTransfer ? kMaxTransfer
                                                                : link.transfer_bytes;
  std::uint8_t buffer[kMaxTransfer];
  for (std::size_t done = 0; done < count;) {
    if (done > 0 && stop_requested()) {
      link.ram_known = false;
      return interrupted();
    }
    const std::size_t n = count - done < most ? count - done : most;
    for (std::size_t i = 0; i < n; ++i) buffer[i] = byte_at(done + i);
    if (Error e = transfer(link, 1, buffer, n); !e.ok()) return e;
    done += n;
  }
  return {};
}

// Each step: its command, its data bytes (with the step's sleep before each), then what the
// step says follows.
Error send(Link &link, const Step *steps, std::size_t count);
template <std::size_t N>
Error send(Link &link, const Step (&steps)[N]) {
  return send(link, steps, N);
}
Error send(Link &link, const Step &step);
// A sequence: the reset pulse and busy wait it asks for, then its steps.
Error run(Link &link, const Sequence &sequence);

// Returns once the busy line reads not busy (link.busy_level's other level): a brief spin, then a
// read every millisecond. Fails with busy_unreadable, or panel_not_ready after
// link.busy_timeout_ms, naming the level it waited to see go. A stop request is honoured once
// the wait has ended (interrupted).
Error busy_wait(Link &link);
// After master activation: the busy line must read busy within kRefreshStartNs (no_link otherwise).
Error refresh_started(Link &link);

// Reset line low 10 ms, high 10 ms: the panel leaves deep sleep.
Error reset_pulse(Link &link);
// Update control 2 with `option`, master activation, the check that the refresh started, the
// busy wait.
Error update(Link &link, UpdateOption option);
// Deep sleep mode 0x01 (RAM kept), then 100 ms; on a UC8151 power off, a busy wait, then deep
// sleep with its check code.
Error deep_sleep(Link &link);

// The three initialisations of the demo's driver, byte for byte: full-frame pictures (X counting
// down from byte 15), the same with the fast waveform loaded, and drawing mode (X counting up).
Error init_full(Link &link);
Error init_fast(Link &link);
Error init_drawing(Link &link);

// Claims the three lines (reset and data/command low, busy with pull-up) on link.chip, then
// opens SPI into link.spi. On failure what was claimed is released again.
Error open_lines_and_spi(Link &link, int spi_device, int spi_channel, int spi_hz);
// Releases the lines, SPI and the chip.
void release(Link &link) noexcept;
// Deep sleep when the panel is awake and idle; then release().
void shut_down(Link &link) noexcept;

}  // namespace epd213::detail
