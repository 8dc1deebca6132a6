// The controller model. Each byte is taken with the data/command level of its moment: a command
// byte starts a command, data bytes collect its parameters, and the command is applied from
// the table below once its data is complete. Misuse is reported, never fatal.
#include "panel_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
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

std::string degrees(int16_t sixteenths) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", sixteenths / 16.0);
  return buf;
}

// Host waveforms: 5 voltage LUTs of `groups` bytes (LUT0-LUT3 chosen per pixel, LUT4 probably
// VCOM), then each group's timing. Gen 2: 12 groups of TP A, TP B, SR AB, TP C, TP D, SR CD,
// RP, then a 4-bit frame rate a group; the SSD1675A/B: 7/10 groups of TP A-D and RP, no frame
// rate. Assumed (the datasheets leave it open): SR and RP count repeats after the first run, a
// frame rate value FR is 25 x (FR + 1) Hz, the even group in a rate byte's high nibble, and
// the SSD1675's frames run at 50 Hz.
struct LutLayout {
  int groups = 0;
  int timing_bytes = 0;  // a group's
  bool repeats = false;  // SR bytes and frame rates (gen 2)
};

LutLayout lut_layout(size_t bytes) {
  if (bytes == 153) return {12, 7, true};
  if (bytes == 70) return {7, 5, false};
  if (bytes == 100) return {10, 5, false};
  return {};
}

struct Group {
  int tp[4] = {0, 0, 0, 0};  // frames of phases A-D
  int sr_ab = 1, sr_cd = 1;  // runs of each phase pair
  int runs = 1;              // runs of the group
  double hz = 50;
};

Group group_of(const std::vector<uint8_t> &lut, const LutLayout &l, int n) {
  Group g;
  const uint8_t *t = lut.data() + 5 * l.groups + n * l.timing_bytes;
  if (l.repeats) {
    g = {{t[0], t[1], t[3], t[4]}, t[2] + 1, t[5] + 1, t[6] + 1, 50};
    // After the 5 LUTs and every group's 7 timing bytes, two groups a byte.
    const uint8_t rate = lut[static_cast<size_t>(l.groups) * 12 + static_cast<size_t>(n / 2)];
    g.hz = 25.0 * (((n % 2 == 0) ? rate >> 4 : rate & 0x0F) + 1);
  } else {
    g = {{t[0], t[1], t[2], t[3]}, 1, 1, t[4] + 1, 50};
  }
  return g;
}

// The voltage of phase p (0 = A) of group n of LUT l: 0 VSS, 1 VSH1, 2 VSL, 3 VSH2.
int voltage(const std::vector<uint8_t> &lut, const LutLayout &l, int lut_index, int n, int p) {
  const size_t at =
      static_cast<size_t>(lut_index) * static_cast<size_t>(l.groups) + static_cast<size_t>(n);
  return lut[at] >> (6 - 2 * p) & 3;
}

}  // namespace

