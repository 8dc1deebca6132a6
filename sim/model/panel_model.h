// The panel's controller model: a state machine driven by the bytes and line edges it sees.
// It holds state only; rendering and files live elsewhere (render.cpp, outputs.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "epdsim/board.h"
#include "epdsim/panel.h"

namespace epdsim {

struct RefreshRecord {
  int number = 0;
  Waveform mode = Waveform::none;
  uint8_t option = 0;
  uint64_t start_ns = 0;
  uint64_t duration_ns = 0;
  uint64_t bytes_before = 0;
  uint64_t catch_up_bytes = 0;
  Window window;
  Glass glass;
  Border border = Border::white;
};

// The model's lists, all kept or (for long runs) only a tail, counted from the run's start.
template <typename T>
class History {
 public:
  explicit History(bool keep_all) : keep_all_(keep_all) {}
  void push(T item) {
    items_.push_back(std::move(item));
    if (!keep_all_ && items_.size() > 2 * kTail) {
      const size_t dropped = items_.size() - kTail;
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(dropped));
      base_ += dropped;
    }
  }
  const std::vector<T> &items() const { return items_; }
  bool empty() const { return items_.empty(); }
  T &back() { return items_.back(); }
  const T &back() const { return items_.back(); }
  size_t total() const { return base_ + items_.size(); }
  // The item counted `index` from the run's start, or nullptr when it is no longer kept.
  const T *at(size_t index) const {
    return index >= base_ && index < total() ? &items_[index - base_] : nullptr;
  }
  static constexpr size_t kTail = 16;

 private:
  bool keep_all_;
  size_t base_ = 0;
  std::vector<T> items_;
};

using BusyPeriod = std::pair<uint64_t, uint64_t>;

class PanelModel final : public Peer {
 public:
  // On the panel's lines as `wiring` says. keep_history: every refresh, event and busy period
  // is kept; else only a tail of each.
  explicit PanelModel(const Wiring &wiring = {}, bool keep_history = true,
                      const PanelInfo &panel = default_panel());

  void line_changed(int gpio, int level, uint64_t t_ns) override;
  void spi_opened(int baud, int flags) override;
  void spi_transfer(const uint8_t *bytes, size_t n, uint64_t t_ns, uint64_t ns_per_byte) override;
  int drive_level(int gpio, uint64_t t_ns) override;

  void finish(uint64_t t_ns);

  const PanelInfo &panel() const { return *panel_; }
  void set_revision(const Revision &revision) { revision_ = revision; }
  // SPI bytes taken so far (the board gives a fresh model to a driver that announces another
  // panel before it sent any).
  uint64_t bytes_seen() const { return bytes_seen_; }
  // Nothing taken yet: no SPI byte, no report.
  bool untouched() const { return bytes_seen_ == 0 && reports_.empty(); }
  // Takes over the lines' state and the events of `other` (an untouched model of another
  // panel), so that a run's files read on without a gap.
  void adopt(const PanelModel &other);
  const Registers &registers() const { return regs_; }
  uint8_t ram(Plane plane, int x_byte, int row) const;
  const Glass &glass() const { return glass_; }
  const History<RefreshRecord> &refreshes() const { return refreshes_; }
  const std::vector<Report> &reports() const { return reports_; }
  const History<PanelEvent> &events() const { return events_; }
  const History<BusyPeriod> &busy_periods() const { return busy_; }
  size_t refresh_count(Waveform mode) const { return refresh_counts_[static_cast<int>(mode)]; }
  size_t report_count(ReportKind kind) const { return report_counts_[static_cast<int>(kind)]; }
  // Index into reports() of the advisory whose text still follows a running streak, or -1.
  long open_report() const { return streak_report_; }
  bool busy_at(uint64_t t_ns) const;

