// The controller model. Each byte is taken with the data/command level of its moment: a command
// byte starts a command, data bytes collect its parameters, and the command is applied from
// the table below once its data is complete. Misuse is reported, never fatal.
#include "panel_model.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <type_traits>

namespace epdsim {

namespace {

constexpr uint64_t kOpen = std::numeric_limits<uint64_t>::max();

// Address counter widths (the datasheet's register widths: 6-bit X, 9-bit Y). A counter that
// steps past either end of its register wraps around it.
constexpr int kXModulo = 64;
constexpr int kYModulo = 512;

constexpr int16_t kInternalSensor16ths = 25 * 16;  // the internal sensor reads 25 degC
constexpr int16_t kFastFrom16ths = 80 * 16;        // mode 1 from 80 degC is the fast waveform

std::string hex(int value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", value & 0xFF);
  return buf;
}

uint8_t reversed(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

constexpr int opcode(PanelModel::Opcode o) { return static_cast<uint8_t>(o); }

size_t cell(int x_byte, int row) { return static_cast<size_t>(row) * kRamXBytes + x_byte; }

}  // namespace

// The controller's command set as the datasheet gives it: byte, name and data byte count.
const PanelModel::Command PanelModel::kCommands[] = {
    {Opcode::driver_output_control, "driver output control", 3, &PanelModel::driver_output},
    {Opcode::deep_sleep, "deep sleep mode", 1, &PanelModel::deep_sleep},
    {Opcode::data_entry_mode, "data entry mode", 1, &PanelModel::data_entry},
    {Opcode::software_reset, "software reset", 0, &PanelModel::software_reset},
    {Opcode::temperature_sensor, "temperature sensor selection", 1, &PanelModel::sensor_select},
    {Opcode::temperature_write, "temperature register write", 2, &PanelModel::temperature_write},
    {Opcode::master_activation, "master activation", 0, &PanelModel::master_activation},
    {Opcode::update_control_1, "display update control 1", 2, &PanelModel::update_control1},
    {Opcode::update_control_2, "display update control 2", 1, &PanelModel::update_control2},
    {Opcode::write_bw_ram, "write black/white RAM", kAnyCount, &PanelModel::write_ram},
    {Opcode::write_old_ram, "write old RAM", kAnyCount, &PanelModel::write_ram},
    {Opcode::border_waveform, "border waveform control", 1, &PanelModel::border},
    {Opcode::ram_x_range, "RAM X address range", 2, &PanelModel::x_window},
    {Opcode::ram_y_range, "RAM Y address range", 4, &PanelModel::y_window},
    {Opcode::ram_x_counter, "RAM X address counter", 1, &PanelModel::x_counter},
    {Opcode::ram_y_counter, "RAM Y address counter", 2, &PanelModel::y_counter},
};

const PanelModel::Command *PanelModel::find_command(uint8_t value) {
  for (const Command &c : kCommands)
    if (opcode(c.opcode) == value) return &c;
  return nullptr;
}

PanelModel::PanelModel(const Wiring &wiring, bool keep_history)
    : wiring_(wiring),
      glass_(static_cast<size_t>(kGlassGates) * kGlassSources, 1),
      refreshes_(keep_history),
      events_(keep_history),
      busy_(keep_history) {
  fill_noise(Plane::black_white);
  fill_noise(Plane::old);
}

// A fixed pseudo-random pattern, the same every run, so RAM the program never writes shows
// up as noise on the glass.
void PanelModel::fill_noise(Plane plane) {
  uint32_t x = plane == Plane::black_white ? 0x2545F491u : 0x9E3779B9u;
  for (uint8_t &b : plane == Plane::black_white ? bw_ : old_) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 24);
  }
}

uint8_t PanelModel::ram(Plane plane, int x_byte, int row) const {
  if (x_byte < 0 || x_byte >= kRamXBytes || row < 0 || row >= kRamRows) return 0;
  return (plane == Plane::black_white ? bw_ : old_)[cell(x_byte, row)];
}

