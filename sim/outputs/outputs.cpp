// Outputs of a simulated run, written as the run goes: pictures of the glass, the refresh
// table, timeline, reports, summary and wire trace.
#include "epdsim/outputs.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>

#include "board_state.h"
#include "epdsim/panel.h"
#include "epdsim/render.h"
#include "panel_model.h"
#include "runpage_feed.h"
#include "vcd_stream.h"

namespace fs = std::filesystem;

namespace epdsim {

namespace {

constexpr const char *kDefaultDir = "epd213-sim-out";
constexpr int kMaxScale = 20;

std::string seconds(uint64_t ns, int decimals = 6) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(ns) / 1e9);
  return buf;
}

std::string hex(int value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", value & 0xFF);
  return buf;
}

// Milliseconds with up to three decimals and no trailing zeros: "2000ms", "12.5ms".
std::string millis(double ms) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f", ms);
  std::string text = buf;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text + "ms";
}

// Whether a file name is a run's picture, of this layout (NNNN-mode.png) or the earlier one
// with the time in it (NN-mode-T.TTTs.png), or one being written (.NAME.tmp).
bool is_picture_name(std::string name) {
  if (name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0)
    name = name.substr(1, name.size() - 5);
  size_t i = 0;
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
  if (i == 0 || i >= name.size() || name[i] != '-') return false;
  const std::string rest = name.substr(i + 1);
  for (const char *mode : {"full", "fast", "partial"}) {
    const std::string m = mode;
    if (rest.rfind(m, 0) != 0) continue;
    const std::string tail = rest.substr(m.size());
    if (tail == ".png") return true;
    return tail.size() > 6 && tail[0] == '-' && tail.compare(tail.size() - 5, 5, "s.png") == 0 &&
           tail.find_first_not_of("0123456789.", 1) == tail.size() - 5;
  }
  return false;
}

void remove_old_pictures(const fs::path &dir) {
  for (const fs::path &d : {dir, dir / "raw"}) {
    std::error_code ec;
    if (!fs::is_directory(d, ec)) continue;
    for (const auto &entry : fs::directory_iterator(d, ec))
      if (is_picture_name(entry.path().filename().string())) fs::remove(entry.path(), ec);
  }
}

// What is on the wires when the model is not, as EPD213_SIM_FAULT names it.
const char *no_model_text() {
  switch (config().panel) {
    case PanelState::absent: return "no panel on the wires (no-panel)";
    case PanelState::stuck_busy: return "a panel stuck busy (busy-stuck)";
    case PanelState::busy_unreadable: return "a busy line that cannot be read (busy-unreadable)";
    case PanelState::no_link: return "a panel that receives nothing (no-link)";
    case PanelState::ready: break;
  }
  return "no panel model on the wires";
}

std::string plural(size_t n, const char *one, const char *many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

std::string window_text(const Window &w) {
  if (w.empty()) return "-";
  return std::to_string(w.x) + ',' + std::to_string(w.y) + ',' + std::to_string(w.w) + ',' +
         std::to_string(w.h);
}

std::string report_line(const Report &r) {
  std::string line = seconds(r.t_ns) + ' ' + report_kind_name(r.kind) + ' ' +
                     (r.command >= 0 ? hex(r.command) : std::string("-")) + ' ' + r.text;
  if (r.count > 1) line += " (x" + std::to_string(r.count) + ')';
  return line + '\n';
}

uint64_t wall_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

extern "C" void on_stop_signal(int sig) {
  // A second signal ends the run at once.
  std::signal(sig, SIG_DFL);
  g_stop_signal = sig;
}

// A text file that grows by whole lines, each on disk when written.
class LineFile {
 public:
  ~LineFile() { close(); }
  bool open(const fs::path &path, std::string &error) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
      error = "cannot write " + path.string();
      return false;
    }
    path_ = path.string();
    return true;
  }
  void line(const std::string &text) {
    if (!file_) return;
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
  }
  bool close() {
    if (!file_) return true;
    const bool ok = !std::ferror(file_) && std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }
  const std::string &path() const { return path_; }

 private:
  FILE *file_ = nullptr;
  std::string path_;
};