  // Timings (virtual time) of the controller's busy periods.
  static constexpr uint64_t kSoftwareResetNs = 2'000'000;
  static constexpr uint64_t kNoDisplayUpdateNs = 5'000'000;
  static constexpr uint64_t kFullNs = 3'000'000'000;
  static constexpr uint64_t kFastNs = 1'500'000'000;
  static constexpr uint64_t kPartialNs = 420'000'000;
  static constexpr uint32_t kMaxSpiHz = 20'000'000;

  // The commands the model takes, by their bytes in the controller's datasheet.
  enum class Opcode : uint8_t {
    driver_output_control = 0x01,
    deep_sleep = 0x10,
    data_entry_mode = 0x11,
    software_reset = 0x12,
    temperature_sensor = 0x18,
    temperature_write = 0x1A,
    master_activation = 0x20,
    update_control_1 = 0x21,
    update_control_2 = 0x22,
    write_bw_ram = 0x24,
    write_old_ram = 0x26,
    border_waveform = 0x3C,
    ram_x_range = 0x44,
    ram_y_range = 0x45,
    ram_x_counter = 0x4E,
    ram_y_counter = 0x4F,
    write_lut = 0x32,
  };
  struct Command {
    uint8_t opcode;
    const char *name;  // as reports print it
    int count;  // data bytes; kAnyCount for the RAM writes, kLutCount for 0x32, kSomeCount: any
    void (PanelModel::*handler)(uint64_t t_ns);
  };
  static constexpr int kAnyCount = -1;
  static constexpr int kLutCount = -2;   // the controller's waveform length
  static constexpr int kSomeCount = -3;  // any number, the handler runs after each byte

  // UC8151 timings (assumed: no figures found).
  static constexpr uint64_t kPowerOnNs = 50'000'000;
  static constexpr uint64_t kPowerOffNs = 20'000'000;

 private:
  struct CommandSet {
    const Command *begin;
    const Command *end;
  };
  static CommandSet command_set(const char *family);
  static const Command *find_in(CommandSet set, uint8_t value);
  const Command *find_command(uint8_t value) const { return find_in(commands_, value); }
  int count_of(const Command &c) const {
    return c.count == kLutCount ? controller_->waveform_bytes : c.count;
  }
  bool uc() const { return controller_->busy_low; }

  using PlaneBytes = std::vector<uint8_t>;

  void byte(uint8_t value, bool data, uint64_t t_start, uint64_t t_end);
  // Counts a byte of `command` towards the previous refresh's catch-up while it lasts.
  void count_catch_up(int command, bool data);
  void command_byte(uint8_t value, uint64_t t_end);
  void data_byte(uint8_t value, uint64_t t_end);
  void close_command(uint64_t t_ns);
  void apply(uint64_t t_ns);
  void power_on_registers();
  void fill_noise(Plane plane);
  void ram_write(uint8_t value, uint64_t t_ns);
  void step_counters();
  // Master activation: the option bits, the glass, the refresh's record, the streak advisory.
  void run_update(uint64_t t_ns);
  bool run_option_bits(uint8_t option, uint64_t t_ns);
  void drive_glass();
  void drive_glass_host();
  void check_shown_ram(uint64_t t, bool bw, bool old);
  int driven_gates() const;
  int driven_sources() const;
  size_t cell(int x_byte, int row) const {
    return static_cast<size_t>(row) * static_cast<size_t>(controller_->ram_x_bytes) +
           static_cast<size_t>(x_byte);
  }
  void foreign_or_unknown(uint8_t value, uint64_t t_end);
  void otp_waveform(uint8_t option, uint64_t t);
  uint64_t host_duration() const;
  void check_balance(uint64_t t);
  void uc_refresh(uint64_t t);
  void drive_border(Waveform mode, bool partial, uint64_t t);
  int record_refresh(uint8_t option, uint64_t t_ns, uint64_t duration_ns);
  void follow_streak(Waveform mode, int number, uint64_t t_ns);
  void hardware_reset(uint64_t t_ns);
  void set_busy(uint64_t t_ns, uint64_t duration_ns);
  // False when the report is new and the list is full: then it is only counted.
  bool report(ReportKind kind, uint64_t t_ns, int command, std::string text);
  Window written_window() const;