// Each controller family's command set as its datasheet gives it: byte, name and data byte
// count. Commands with no effect the model shows (voltages, VCOM, booster) are kept quietly.
PanelModel::CommandSet PanelModel::command_set(const char *family) {
  using M = PanelModel;
  static const Command kGen2[] = {
      {0x01, "driver output control", 3, &M::driver_output},
      {0x03, "gate driving voltage", 1, &M::keep},
      {0x04, "source driving voltage", 3, &M::keep},
      {0x0C, "booster soft start", 4, &M::keep},
      {0x10, "deep sleep mode", 1, &M::deep_sleep},
      {0x11, "data entry mode", 1, &M::data_entry},
      {0x12, "software reset", 0, &M::software_reset},
      {0x18, "temperature sensor selection", 1, &M::sensor_select},
      {0x1A, "temperature register write", 2, &M::temperature_write},
      {0x20, "master activation", 0, &M::master_activation},
      {0x21, "display update control 1", 2, &M::update_control1},
      {0x22, "display update control 2", 1, &M::update_control2},
      {0x24, "write black/white RAM", kAnyCount, &M::write_ram},
      {0x26, "write old RAM", kAnyCount, &M::write_ram},
      {0x2C, "write VCOM register", 1, &M::keep},
      {0x32, "write waveform (LUT) register", kLutCount, &M::write_lut},
      {0x37, "write display option", 10, &M::keep},
      {0x3C, "border waveform control", 1, &M::border},
      {0x3F, "end option", 1, &M::keep},
      {0x44, "RAM X address range", 2, &M::x_window},
      {0x45, "RAM Y address range", 4, &M::y_window},
      {0x4E, "RAM X address counter", 1, &M::x_counter},
      {0x4F, "RAM Y address counter", 2, &M::y_counter},
  };
  static const Command kSsd1675[] = {
      {0x01, "driver output control", 3, &M::driver_output},
      {0x03, "gate driving voltage", 1, &M::keep},
      {0x04, "source driving voltage", 3, &M::keep},
      {0x10, "deep sleep mode", 1, &M::deep_sleep},
      {0x11, "data entry mode", 1, &M::data_entry},
      {0x12, "software reset", 0, &M::software_reset},
      {0x1A, "temperature register write", 2, &M::temperature_write},
      {0x20, "master activation", 0, &M::master_activation},
      {0x21, "display update control 1", 2, &M::update_control1},
      {0x22, "display update control 2", 1, &M::update_control2},
      {0x24, "write black/white RAM", kAnyCount, &M::write_ram},
      {0x26, "write old RAM", kAnyCount, &M::write_ram},
      {0x2C, "write VCOM register", 1, &M::keep},
      {0x32, "write waveform (LUT) register", kLutCount, &M::write_lut},
      {0x37, "write display option", kSomeCount, &M::keep},
      {0x3A, "dummy line period", 1, &M::keep},
      {0x3B, "gate line width", 1, &M::keep},
      {0x3C, "border waveform control", 1, &M::border},
      {0x44, "RAM X address range", 2, &M::x_window},
      {0x45, "RAM Y address range", 4, &M::y_window},
      {0x4E, "RAM X address counter", 1, &M::x_counter},
      {0x4F, "RAM Y address counter", 2, &M::y_counter},
      {0x74, "analog block control", 1, &M::keep},
      {0x7E, "digital block control", 1, &M::keep},
  };
  // UC8151: registers, not a RAM window; the LUT registers 0x20-0x24 are written but the glass
  // is drawn as the OTP waveform's.
  static const Command kUc8151[] = {
      {0x00, "panel setting", kSomeCount, &M::uc_panel_setting},
      {0x01, "power setting", kSomeCount, &M::keep},
      {0x02, "power off", 0, &M::uc_power_off},
      {0x03, "power off sequence setting", 1, &M::keep},
      {0x04, "power on", 0, &M::uc_power_on},
      {0x05, "power on measure", 0, &M::keep},
      {0x06, "booster soft start", 3, &M::keep},
      {0x07, "deep sleep", 1, &M::uc_deep_sleep},
      {0x10, "data start transmission 1", kAnyCount, &M::uc_write},
      {0x11, "data stop", 0, &M::keep},
      {0x12, "display refresh", 0, &M::uc_display_refresh},
      {0x13, "data start transmission 2", kAnyCount, &M::uc_write},
      {0x20, "VCOM LUT", 44, &M::keep},
      {0x21, "white-to-white LUT", 42, &M::keep},
      {0x22, "black-to-white LUT", 42, &M::keep},
      {0x23, "white-to-black LUT", 42, &M::keep},
      {0x24, "black-to-black LUT", 42, &M::keep},
      {0x30, "PLL control", 1, &M::keep},
      {0x40, "temperature sensor calibration", 0, &M::keep},
      {0x41, "temperature sensor selection", 1, &M::keep},
      {0x50, "VCOM and data interval setting", 1, &M::keep},
      {0x60, "TCON setting", 1, &M::keep},
      {0x61, "resolution setting", 3, &M::uc_resolution},
      {0x70, "revision", 0, &M::keep},
      {0x71, "get status", 0, &M::keep},
      {0x82, "VCOM DC setting", 1, &M::keep},
      {0x90, "partial window", 7, &M::keep},
      {0x91, "partial in", 0, &M::uc_partial_in},
      {0x92, "partial out", 0, &M::keep},
      {0xE5, "force temperature", 1, &M::keep},
  };
  const std::string_view f = family;
  if (f == "UC8151") return {std::begin(kUc8151), std::end(kUc8151)};
  if (f == "SSD1675") return {std::begin(kSsd1675), std::end(kSsd1675)};
  return {std::begin(kGen2), std::end(kGen2)};
}