bool PanelModel::busy_at(uint64_t t_ns) const { return regs_.asleep || t_ns < busy_until_; }

bool PanelModel::report(ReportKind kind, uint64_t t_ns, int command, std::string text) {
  ++report_counts_[static_cast<int>(kind)];
  if (!reports_.empty() && !dropped_last_) {
    Report &last = reports_.back();
    if (last.kind == kind && last.command == command && last.text == text) {
      ++last.count;
      return true;
    }
  }
  // Once one is dropped, the last kept report is no longer the one before.
  dropped_last_ = reports_.size() >= kMaxReports;
  if (dropped_last_) return false;
  reports_.push_back(Report{kind, t_ns, command, std::move(text), 1});
  return true;
}

void PanelModel::set_busy(uint64_t t_ns, uint64_t duration_ns) {
  busy_until_ = t_ns + duration_ns;
  busy_.push({t_ns, busy_until_});
}

// ---- lines and link ----------------------------------------------------------------------

void PanelModel::line_changed(int gpio, int level, uint64_t t_ns) {
  const Wiring &w = wiring_;
  if (gpio == w.dc) {
    dc_ = level != 0;
  } else if (gpio == w.reset) {
    if (level == 0) {
      regs_.in_reset = true;
    } else if (regs_.in_reset) {
      regs_.in_reset = false;
      hardware_reset(t_ns);
    }
  }
}

void PanelModel::spi_opened(int baud, int flags) {
  const int mode = flags & 3;  // lgpio's spiFlags bits 0-1
  spi_bad_mode_ = mode != 0;
  if (spi_bad_mode_)
    report(ReportKind::driver_error, 0, -1,
           "SPI opened in mode " + std::to_string(mode) +
               "; the controller takes mode 0: bytes ignored");
  // Assumed: a clock above the limit still delivers the bytes; it is reported only.
  if (baud > static_cast<int>(kMaxSpiHz))
    report(ReportKind::driver_error, 0, -1,
           "SPI clock " + std::to_string(baud) + " Hz is above the controller's 20 MHz");
}

void PanelModel::spi_transfer(const uint8_t *bytes, size_t n, uint64_t t_ns, uint64_t ns_per_byte) {
  bytes_since_refresh_ += n;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t start = t_ns + i * ns_per_byte;
    byte(bytes[i], dc_, start, start + ns_per_byte);
  }
}

int PanelModel::drive_level(int gpio, uint64_t t_ns) {
  if (gpio != wiring_.busy) return -1;
  return busy_at(t_ns) ? 1 : 0;
}

void PanelModel::byte(uint8_t value, bool data, uint64_t t_start, uint64_t t_end) {
  if (!data) last_seen_ = value;
  if (catching_up_) count_catch_up(last_seen_, data);
  const int command = data ? last_seen_ : value;
  if (spi_bad_mode_) {
    report(ReportKind::driver_error, t_start, -1, "byte on a link not in SPI mode 0: ignored");
  } else if (regs_.in_reset) {
    report(ReportKind::driver_error, t_start, command, "byte while the reset line is low: ignored");
  } else if (regs_.asleep) {
    report(ReportKind::driver_error, t_start, command,
           "byte in deep sleep: ignored until a hardware reset");
  } else if (t_start < busy_until_) {
    // Assumed: the controller takes nothing while busy.
    report(ReportKind::driver_error, t_start, command, "byte while busy: ignored");
  } else if (data) {
    data_byte(value, t_end);
  } else {
    command_byte(value, t_end);
  }
}

void PanelModel::count_catch_up(int command, bool data) {
  switch (command) {
    case 0x44:
    case 0x45:
    case 0x4E:
    case 0x4F: ++addressing_; return;
    case 0x26:
      catch_up_bytes_ += addressing_ + 1;
      addressing_ = 0;
      return;
    default:
      if (!data) catching_up_ = false;  // the addressing before it is the next refresh's
      return;
  }
}

// ---- parsing -----------------------------------------------------------------------------