  // Command handlers, named by the datasheet's roles.
  void driver_output(uint64_t t);
  void deep_sleep(uint64_t t);
  void data_entry(uint64_t t);
  void software_reset(uint64_t t);
  void sensor_select(uint64_t t);
  void write_vcom(uint64_t t);
  void check_revision(uint64_t t);
  int x_offset() const { return uc() ? 0 : revision_.x_offset; }  // sources
  void temperature_write(uint64_t t);
  void master_activation(uint64_t t);
  void update_control1(uint64_t t);
  void update_control2(uint64_t t);
  void write_ram(uint64_t t);
  void border(uint64_t t);
  void x_window(uint64_t t);
  void y_window(uint64_t t);
  void x_counter(uint64_t t);
  void y_counter(uint64_t t);
  void write_lut(uint64_t t);
  void keep(uint64_t t);
  // UC8151.
  void uc_panel_setting(uint64_t t);
  void uc_power_on(uint64_t t);
  void uc_power_off(uint64_t t);
  void uc_deep_sleep(uint64_t t);
  void uc_resolution(uint64_t t);
  void uc_write(uint64_t t);
  void uc_display_refresh(uint64_t t);
  void uc_partial_in(uint64_t t);

  Wiring wiring_;
  const PanelInfo *panel_;
  const ControllerInfo *controller_;
  CommandSet commands_;
  Registers regs_;
  Revision revision_;
  PlaneBytes bw_;
  PlaneBytes old_;
  std::vector<uint8_t> bw_written_, old_written_;  // per RAM cell: written since power-on
  std::vector<uint8_t> lut_;                       // the host's waveform (0x32)
  bool temperature_known_ = false;                 // 0x1A written or the sensor read
  bool option_written_ = false;                    // 0x22 sent since power-on or 0x12
  size_t uc_at_ = 0;                               // UC8151: the next byte of the frame
  uint64_t bytes_seen_ = 0;
  Glass glass_;
  Border border_ = Border::white;

  // Line and link state.
  bool dc_ = false;
  bool spi_bad_mode_ = false;
  uint64_t busy_until_ = 0;

  // The command being collected.
  const Command *command_ = nullptr;
  int opcode_ = -1;     // the command being collected, -1 before any
  int last_seen_ = -1;  // the last command byte on the link, taken or ignored (for reports)
  std::vector<uint8_t> params_;
  bool applied_ = false;
  Plane ram_plane_ = Plane::black_white;

  int streak_ = 0;           // fast or partial refreshes since the last full one
  long streak_report_ = -1;  // index of the advisory of the current streak
  uint64_t bytes_since_refresh_ = 0;
  // The previous refresh's catch-up: after a refresh, the windows (RAM addressing, then 0x26
  // and its data) written before any other command. `catching_up_` until that command;
  // `addressing_` the addressing bytes not yet known to lead to 0x26.
  bool catching_up_ = false;
  uint64_t catch_up_bytes_ = 0, addressing_ = 0;
  // Black/white RAM cells written since the last refresh: X bytes and rows, min and max.
  int written_x0_ = 1 << 20, written_x1_ = -1, written_y0_ = 1 << 20, written_y1_ = -1;

  History<RefreshRecord> refreshes_;
  std::vector<Report> reports_;
  bool dropped_last_ = false;  // the last report did not fit the list
  History<PanelEvent> events_;
  History<BusyPeriod> busy_;
  size_t refresh_counts_[5] = {0, 0, 0, 0, 0};  // by Waveform; [None] counts every refresh
  size_t report_counts_[3] = {0, 0, 0};         // by ReportKind
};

}  // namespace epdsim