const PanelModel::Command *PanelModel::find_in(CommandSet set, uint8_t value) {
  for (const Command *c = set.begin; c != set.end; ++c)
    if (c->opcode == value) return c;
  return nullptr;
}

PanelModel::PanelModel(const Wiring &wiring, bool keep_history, const PanelInfo &panel)
    : wiring_(wiring),
      panel_(&panel),
      controller_(&controller_info(panel.controller)),
      commands_(command_set(controller_->family)),
      bw_(static_cast<size_t>(controller_->ram_x_bytes) * controller_->ram_rows),
      old_(bw_.size()),
      bw_written_(bw_.size(), 0),
      old_written_(bw_.size(), 0),
      refreshes_(keep_history),
      events_(keep_history),
      busy_(keep_history) {
  glass_.sources = panel.sources;
  glass_.gates = panel.gates;
  glass_.cells.assign(static_cast<size_t>(panel.sources) * panel.gates, 1);
  power_on_registers();
  fill_noise(Plane::black_white);
  fill_noise(Plane::old);
}

void PanelModel::adopt(const PanelModel &other) {
  dc_ = other.dc_;
  regs_.in_reset = other.regs_.in_reset;
  spi_bad_mode_ = other.spi_bad_mode_;
  events_ = other.events_;
  busy_ = other.busy_;
  busy_until_ = other.busy_until_;
}

// A fixed pseudo-random pattern, the same every run, so RAM the program never writes shows
// up as noise on the glass.
void PanelModel::fill_noise(Plane plane) {
  uint32_t x = plane == Plane::black_white ? 0x2545F491u : 0x9E3779B9u;
  auto &written = plane == Plane::black_white ? bw_written_ : old_written_;
  std::fill(written.begin(), written.end(), uint8_t{0});
  for (uint8_t &b : plane == Plane::black_white ? bw_ : old_) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 24);
  }
}

uint8_t PanelModel::ram(Plane plane, int x_byte, int row) const {
  if (x_byte < 0 || x_byte >= controller_->ram_x_bytes || row < 0 || row >= controller_->ram_rows)
    return 0;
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
  bytes_seen_ += n;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t start = t_ns + i * ns_per_byte;
    byte(bytes[i], dc_, start, start + ns_per_byte);
  }
}

int PanelModel::drive_level(int gpio, uint64_t t_ns) {
  if (gpio != wiring_.busy) return -1;
  return busy_at(t_ns) != uc() ? 1 : 0;  // the UC8151's busy is active low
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
  if (command_ && !applied_ && count_of(*command_) > 0 &&
      params_.size() < static_cast<size_t>(count_of(*command_))) {
    report(ReportKind::driver_error, t_ns, command_->opcode,
           std::string(command_->name) + ": " + std::to_string(params_.size()) + " of " +
               std::to_string(count_of(*command_)) + " data bytes; not applied");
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
    foreign_or_unknown(value, t_end);
    return;
  }
  const int count = count_of(*command_);
  if (count == 0 || count == kAnyCount) apply(t_end);
}

// A byte this controller does not take: another family's command is named as such (a driver
// for another controller), anything else is not modelled.
void PanelModel::foreign_or_unknown(uint8_t value, uint64_t t_end) {
  for (const char *family : {"SSD1680", "SSD1675", "UC8151"}) {
    if (std::string_view(family) == controller_->family) continue;
    if (const Command *c = find_in(command_set(family), value)) {
      const auto article = [](const char *name) { return name[0] == 'U' ? "a " : "an "; };
      report(ReportKind::driver_error, t_end, value,
             article(family) + std::string(family) + " command (" + c->name + "), not " +
                 article(controller_->name) + controller_->name + " one: ignored with its data");
      return;
    }
  }
  report(ReportKind::not_modelled, t_end, value, "command not modelled: ignored with its data");
}