// Writes `path` whole through a hidden name in the same folder, so it never shows half written.
template <typename Write>
bool replace_file(const fs::path &path, Write write, std::string &error) {
  const fs::path tmp = path.parent_path() / ("." + path.filename().string() + ".tmp");
  if (!write(tmp.string(), error)) return false;
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    error = "cannot write " + path.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool write_text_file(const std::string &path, const std::string &text, std::string &error) {
  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "w"), std::fclose);
  if (!file || std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
      std::fflush(file.get()) != 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

// The run's files, fed by the board with every call it records.
class RunWriter final : public CallSink {
 public:
  bool open(const OutputConfig &config, std::string &error);
  void call(const Call &c) override;
  void tick() override;
  bool finish(std::string &error);
  bool active() const { return active_; }
  const OutputConfig &config() const { return config_; }

 private:
  const PanelModel *model() const {
    const BoardState &s = state();
    return s.model && s.peer == s.model ? s.model.get() : nullptr;
  }
  void catch_up();
  void refreshed(const RefreshRecord &r);
  void end_fold();
  void write_reports(bool all);
  void write_summary();
  void check_limits_and_pace();
  [[noreturn]] void stop(const std::string &why);
  void fail(const std::string &error);

  OutputConfig config_;
  bool active_ = false;
  bool finishing_ = false;
  bool files_ = false;
  fs::path dir_;
  LineFile timeline_, reports_, table_;
  RunPageFeed page_;  // index.html
  VcdStream vcd_;
  size_t events_seen_ = 0;
  size_t reports_written_ = 0;
  long held_report_ = -1;  // an advisory still following its streak, written when it ends

  // The run of sleeps or pauses not yet written.
  Op fold_op_ = Op::sleep;
  uint64_t fold_t_ = 0;
  uint64_t fold_count_ = 0;
  double fold_ms_ = 0;

  uint64_t pace_wall_start_ = 0;
  uint64_t pace_checked_ns_ = 0;
  bool failed_ = false;
};

bool RunWriter::open(const OutputConfig &config, std::string &error) {
  config_ = config;
  if (!config.vcd_path.empty() && !vcd_.open(config.vcd_path, error)) return false;
  if (!config.dir.empty()) {
    dir_ = config.dir;
    std::error_code ec;
    fs::create_directories(dir_ / "raw", ec);
    if (ec) {
      error = "cannot create " + (dir_ / "raw").string() + ": " + ec.message();
      return false;
    }
    remove_old_pictures(dir_);
    if (!timeline_.open(dir_ / "timeline.txt", error) ||
        !reports_.open(dir_ / "reports.txt", error) || !table_.open(dir_ / "refreshes.tsv", error))
      return false;
    if (!page_.begin(dir_.string(), error)) return false;
    files_ = true;
    timeline_.line(
        "# epd213 simulated run: virtual time in seconds, then the event. A refresh gives\n"
        "# its 0x22 option, waveform, busy time, SPI bytes since the previous refresh and\n"
        "# its picture (raw/ holds the same picture 1:1 in black and white). Sleeps and\n"
        "# pauses in a row are one line: their total, and how many when more than one.\n");
    reports_.line(
        "# epd213 simulated panel: what the controller model reported. Virtual time in\n"
        "# seconds, kind, command, text, and how many times in a row. A line is written once\n"
        "# it is complete: an advisory when its streak ends.\n");
    if (!model())
      reports_.line(std::string("# ") + no_model_text() +
                    ": no controller model, nothing to report\n");
    table_.line("number\tmode\tstart_s\tduration_s\twindow\tlink_bytes\tpicture\n");
    write_summary();
  }
  if (const PanelModel *m = model()) {
    // The files cover the run from here on.
    events_seen_ = m->events().total();
    reports_written_ = m->reports().size();
  }
  if (config.pace > 0) pace_wall_start_ = wall_ns();
  active_ = true;
  return true;
}

void RunWriter::fail(const std::string &error) {
  if (failed_) return;
  failed_ = true;
  std::fprintf(stderr, "epd213 simulator: %s\n", error.c_str());
}

// The clock an SPI call's bytes went out at: the board's rounding of the handle's speed.
static int spi_clock_of(const Call &c) {
  const BoardState &s = state();
  if (c.handle < 0 || static_cast<size_t>(c.handle) >= s.handles.size()) return 0;
  const Handle &h = s.handles[static_cast<size_t>(c.handle)];
  if (!h.open || h.kind != Kind::spi) return 0;
  return static_cast<int>(spi_clock_hz(s.config.board, h.baud));
}

void RunWriter::call(const Call &c) {
  if (finishing_) return;
  if (vcd_.is_open()) vcd_.call(c);
  if (files_) page_.call(c, c.op == Op::spi_write || c.op == Op::spi_read ? spi_clock_of(c) : 0);
  catch_up();
  if (c.op == Op::sleep || c.op == Op::pause) {
    if (fold_count_ > 0 && fold_op_ != c.op) end_fold();
    if (fold_count_ == 0) {
      fold_op_ = c.op;
      fold_t_ = c.t_ns;
    }
    ++fold_count_;
    fold_ms_ += c.op == Op::sleep ? (c.num[0] > 0 ? c.num[0] * 1000.0 : 0.0) : c.arg[0] / 1000.0;
  }
  check_limits_and_pace();
}

void RunWriter::tick() {
  if (!finishing_) check_limits_and_pace();
}

void RunWriter::end_fold() {
  if (fold_count_ == 0) return;
  std::string line =
      seconds(fold_t_) + (fold_op_ == Op::sleep ? " sleep " : " pause ") + millis(fold_ms_);
  if (fold_count_ > 1) line += " (" + std::to_string(fold_count_) + " calls)";
  timeline_.line(line + '\n');
  fold_count_ = 0;
  fold_ms_ = 0;
}

// The model's events since the last look, in order; they all lie after any sleep folded so far.
void RunWriter::catch_up() {
  const PanelModel *m = model();
  if (!m) return;
  const auto &events = m->events();
  while (events_seen_ < events.total()) {
    // Counted before it is handled: a limit may end the run inside.
    const PanelEvent *e = events.at(events_seen_++);
    if (!e) continue;
    switch (e->kind) {
      case PanelEvent::Kind::refresh:
        end_fold();
        if (const RefreshRecord *r = m->refreshes().at(static_cast<size_t>(e->refresh) - 1))
          refreshed(*r);
        break;
      case PanelEvent::Kind::update:
        end_fold();
        timeline_.line(seconds(e->t_ns) + " update option=" + hex(e->value) +
                       " (no display) duration=" + seconds(e->duration_ns, 3) + "s\n");
        break;
      case PanelEvent::Kind::deep_sleep:
        end_fold();
        timeline_.line(seconds(e->t_ns) + " deep-sleep mode=" + std::to_string(e->value) + "\n");
        break;
      case PanelEvent::Kind::hardware_reset:
      case PanelEvent::Kind::software_reset: break;
    }
  }
  if (files_ && m->reports().size() > reports_written_ + 1) write_reports(false);
}

void RunWriter::refreshed(const RefreshRecord &r) {
  const std::string name = picture_name(r.number, waveform_name(r.mode));
  vcd_.flush();  // first, so that a refresh in the table is always in the trace too
  if (files_) {
    const View view = landscape(r.glass);
    const Window frame = r.mode == Waveform::partial ? r.window : Window{};
    std::string error;
    const bool ok =
        replace_file(
            dir_ / name,
            [&](const std::string &path, std::string &e) {
              return write_scaled_png(path, view, config_.scale, frame, e);
            },
            error) &&
        replace_file(
            dir_ / "raw" / name,
            [&](const std::string &path, std::string &e) { return write_raw_png(path, view, e); },
            error);
    if (!ok) fail(error);
    timeline_.line(seconds(r.start_ns) + " refresh " + std::to_string(r.number) +
                   " option=" + hex(r.option) + " waveform=" + waveform_name(r.mode) +
                   " duration=" + seconds(r.duration_ns, 3) +
                   "s bytes=" + std::to_string(r.bytes_before) + " png=" + name + "\n");
    table_.line(std::to_string(r.number) + '\t' + waveform_name(r.mode) + '\t' +
                seconds(r.start_ns) + '\t' + seconds(r.duration_ns, 3) + '\t' +
                window_text(r.window) + '\t' + std::to_string(r.bytes_before) + '\t' + name + '\n');
    page_.refreshed(r, name, model());
    write_reports(false);
    write_summary();
  }
  if (config_.max_refreshes && static_cast<uint64_t>(r.number) >= config_.max_refreshes)
    stop("stopped after " + plural(static_cast<size_t>(r.number), "refresh", "refreshes") +
         " (EPD213_SIM_MAX_REFRESHES=" + std::to_string(config_.max_refreshes) + ")");
}

// Reports that can no longer change, in order; an advisory whose streak is still running
// waits until it ends. With `all`, everything left.
void RunWriter::write_reports(bool all) {
  const PanelModel *m = model();
  if (!m) return;
  const auto &list = m->reports();
  const long open = all ? -1 : m->open_report();
  if (held_report_ >= 0 && held_report_ != open) {
    reports_.line(report_line(list[static_cast<size_t>(held_report_)]));
    held_report_ = -1;
  }
  const size_t complete = all ? list.size() : list.size() - (list.empty() ? 0 : 1);
  for (; reports_written_ < complete; ++reports_written_) {
    if (static_cast<long>(reports_written_) == open) {
      held_report_ = open;
      continue;
    }
    reports_.line(report_line(list[reports_written_]));
  }
}

void RunWriter::write_summary() {
  if (!files_) return;
  std::string error;
  const std::string text = summary_line(config_) + '\n';
  if (!replace_file(
          dir_ / "summary.txt",
          [&](const std::string &path, std::string &e) { return write_text_file(path, text, e); },
          error))
    fail(error);
}

void RunWriter::check_limits_and_pace() {
  if (const int sig = g_stop_signal) {
    std::string error;
    if (!finish(error)) std::fprintf(stderr, "epd213 simulator: %s\n", error.c_str());
    std::fprintf(stderr, "%s\n", summary_line(config_).c_str());
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(128 + sig);
  }
  const uint64_t now = state().now_ns;
  if (config_.max_ns && now >= config_.max_ns) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", static_cast<double>(config_.max_ns) / 1e9);
    stop("stopped at " + seconds(now, 3) + " s virtual (EPD213_SIM_MAX_SECONDS=" + limit + ")");
  }
  if (config_.pace > 0 && now - pace_checked_ns_ >= 1'000'000) {
    pace_checked_ns_ = now;
    const uint64_t due =
        pace_wall_start_ + static_cast<uint64_t>(static_cast<double>(now) / config_.pace);
    const uint64_t wall = wall_ns();
    if (due > wall + 1'000'000) {
      const uint64_t wait = due - wall;
      timespec ts{static_cast<time_t>(wait / 1'000'000'000u),
                  static_cast<long>(wait % 1'000'000'000u)};
      while (nanosleep(&ts, &ts) != 0 && errno == EINTR && !g_stop_signal) {
      }
    }
  }
}

void RunWriter::stop(const std::string &why) {
  std::fprintf(stderr, "epd213 simulator: %s\n", why.c_str());
  std::exit(kLimitExitStatus);  // the files are completed at exit
}

bool RunWriter::finish(std::string &error) {
  if (!active_ || finishing_) return true;
  finishing_ = true;
  finish_panel();
  catch_up();
  end_fold();
  bool ok = true;
  if (files_) {
    write_reports(true);
    if (const PanelModel *m = model()) {
      size_t listed = 0;
      for (const Report &r : m->reports()) listed += r.count;
      const size_t total = m->report_count(ReportKind::driver_error) +
                           m->report_count(ReportKind::not_modelled) +
                           m->report_count(ReportKind::advisory);
      if (total > listed)
        reports_.line("# " + std::to_string(total - listed) +
                      " more reports not listed (the list keeps " + std::to_string(kMaxReports) +
                      ")\n");
    }
    timeline_.line(seconds(now_ns()) + " end\n");
    write_summary();
    std::string page_error;
    if (!page_.finish(summary_line(config_), model(), now_ns(), page_error) && ok) {
      error = page_error;
      ok = false;
    }
    for (LineFile *f : {&timeline_, &reports_, &table_})
      if (!f->close() && ok) {
        error = "cannot write " + f->path();
        ok = false;
      }
  }
  std::string vcd_error;
  if (!vcd_.finish(now_ns(), vcd_error) && ok) {
    error = vcd_error;
    ok = false;
  }
  active_ = false;
  if (failed_ && ok) {
    error = "some run files could not be written";
    ok = false;
  }
  return ok;
}

// The run's writer; a fresh one for each start.
std::unique_ptr<RunWriter> &writer() {
  static std::unique_ptr<RunWriter> w;
  return w;
}

void finish_at_exit() {
  if (!writer() || !writer()->active()) return;
  RunWriter &w = *writer();
  std::string error;
  if (!w.finish(error)) std::fprintf(stderr, "epd213 simulator: %s\n", error.c_str());
  std::fprintf(stderr, "%s\n", summary_line(w.config()).c_str());
}

bool parse_positive(const char *name, const char *text, double &value, std::string &error,
                    const char *what) {
  char *end = nullptr;
  errno = 0;
  value = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !(value > 0) || !std::isfinite(value)) {
    error = std::string("bad ") + name + " '" + text + "' (" + what + ")";
    return false;
  }
  return true;
}

}  // namespace

volatile std::sig_atomic_t g_stop_signal = 0;

std::string picture_name(int number, const char *mode) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%s.png", number, mode);
  return buf;
}