void PanelModel::close_command(uint64_t t_ns) {
  if (command_ && !applied_ && command_->count > 0 &&
      params_.size() < static_cast<size_t>(command_->count)) {
    report(ReportKind::driver_error, t_ns, opcode(command_->opcode),
           std::string(command_->name) + ": " + std::to_string(params_.size()) + " of " +
               std::to_string(command_->count) + " data bytes; not applied");
  }
  command_ = nullptr;
}

void PanelModel::command_byte(uint8_t value, uint64_t t_end) {
  close_command(t_end);
  opcode_ = value;
  params_.clear();
  applied_ = false;
  command_ = find_command(value);
  if (!command_) {
    report(ReportKind::not_modelled, t_end, value, "command not modelled: ignored with its data");
    return;
  }
  if (command_->count <= 0) apply(t_end);
}

void PanelModel::data_byte(uint8_t value, uint64_t t_end) {
  if (opcode_ < 0) {
    report(ReportKind::driver_error, t_end, -1, "data byte without a command: ignored");
    return;
  }
  if (!command_) return;  // data of a command that is not modelled
  if (command_->count == kAnyCount) {
    ram_write(value, t_end);
    return;
  }
  if (applied_) {
    report(ReportKind::driver_error, t_end, opcode(command_->opcode),
           std::string(command_->name) + ": more than " + std::to_string(command_->count) +
               " data bytes; the rest ignored");
    return;
  }
  params_.push_back(value);
  if (params_.size() == static_cast<size_t>(command_->count)) apply(t_end);
}

void PanelModel::apply(uint64_t t_ns) {
  applied_ = true;
  (this->*(command_->handler))(t_ns);
}

void PanelModel::finish(uint64_t t_ns) { close_command(t_ns); }

// ---- resets ------------------------------------------------------------------------------

void PanelModel::power_on_registers() {
  const bool asleep = regs_.asleep;
  const bool in_reset = regs_.in_reset;
  regs_ = Registers{};
  regs_.asleep = asleep;
  regs_.in_reset = in_reset;
}

// Assumed (as the program needs): registers, the loaded waveform and RAM are kept.
void PanelModel::hardware_reset(uint64_t t_ns) {
  close_command(t_ns);
  opcode_ = -1;
  last_seen_ = -1;
  if (regs_.asleep) {
    regs_.asleep = false;
    if (!busy_.empty() && busy_.back().second == kOpen) busy_.back().second = t_ns;
  } else if (t_ns < busy_until_) {
    // Assumed: a reset cuts the running sequence short.
    report(ReportKind::driver_error, t_ns, -1, "hardware reset while busy: the busy period ends");
    busy_until_ = t_ns;
    if (!busy_.empty()) busy_.back().second = t_ns;
  }
  events_.push({PanelEvent::Kind::hardware_reset, t_ns, 0, 0, 0});
}

// Datasheet: registers back to their defaults, RAM kept. Assumed: that includes the loaded
// waveform and the clock and analog state.
void PanelModel::software_reset(uint64_t t) {
  power_on_registers();
  set_busy(t, kSoftwareResetNs);
  events_.push({PanelEvent::Kind::software_reset, t, kSoftwareResetNs, 0, 0});
}

void PanelModel::deep_sleep(uint64_t t) {
  switch (params_[0] & 0x03) {  // datasheet: only bits 1-0 count
    case 0x00: return;          // normal mode: stays awake
    case 0x01: break;
    case 0x03:
      fill_noise(Plane::black_white);
      fill_noise(Plane::old);
      break;
    default:
      report(ReportKind::not_modelled, t, opcode(Opcode::deep_sleep),
             std::string(command_->name) + " " + hex(params_[0]) + ": ignored");
      return;
  }
  regs_.asleep = true;
  busy_.push({t, kOpen});
  events_.push({PanelEvent::Kind::deep_sleep, t, 0, static_cast<uint8_t>(params_[0] & 3), 0});
}

// ---- registers ---------------------------------------------------------------------------