void PanelModel::data_byte(uint8_t value, uint64_t t_end) {
  if (opcode_ < 0) {
    report(ReportKind::driver_error, t_end, -1, "data byte without a command: ignored");
    return;
  }
  if (!command_) return;  // data of a command that is not modelled
  const int count = count_of(*command_);
  if (count == kAnyCount) {
    ram_write(value, t_end);
    return;
  }
  if (count == kSomeCount) {
    params_.push_back(value);
    apply(t_end);
    return;
  }
  if (applied_) {
    report(ReportKind::driver_error, t_end, command_->opcode,
           std::string(command_->name) + ": more than " + std::to_string(count) +
               " data bytes; the rest ignored");
    return;
  }
  params_.push_back(value);
  if (params_.size() == static_cast<size_t>(count)) apply(t_end);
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
  regs_.x_end = static_cast<uint8_t>(controller_->ram_x_bytes - 1);
  regs_.y_end = static_cast<uint16_t>(controller_->ram_rows - 1);
  regs_.gates = static_cast<uint16_t>(controller_->max_gates);
  temperature_known_ = false;
  option_written_ = false;
}

// Assumed (as the program needs): registers, the loaded waveform and RAM are kept.
// Assumed for the UC8151: its registers go back to their power-on values, the frame is kept.
void PanelModel::hardware_reset(uint64_t t_ns) {
  close_command(t_ns);
  opcode_ = -1;
  last_seen_ = -1;
  if (uc()) power_on_registers();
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
      report(ReportKind::not_modelled, t, command_->opcode,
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
  if (regs_.gates > controller_->max_gates)
    report(ReportKind::driver_error, t, opcode(Opcode::driver_output_control),
           "gate count " + std::to_string(regs_.gates) + " is beyond the " + controller_->name +
               "'s " + std::to_string(controller_->max_gates) + ": drawn with " +
               std::to_string(controller_->max_gates));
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
  temperature_known_ = true;
}

void PanelModel::update_control1(uint64_t t) {
  regs_.update_control1[0] = params_[0];
  regs_.update_control1[1] = params_[1];
  const int bw = params_[0] & 0x0F;
  if (bw != 0x0 && bw != 0x4 && bw != 0x8)
    report(ReportKind::not_modelled, t, opcode(Opcode::update_control_1),
           "black/white RAM option " + hex(bw) + ": drawn as normal");
  // A tri-colour glass draws the red plane as normal, bypassed as 0 or inverse; a black/white
  // one shows none, so bypassing it as 0 (the SSD1683's 0x40) is what it shows anyway.
  const int red = params_[0] >> 4;
  if (red != 0 && red != 0x4 && !(panel_->red && red == 0x8))
    report(ReportKind::not_modelled, t, opcode(Opcode::update_control_1),
           "red RAM option " + hex(params_[0] >> 4) + ": kept, not drawn");
}

void PanelModel::update_control2(uint64_t) {
  regs_.update_option = params_[0];
  option_written_ = true;
}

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
  ram_plane_ = command_->opcode == opcode(Opcode::write_bw_ram) ? Plane::black_white : Plane::old;
}