bool output_config_from_env(OutputConfig &config, std::string &error) {
  config = OutputConfig{};
  const char *dir = std::getenv("EPD213_SIM_OUT");
  config.dir = dir ? dir : kDefaultDir;
  if (const char *scale = std::getenv("EPD213_SIM_SCALE"); scale && *scale) {
    char *end = nullptr;
    const long value = std::strtol(scale, &end, 10);
    if (*end != '\0' || value < 1 || value > kMaxScale) {
      error = std::string("bad EPD213_SIM_SCALE '") + scale + "' (a whole number from 1 to " +
              std::to_string(kMaxScale) + ")";
      return false;
    }
    config.scale = static_cast<int>(value);
  }
  if (const char *vcd = std::getenv("EPD213_SIM_VCD")) config.vcd_path = vcd;
  if (const char *max = std::getenv("EPD213_SIM_MAX_REFRESHES"); max && *max) {
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(max, &end, 10);
    if (*end != '\0' || errno != 0 || value == 0 ||
        !std::isdigit(static_cast<unsigned char>(*max))) {
      error = std::string("bad EPD213_SIM_MAX_REFRESHES '") + max + "' (a whole number from 1)";
      return false;
    }
    config.max_refreshes = value;
  }
  if (const char *max = std::getenv("EPD213_SIM_MAX_SECONDS"); max && *max) {
    double value = 0;
    if (!parse_positive("EPD213_SIM_MAX_SECONDS", max, value, error, "virtual seconds above 0"))
      return false;
    if (value > 1e9) value = 1e9;
    config.max_ns = static_cast<uint64_t>(std::llround(value * 1e9));
  }
  if (const char *pace = std::getenv("EPD213_SIM_PACE"); pace && *pace) {
    if (std::string(pace) == "realtime") {
      config.pace = 1.0;
    } else if (!parse_positive("EPD213_SIM_PACE", pace, config.pace, error,
                               "realtime, or virtual seconds per real second above 0")) {
      return false;
    }
  }
  return true;
}