void PanelModel::driver_output(uint64_t t) {
  regs_.gates = static_cast<uint16_t>((params_[0] | (params_[1] & 1) << 8) + 1);
  regs_.scan = params_[2] & 0x07;
  if (regs_.scan)
    report(ReportKind::not_modelled, t, opcode(Opcode::driver_output_control),
           "gate scan " + hex(regs_.scan) + " (GD/SM/TB): drawn as the default scan");
}

void PanelModel::data_entry(uint64_t) { regs_.data_entry = params_[0] & 0x07; }

void PanelModel::sensor_select(uint64_t) { regs_.sensor = params_[0]; }

void PanelModel::temperature_write(uint64_t) {
  int raw = params_[0] << 4 | params_[1] >> 4;  // 12 bits, two's complement, 1/16 degC
  if (raw & 0x800) raw -= 0x1000;
  regs_.temperature = static_cast<int16_t>(raw);
}

void PanelModel::update_control1(uint64_t t) {
  regs_.update_control1[0] = params_[0];
  regs_.update_control1[1] = params_[1];
  const int bw = params_[0] & 0x0F;
  if (bw != 0x0 && bw != 0x4 && bw != 0x8)
    report(ReportKind::not_modelled, t, opcode(Opcode::update_control_1),
           "black/white RAM option " + hex(bw) + ": drawn as normal");
  if (params_[0] >> 4)
    report(ReportKind::not_modelled, t, opcode(Opcode::update_control_1),
           "red RAM option " + hex(params_[0] >> 4) + ": kept, not drawn");
}

void PanelModel::update_control2(uint64_t) { regs_.update_option = params_[0]; }

void PanelModel::border(uint64_t) { regs_.border = params_[0]; }

void PanelModel::x_window(uint64_t) {
  regs_.x_start = params_[0] & 0x3F;
  regs_.x_end = params_[1] & 0x3F;
}

void PanelModel::y_window(uint64_t) {
  regs_.y_start = static_cast<uint16_t>(params_[0] | (params_[1] & 1) << 8);
  regs_.y_end = static_cast<uint16_t>(params_[2] | (params_[3] & 1) << 8);
}

void PanelModel::x_counter(uint64_t) { regs_.x_counter = params_[0] & 0x3F; }

void PanelModel::y_counter(uint64_t) {
  regs_.y_counter = static_cast<uint16_t>(params_[0] | (params_[1] & 1) << 8);
}

// ---- RAM ---------------------------------------------------------------------------------

void PanelModel::write_ram(uint64_t) {
  ram_plane_ = command_->opcode == Opcode::write_bw_ram ? Plane::black_white : Plane::old;
}

void PanelModel::ram_write(uint8_t value, uint64_t t_ns) {
  const int x = regs_.x_counter;
  const int y = regs_.y_counter;
  if (x < kRamXBytes && y < kRamRows) {
    // Assumed: pixel order follows the X direction; counting down, the byte is stored
    // bit-reversed so that its first bit lands on the highest source.
    const bool x_up = regs_.data_entry & 0x01;
    (ram_plane_ == Plane::black_white ? bw_ : old_)[cell(x, y)] = x_up ? value : reversed(value);
    if (ram_plane_ == Plane::black_white) {
      if (x < written_x0_) written_x0_ = x;
      if (x > written_x1_) written_x1_ = x;
      if (y < written_y0_) written_y0_ = y;
      if (y > written_y1_) written_y1_ = y;
    }
  } else {
    report(ReportKind::driver_error, t_ns, opcode(command_->opcode),
           "write outside the RAM: dropped");
  }
  step_counters();
}

void PanelModel::step_counters() {
  const bool x_up = regs_.data_entry & 0x01;
  const bool y_up = regs_.data_entry & 0x02;
  const bool y_first = regs_.data_entry & 0x04;
  // One step on one axis; true when it left the window's end and went back to its start.
  auto step = [](auto &counter, int start, int end, bool up, int modulo) {
    if (counter == end) {
      counter = static_cast<std::remove_reference_t<decltype(counter)>>(start);
      return true;
    }
    counter = static_cast<std::remove_reference_t<decltype(counter)>>(
        (counter + (up ? 1 : modulo - 1)) % modulo);
    return false;
  };
  auto step_x = [&] { return step(regs_.x_counter, regs_.x_start, regs_.x_end, x_up, kXModulo); };
  auto step_y = [&] { return step(regs_.y_counter, regs_.y_start, regs_.y_end, y_up, kYModulo); };
  if (y_first) {
    if (step_y()) step_x();
  } else {
    if (step_x()) step_y();
  }
}