void PanelModel::ram_write(uint8_t value, uint64_t t_ns) {
  int x = regs_.x_counter;
  int y = regs_.y_counter;
  bool x_up = regs_.data_entry & 0x01;
  if (uc()) {
    // The UC8151's frame fills row after row from the start of each data command.
    const int row_bytes = std::max(regs_.uc_width / 8, 1);
    x = static_cast<int>(uc_at_ % static_cast<size_t>(row_bytes));
    y = static_cast<int>(uc_at_ / static_cast<size_t>(row_bytes));
    x_up = true;
    ++uc_at_;
  }
  if (x < controller_->ram_x_bytes && y < controller_->ram_rows) {
    // Assumed: pixel order follows the X direction; counting down, the byte is stored
    // bit-reversed so that its first bit lands on the highest source.
    const bool bw = ram_plane_ == Plane::black_white;
    (bw ? bw_ : old_)[cell(x, y)] = x_up ? value : reversed(value);
    (bw ? bw_written_ : old_written_)[cell(x, y)] = 1;
    if (bw || panel_->red) {
      if (x < written_x0_) written_x0_ = x;
      if (x > written_x1_) written_x1_ = x;
      if (y < written_y0_) written_y0_ = y;
      if (y > written_y1_) written_y1_ = y;
    }
  } else {
    report(ReportKind::driver_error, t_ns, command_->opcode,
           uc() ? "write past the frame's end: dropped" : "write outside the RAM: dropped");
  }
  if (!uc()) step_counters();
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

void PanelModel::keep(uint64_t) {}

// ---- updates -----------------------------------------------------------------------------

// Sources 8x..8x+7 of X byte x and gate row y, in the landscape view (gates_across()).
Window PanelModel::written_window() const {
  const int sources = panel_->sources, gates = panel_->gates;
  const int s0 = written_x0_ * 8;
  const int s1 = std::min(written_x1_ * 8 + 7, sources - 1);
  const int g0 = written_y0_;
  const int g1 = std::min(written_y1_, gates - 1);
  if (s1 < s0 || g1 < g0) return {};
  if (gates_across(gates, sources)) return {g0, sources - 1 - s1, g1 - g0 + 1, s1 - s0 + 1};
  return {s0, g0, s1 - s0 + 1, g1 - g0 + 1};
}

// The gate rows and sources the controller drives: the glass's, cut to 0x01's gate count (the
// UC8151: its resolution) and to the controller's own.
int PanelModel::driven_gates() const {
  const int set = uc() ? regs_.uc_height : regs_.gates;
  return std::min({set, controller_->max_gates, panel_->gates});
}

int PanelModel::driven_sources() const {
  const int limit = controller_->ram_x_bytes * 8;
  return std::min({uc() ? static_cast<int>(regs_.uc_width) : limit, limit, panel_->sources});
}

// A refresh that shows RAM the program never wrote (since power-on or a deep sleep that lost
// it) shows noise: one report a plane, with the cells' box.
void PanelModel::check_shown_ram(uint64_t t, bool bw, bool old) {
  const int gates = driven_gates();
  const int x_bytes = (driven_sources() + 7) / 8;
  for (const Plane plane : {Plane::black_white, Plane::old}) {
    if (!(plane == Plane::black_white ? bw : old)) continue;
    const auto &written = plane == Plane::black_white ? bw_written_ : old_written_;
    int x0 = x_bytes, x1 = -1, y0 = gates, y1 = -1;
    for (int y = 0; y < gates; ++y)
      for (int x = 0; x < x_bytes; ++x)
        if (!written[cell(x, y)]) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
          y0 = std::min(y0, y);
          y1 = std::max(y1, y);
        }
    if (x1 < 0) continue;
    const char *name = uc() ? (plane == Plane::black_white ? "the 0x10 frame" : "the 0x13 frame")
                       : plane == Plane::black_white ? "the black/white RAM"
                       : panel_->red                 ? "the red RAM"
                                                     : "the old RAM";
    report(ReportKind::driver_error, t, uc() ? 0x12 : opcode(Opcode::master_activation),
           std::string("refresh shows RAM never written (power-on noise): ") + name + ", X bytes " +
               std::to_string(x0) + "-" + std::to_string(x1) + ", rows " + std::to_string(y0) +
               "-" + std::to_string(y1));
  }
  if (gates < panel_->gates)
    report(ReportKind::advisory, t, uc() ? 0x61 : opcode(Opcode::driver_output_control),
           "the controller drives " + std::to_string(gates) + " of the glass's " +
               std::to_string(panel_->gates) + " gate rows: rows " + std::to_string(gates) + "-" +
               std::to_string(panel_->gates - 1) + " keep their picture");
}

void PanelModel::master_activation(uint64_t t) { run_update(t); }

// 0x10 of an option: the OTP's waveform for the register's temperature, over any host one.
void PanelModel::otp_waveform(uint8_t option, uint64_t t) {
  if (!panel_->otp) {
    report(ReportKind::driver_error, t, opcode(Opcode::master_activation),
           "option " + hex(option) +
               " loads the OTP's waveform, and this panel's OTP holds none (its waveform comes "
               "from the host through 0x32): no waveform loaded");
    regs_.waveform = Waveform::none;
    return;
  }
  if (!temperature_known_ && !((option & 0x08) && !panel_->red))
    report(ReportKind::advisory, t, opcode(Opcode::master_activation),
           "waveform chosen for " + degrees(regs_.temperature) +
               " degC, the temperature register's power-on value: no temperature source "
               "selected (0x18 0x80 and an option with 0x20 read the internal sensor)");
  // Assumed: a tri-colour glass's OTP holds one waveform, so 0x20 alone with the power-on
  // option 0xFF refreshes it fully; an option the driver chose with mode 2 asks for a partial.
  const bool mode2 = (option & 0x08) && !(panel_->red && !option_written_);
  regs_.waveform = mode2                                 ? Waveform::partial
                   : regs_.temperature >= kFastFrom16ths ? Waveform::fast
                                                         : Waveform::full;
}