bool start_outputs(const OutputConfig &config, std::string &error) {
  BoardState &s = state();
  s.sink = nullptr;
  auto w = std::make_unique<RunWriter>();
  if (!w->open(config, error)) return false;
  writer() = std::move(w);
  s.sink = writer().get();
  s.sink_ticks = config.max_ns > 0 || config.pace > 0;
  return true;
}

bool finish_outputs(std::string &error) {
  if (!writer()) return true;
  const bool ok = writer()->finish(error);
  BoardState &s = state();
  if (s.sink == writer().get()) s.sink = nullptr;
  return ok;
}

std::string summary_line(const OutputConfig &config) {
  std::ostringstream out;
  out << "epd213 simulator: ";
  if (panel_attached()) {
    out << plural(refresh_count(), "refresh", "refreshes") << " (" << refresh_count(Waveform::full)
        << " full, " << refresh_count(Waveform::fast) << " fast, "
        << refresh_count(Waveform::partial) << " partial), "
        << plural(report_count(ReportKind::driver_error), "driver error", "driver errors") << ", "
        << plural(report_count(ReportKind::advisory), "advisory", "advisories") << ", "
        << report_count(ReportKind::not_modelled) << " not modelled";
  } else {
    out << no_model_text();
  }
  out << "; " << seconds(now_ns(), 3) << " s virtual";
  if (!config.dir.empty()) out << "; files in " << config.dir;
  if (!config.vcd_path.empty()) out << "; wire trace " << config.vcd_path;
  return out.str();
}

void finish_run() { finish_at_exit(); }

void start_run_outputs() {
  OutputConfig config;
  std::string error;
  if (!output_config_from_env(config, error)) {
    std::fprintf(stderr, "epd213 simulator: %s\n", error.c_str());
    std::exit(2);
  }
  if (config.dir.empty())
    std::fprintf(stderr, "epd213 simulator: no output files (EPD213_SIM_OUT is empty)\n");
  else
    std::fprintf(stderr, "epd213 simulator: outputs of this run go to %s\n",
                 fs::absolute(config.dir).string().c_str());
  if (!start_outputs(config, error)) {
    // The program still runs, as on a board; only its files are missing.
    std::fprintf(stderr, "epd213 simulator: %s; no output files\n", error.c_str());
    config.dir.clear();
    config.vcd_path.clear();
    start_outputs(config, error);
  }
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
      std::signal(sig, on_stop_signal);
  }
  std::atexit(finish_at_exit);
}

}  // namespace epdsim