// ---- updates -----------------------------------------------------------------------------

// Sources 8x..8x+7 of X byte x are rows 121 - s of the landscape view; row y is column y.
Window PanelModel::written_window() const {
  const int s0 = written_x0_ * 8;
  const int s1 = std::min(written_x1_ * 8 + 7, kGlassSources - 1);
  const int g0 = written_y0_;
  const int g1 = std::min(written_y1_, kGlassGates - 1);
  if (s1 < s0 || g1 < g0) return {};
  return {g0, kGlassSources - 1 - s1, g1 - g0 + 1, s1 - s0 + 1};
}

void PanelModel::master_activation(uint64_t t) { run_update(t); }

// Runs the option byte's steps in the datasheet's order, bit by bit; true when the display step
// ran (with clock, analog and a waveform).
bool PanelModel::run_option_bits(uint8_t option, uint64_t t) {
  bool shown = false;
  if (option & 0x80) regs_.clock_on = true;
  if (option & 0x40) regs_.analog_on = true;
  if (option & 0x20) {
    if (regs_.sensor == 0x80) {
      regs_.temperature = kInternalSensor16ths;
    } else {
      // Assumed: without the internal sensor there is nothing to read; the register stays.
      report(ReportKind::not_modelled, t, opcode(Opcode::master_activation),
             "load temperature from sensor " + hex(regs_.sensor) + ": register kept");
    }
  }
  if (option & 0x10) {
    regs_.waveform = (option & 0x08)                       ? Waveform::partial
                     : regs_.temperature >= kFastFrom16ths ? Waveform::fast
                                                           : Waveform::full;
  }
  if (option & 0x04) {
    std::string missing;
    if (!regs_.clock_on) missing += " clock";
    if (!regs_.analog_on) missing += " analog";
    if (regs_.waveform == Waveform::none) missing += " waveform";
    if (missing.empty()) {
      shown = true;
    } else {
      report(ReportKind::driver_error, t, opcode(Opcode::master_activation),
             "display step of option " + hex(option) + " without" + missing + ": not shown");
    }
  }
  if (option & 0x02) regs_.analog_on = false;
  if (option & 0x01) regs_.clock_on = false;
  return shown;
}

// The glass takes the whole black/white plane in every mode (ghosting is not modelled), through
// update control 1's black/white option.
void PanelModel::drive_glass() {
  const int bw_option = regs_.update_control1[0] & 0x0F;
  for (int g = 0; g < kGlassGates; ++g) {
    for (int s = 0; s < kGlassSources; ++s) {
      int bit = bw_[cell(s / 8, g)] >> (7 - s % 8) & 1;
      if (bw_option == 0x4) bit = 0;
      if (bw_option == 0x8) bit ^= 1;
      glass_[static_cast<size_t>(g) * kGlassSources + s] = static_cast<uint8_t>(bit);
    }
  }
}