// Runs the option byte's steps in the datasheet's order, bit by bit; true when the display step
// ran (with clock, analog and a waveform). With 0x10 clear the display uses the waveform
// already loaded: the OTP's of an earlier update, or the host's from 0x32.
bool PanelModel::run_option_bits(uint8_t option, uint64_t t) {
  bool shown = false;
  if (option & 0x80) regs_.clock_on = true;
  if (option & 0x40) regs_.analog_on = true;
  if (option & 0x20) {
    if (regs_.sensor == 0x80) {
      regs_.temperature = kInternalSensor16ths;
      temperature_known_ = true;
    } else {
      // Assumed: without the internal sensor there is nothing to read; the register stays.
      report(ReportKind::not_modelled, t, opcode(Opcode::master_activation),
             "load temperature from sensor " + hex(regs_.sensor) + ": register kept");
    }
  }
  if (option & 0x10) otp_waveform(option, t);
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

// The OTP waveforms: the glass takes the whole black/white plane in every mode (ghosting is
// not modelled), through update control 1's black/white option; on a tri-colour glass a red RAM
// bit of 1 (after its option) shows red over it (assumed polarity). Gates and sources the
// controller does not drive keep their picture.
void PanelModel::drive_glass() {
  const int bw_option = regs_.update_control1[0] & 0x0F;
  const int red_option = regs_.update_control1[0] >> 4;
  const int gates = driven_gates(), sources = driven_sources();
  for (int g = 0; g < gates; ++g) {
    for (int s = 0; s < sources; ++s) {
      int bit = bw_[cell(s / 8, g)] >> (7 - s % 8) & 1;
      if (bw_option == 0x4) bit = 0;
      if (bw_option == 0x8) bit ^= 1;
      if (panel_->red) {
        int red = old_[cell(s / 8, g)] >> (7 - s % 8) & 1;
        if (red_option == 0x4) red = 0;
        if (red_option == 0x8) red ^= 1;
        if (red) bit = kRedCell;
      }
      glass_.cells[static_cast<size_t>(g) * glass_.sources + s] = static_cast<uint8_t>(bit);
    }
  }
}

// The host's waveform: each pixel's LUT is 2 x its 0x26 bit + its 0x24 bit, and it ends where
// the LUT's last driven phase takes it, VSH1 or VSH2 to black and VSL to white (the likely
// reading of public waveforms, not confirmed); a LUT that drives nothing leaves the pixel.
void PanelModel::drive_glass_host() {
  const LutLayout l = lut_layout(lut_.size());
  int ends[4] = {-1, -1, -1, -1};  // by LUT: -1 kept, 0 black, 1 white
  for (int lut = 0; lut < 4 && l.groups > 0; ++lut)
    for (int n = 0; n < l.groups; ++n) {
      const Group g = group_of(lut_, l, n);
      for (int p = 0; p < 4; ++p) {
        const int v = voltage(lut_, l, lut, n, p);
        if (g.tp[p] > 0 && v != 0) ends[lut] = v == 2 ? 1 : 0;
      }
    }
  const int bw_option = regs_.update_control1[0] & 0x0F;
  const int gates = driven_gates(), sources = driven_sources();
  for (int g = 0; g < gates; ++g)
    for (int s = 0; s < sources; ++s) {
      int bit = bw_[cell(s / 8, g)] >> (7 - s % 8) & 1;
      if (bw_option == 0x4) bit = 0;
      if (bw_option == 0x8) bit ^= 1;
      const int old = old_[cell(s / 8, g)] >> (7 - s % 8) & 1;
      const int end = ends[2 * old + bit];
      if (end >= 0)
        glass_.cells[static_cast<size_t>(g) * glass_.sources + s] = static_cast<uint8_t>(end);
    }
}

// The host waveform's time: every group's frames at its frame rate.
uint64_t PanelModel::host_duration() const {
  const LutLayout l = lut_layout(lut_.size());
  if (l.groups == 0) return panel_->full_ns ? panel_->full_ns : kFullNs;
  double seconds = 0;
  for (int n = 0; n < l.groups; ++n) {
    const Group g = group_of(lut_, l, n);
    const int frames = g.runs * (g.sr_ab * (g.tp[0] + g.tp[1]) + g.sr_cd * (g.tp[2] + g.tp[3]));
    seconds += frames / g.hz;
  }
  return static_cast<uint64_t>(std::llround(seconds * 1e9));
}

// A pixel LUT whose frames of positive (VSH1, VSH2) and negative (VSL) drive differ leaves a DC
// charge on the ink: it harms the panel over time.
void PanelModel::check_balance(uint64_t t) {
  const LutLayout l = lut_layout(lut_.size());
  std::string unbalanced;
  for (int lut = 0; lut < 4; ++lut) {
    long net = 0;
    for (int n = 0; n < l.groups; ++n) {
      const Group g = group_of(lut_, l, n);
      for (int p = 0; p < 4; ++p) {
        const int v = voltage(lut_, l, lut, n, p);
        const int sign = v == 0 ? 0 : v == 2 ? -1 : 1;
        net += static_cast<long>(sign) * g.runs * (p < 2 ? g.sr_ab : g.sr_cd) * g.tp[p];
      }
    }
    if (net != 0)
      unbalanced += (unbalanced.empty() ? " LUT" : ", LUT") + std::to_string(lut) + " " +
                    (net > 0 ? "+" : "") + std::to_string(net);
  }
  if (!unbalanced.empty())
    report(ReportKind::advisory, t, opcode(Opcode::write_lut),
           "waveform not DC balanced (frames of VSH over VSL):" + unbalanced +
               "; it harms the panel over time");
}

void PanelModel::write_lut(uint64_t t) {
  lut_ = params_;
  regs_.waveform = Waveform::host;
  if (lut_layout(lut_.size()).groups == 0) {
    report(ReportKind::not_modelled, t, opcode(Opcode::write_lut),
           std::string("the ") + controller_->name + "'s " + std::to_string(lut_.size()) +
               "-byte waveform layout is not known: drawn as the black/white RAM, timed as a "
               "full refresh");
    return;
  }
  check_balance(t);
}

// The border during a refresh, as 0x3C sets it (bits 7-6: 00 follow a waveform's table, bits
// 1-0 which: 01 LUT1, white; *assumed* 00 LUT0, black; 10 VCOM and 11 HiZ leave it as it is).
// The full and fast refreshes drive it (0x05); a partial one leaves it (0x80), since driving it
// there makes it flash. A border setting that does not match the refresh is an advisory:
// 0x80 (VCOM) in a full or fast refresh leaves the border to fade, a driven border in a partial
// refresh flashes. The power-on HiZ (0xC0) is not reported. A fixed level or LUT2/LUT3 is not
// modelled (the border is kept).
void PanelModel::drive_border(Waveform mode, bool partial, uint64_t t) {
  const uint8_t vbd = regs_.border;
  const int select = vbd >> 6;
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
  written_x0_ = 1 << 20;
  written_x1_ = -1;
  written_y0_ = 1 << 20;
  written_y1_ = -1;
  events_.push({PanelEvent::Kind::refresh, t, duration, option, number});
  return number;
}

// More than five fast or partial refreshes in a row without a full one: one advisory a streak,
// its text following the streak's length. A host waveform's refresh is neither.
void PanelModel::follow_streak(Waveform mode, int number, uint64_t t) {
  if (mode == Waveform::host) return;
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
  bool shown = run_option_bits(option, t);
  const Waveform mode = regs_.waveform;
  if (shown && panel_->red && (mode == Waveform::fast || mode == Waveform::partial)) {
    report(ReportKind::driver_error, t, opcode(Opcode::master_activation),
           std::string("a ") + waveform_name(mode) + " refresh (option " + hex(option) +
               ") on a tri-colour panel, which takes full refreshes only: not shown");
    shown = false;
  }
  if (!shown) {
    set_busy(t, kNoDisplayUpdateNs);
    events_.push({PanelEvent::Kind::update, t, kNoDisplayUpdateNs, option, 0});
    return;
  }
  uint64_t duration = 0;
  const bool host = mode == Waveform::host && lut_layout(lut_.size()).groups > 0;
  if (host) {
    drive_glass_host();
    duration = host_duration();
  } else {
    drive_glass();
    duration = mode == Waveform::full   ? panel_->full_ns
               : mode == Waveform::fast ? panel_->fast_ns
               : mode == Waveform::host ? (panel_->full_ns ? panel_->full_ns : kFullNs)
                                        : panel_->partial_ns;
  }
  check_shown_ram(t, true, host || panel_->red);
  drive_border(mode, mode == Waveform::partial || (host && (option & 0x08)), t);
  set_busy(t, duration);
  const int number = record_refresh(option, t, duration);
  follow_streak(mode, number, t);
}

// ---- UC8151 ------------------------------------------------------------------------------

// Panel setting: bit 4 black/white only (0: black, white and red), bit 5 LUTs from the
// registers, bits 7-6 the resolution preset (96 x 230, 96 x 252, 128 x 296, 160 x 296) that
// 0x61 overrides.
void PanelModel::uc_panel_setting(uint64_t t) {
  if (params_.size() != 1) return;
  regs_.panel_setting = params_[0];
  if (params_[0] & 0x20)
    report(ReportKind::not_modelled, t, 0x00,
           "panel setting " + hex(params_[0]) + ": LUTs from the registers, drawn as the OTP's");
}

void PanelModel::uc_power_on(uint64_t t) {
  regs_.power_on = true;
  set_busy(t, kPowerOnNs);
}

void PanelModel::uc_power_off(uint64_t t) {
  regs_.power_on = false;
  set_busy(t, kPowerOffNs);
}

void PanelModel::uc_deep_sleep(uint64_t t) {
  if (params_[0] != 0xA5) {
    report(ReportKind::driver_error, t, 0x07,
           "deep sleep with check code " + hex(params_[0]) + " (0xA5 puts it to sleep): ignored");
    return;
  }
  regs_.asleep = true;
  busy_.push({t, kOpen});
  events_.push({PanelEvent::Kind::deep_sleep, t, 0, 1, 0});
}

void PanelModel::uc_resolution(uint64_t t) {
  regs_.uc_width = static_cast<uint16_t>(params_[0] & 0xF8);
  regs_.uc_height = static_cast<uint16_t>((params_[1] & 1) << 8 | params_[2]);
  const int max_w = controller_->ram_x_bytes * 8, max_h = controller_->max_gates;
  if (regs_.uc_width > max_w || regs_.uc_height > max_h)
    report(ReportKind::driver_error, t, 0x61,
           "resolution " + std::to_string(regs_.uc_width) + " x " +
               std::to_string(regs_.uc_height) + " is beyond the " + controller_->name + "'s " +
               std::to_string(max_w) + " x " + std::to_string(max_h) + ": drawn within it");
}

void PanelModel::uc_write(uint64_t) {
  ram_plane_ = command_->opcode == 0x10 ? Plane::black_white : Plane::old;
  uc_at_ = 0;
}

void PanelModel::uc_display_refresh(uint64_t t) {
  if (!regs_.power_on) {
    report(ReportKind::driver_error, t, 0x12, "display refresh without power on (0x04): not shown");
    return;
  }
  uc_refresh(t);
}

void PanelModel::uc_partial_in(uint64_t t) {
  if (panel_->red)
    report(ReportKind::driver_error, t, 0x91,
           "partial mode on a tri-colour panel, which takes full refreshes only");
}

// Black, white and red (panel setting bit 4 clear): the 0x10 frame is black (0) and white, a
// 0x13 bit of 1 shows red over it (assumed polarity). Black and white only: the 0x13 frame is
// the new picture.
void PanelModel::uc_refresh(uint64_t t) {
  const bool three = !(regs_.panel_setting & 0x10);
  const int gates = driven_gates(), sources = driven_sources();
  for (int g = 0; g < gates; ++g)
    for (int s = 0; s < sources; ++s) {
      const int black = bw_[cell(s / 8, g)] >> (7 - s % 8) & 1;
      const int red = old_[cell(s / 8, g)] >> (7 - s % 8) & 1;
      const int value = three ? (red ? kRedCell : black) : red;
      glass_.cells[static_cast<size_t>(g) * glass_.sources + s] = static_cast<uint8_t>(value);
    }
  check_shown_ram(t, three, true);
  regs_.waveform = Waveform::full;
  set_busy(t, panel_->full_ns);
  record_refresh(0x12, t, panel_->full_ns);
}

}  // namespace epdsim