// The border during a refresh, as 0x3C sets it (bits 7-6: 00 follow a waveform's table, bits
// 1-0 which: 01 LUT1, white; *assumed* 00 LUT0, black; 10 VCOM and 11 HiZ leave it as it is).
// The full and fast refreshes drive it (0x05); a partial one leaves it (0x80), since driving it
// there makes it flash. A border setting that does not match the refresh is an advisory:
// 0x80 (VCOM) in a full or fast refresh leaves the border to fade, a driven border in a partial
// refresh flashes. The power-on HiZ (0xC0) is not reported. A fixed level or LUT2/LUT3 is not
// modelled (the border is kept).
void PanelModel::drive_border(Waveform mode, uint64_t t) {
  const uint8_t vbd = regs_.border;
  const int select = vbd >> 6;
  const bool partial = mode == Waveform::partial;
  if (select == 0) {
    const int lut = vbd & 0x03;
    if (lut > 1) {
      report(ReportKind::not_modelled, t, opcode(Opcode::border_waveform),
             "border waveform " + hex(vbd) + " (LUT2 or LUT3): the border is kept");
      return;
    }
    border_ = lut == 1 ? Border::white : Border::black;
    if (partial)
      report(ReportKind::advisory, t, opcode(Opcode::border_waveform),
             "a partial refresh with the border driven (0x3C " + hex(vbd) +
                 "): the border flashes; 0x80 keeps it");
  } else if (select == 1) {
    report(ReportKind::not_modelled, t, opcode(Opcode::border_waveform),
           "border waveform " + hex(vbd) + " (a fixed level): the border is kept");
  } else if (select == 2 && !partial) {
    report(ReportKind::advisory, t, opcode(Opcode::border_waveform),
           std::string("a ") + waveform_name(mode) +
               " refresh with the border left undriven (0x3C " + hex(vbd) +
               ", a partial refresh's): it keeps its old shade; 0x05 drives it white");
  }
}

// Records the refresh just shown (its number, timing, window and glass), counts it, and starts
// the count of written bytes and cells afresh; the refresh's number.
int PanelModel::record_refresh(uint8_t option, uint64_t t, uint64_t duration) {
  RefreshRecord r;
  r.number = static_cast<int>(refreshes_.total()) + 1;
  r.mode = regs_.waveform;
  r.option = option;
  r.start_ns = t;
  r.duration_ns = duration;
  r.bytes_before = bytes_since_refresh_;
  r.catch_up_bytes = catch_up_bytes_;
  r.window = written_window();
  r.glass = glass_;
  r.border = border_;
  const int number = r.number;
  refreshes_.push(std::move(r));
  ++refresh_counts_[static_cast<int>(Waveform::none)];
  ++refresh_counts_[static_cast<int>(regs_.waveform)];
  bytes_since_refresh_ = 0;
  catching_up_ = true;
  catch_up_bytes_ = addressing_ = 0;
  written_x0_ = kRamXBytes;
  written_x1_ = -1;
  written_y0_ = kRamRows;
  written_y1_ = -1;
  events_.push({PanelEvent::Kind::refresh, t, duration, option, number});
  return number;
}

// More than five fast or partial refreshes in a row without a full one: one advisory a streak,
// its text following the streak's length.
void PanelModel::follow_streak(Waveform mode, int number, uint64_t t) {
  if (mode == Waveform::full) {
    streak_ = 0;
    streak_report_ = -1;
    return;
  }
  if (++streak_ <= 5) return;
  const int first = number - streak_ + 1;
  std::string text = "refreshes " + std::to_string(first) + " to " + std::to_string(number) + ": " +
                     std::to_string(streak_) +
                     " fast or partial refreshes in a row without a full one (the panel maker "
                     "recommends a full refresh after five)";
  if (streak_report_ >= 0) {
    reports_[static_cast<size_t>(streak_report_)].text = std::move(text);
  } else if (report(ReportKind::advisory, t, opcode(Opcode::master_activation), std::move(text))) {
    streak_report_ = static_cast<long>(reports_.size()) - 1;
  }
}

void PanelModel::run_update(uint64_t t) {
  const uint8_t option = regs_.update_option;
  if (!run_option_bits(option, t)) {
    set_busy(t, kNoDisplayUpdateNs);
    events_.push({PanelEvent::Kind::update, t, kNoDisplayUpdateNs, option, 0});
    return;
  }
  drive_glass();
  const Waveform mode = regs_.waveform;
  drive_border(mode, t);
  const uint64_t duration = mode == Waveform::full   ? kFullNs
                            : mode == Waveform::fast ? kFastNs
                                                     : kPartialNs;
  set_busy(t, duration);
  const int number = record_refresh(option, t, duration);
  follow_streak(mode, number, t);
}

}  // namespace epdsim
