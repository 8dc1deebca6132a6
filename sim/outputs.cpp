// Outputs of a simulated run: PNGs of the glass, timeline, reports, wire trace, summary.
#include "epdsim/outputs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "board_state.h"
#include "epdsim/panel.h"
#include "epdsim/render.h"

namespace fs = std::filesystem;

namespace epdsim {

namespace {

// Used when EPD213_SIM_OUT is unset. Set but empty, the variable gives an empty dir, which turns
// the folder's files off.
constexpr const char *kDefaultDir = "epd213-sim-out";
constexpr int kMaxScale = 20;

std::string seconds(uint64_t ns, int decimals = 6) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(ns) / 1e9);
  return buf;
}

// The mask keeps two digits, so -1 would print as 0xFF; a caller with a "no command" value has to
// test for it first.
std::string hex(int value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", value & 0xFF);
  return buf;
}

// picture_name() must accept each name built here, or remove_old_pictures() would leave it behind;
// change the two together. Number 3 starting at 1'234'000'000 ns begins with "03-" and ends with
// "-1.234s.png". Numbers above 99 simply take more digits.
std::string png_name(const Refresh &r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d-%s-%.3fs.png", r.number, waveform_name(r.mode),
                static_cast<double>(r.start_ns) / 1e9);
  return buf;
}

// Whether a file name has the form of a run's picture: NN-mode-T.TTTs.png.
bool picture_name(const std::string &name) {
  size_t i = 0;
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
  // At least one digit and then a dash are needed; the size test comes before name[i] is read.
  if (i == 0 || i >= name.size() || name[i] != '-') return false;
  const std::string rest = name.substr(i + 1);
  for (const char *mode : {"full-", "fast-", "partial-"}) {
    const std::string m = mode;
    if (rest.rfind(m, 0) != 0) continue;
    const std::string time = rest.substr(m.size());
    // "s.png" is five characters, so a longer rest has at least one character of time. The first
    // character that is neither digit nor dot must be that "s": in "1.234s.png" it is at 5, and 10
    // - 5 = 5. The arrangement of digits and dots is not checked.
    return time.size() > 5 && time.compare(time.size() - 5, 5, "s.png") == 0 &&
           time.find_first_not_of("0123456789.") == time.size() - 5;
  }
  return false;
}

// PNGs an earlier run left in the folder, so that a shorter run leaves no stale pictures.
void remove_old_pictures(const fs::path &dir) {
  // Both folders hold pictures under the same names. Files whose names do not have that form are
  // kept, as the folder may be one the user chose.
  for (const fs::path &d : {dir, dir / "raw"}) {
    std::error_code ec;
    if (!fs::is_directory(d, ec)) continue;
    for (const auto &entry : fs::directory_iterator(d, ec))
      if (picture_name(entry.path().filename().string())) fs::remove(entry.path(), ec);
  }
}

// What is on the wires when the model is not, as EPD213_SIM_FAULT names it.
const char *no_model_text() {
  switch (config().panel) {
    case PanelState::Absent: return "no panel on the wires (no-panel)";
    case PanelState::StuckBusy: return "a panel stuck busy (busy-stuck)";
    case PanelState::BusyUnreadable: return "a busy line that cannot be read (busy-unreadable)";
    case PanelState::NoLink: return "a panel that receives nothing (no-link)";
    case PanelState::Ready: break;
  }
  // Reached for Ready, which has no fault text of its own.
  return "no panel model on the wires";
}

std::string plural(size_t n, const char *one, const char *many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

struct TimelineLine {
  uint64_t t;
  std::string text;
};

// Merges three sources, refreshes, panel events and recorded calls, into one list by start time.
// Event kinds other than Update and DeepSleep give no line.
std::vector<TimelineLine> timeline_lines() {
  std::vector<TimelineLine> lines;
  for (const Refresh &r : refreshes()) {
    std::ostringstream out;
    out << "refresh " << r.number << " option=" << hex(r.option) << " waveform="
        << waveform_name(r.mode) << " duration=" << seconds(r.duration_ns, 3)
        << "s bytes=" << r.bytes_before << " png=" << png_name(r);
    lines.push_back({r.start_ns, out.str()});
  }
  for (const PanelEvent &e : panel_events()) {
    if (e.kind == PanelEvent::Kind::Update)
      lines.push_back({e.t_ns, "update option=" + hex(e.value) + " (no display) duration=" +
                                   seconds(e.duration_ns, 3) + "s"});
    else if (e.kind == PanelEvent::Kind::DeepSleep)
      lines.push_back({e.t_ns, "deep-sleep mode=" + std::to_string(e.value)});
  }
  // Pauses (runs of usleep) and lgpio sleeps.
  const auto &calls = recording();
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call &c = calls[i];
    // num[0] is in seconds: 0.01 prints as "sleep 10ms".
    if (c.op == Op::Sleep) {
      char buf[48];
      std::snprintf(buf, sizeof buf, "sleep %gms", c.num[0] * 1000.0);
      lines.push_back({c.t_ns, buf});
    } else if (c.op == Op::Pause) {
      // Adjacent pauses become one line, stamped with the first one's time. An entry counts its
      // microseconds times its repeat, so 100 us repeated 50 times adds 5000 us and prints as
      // "pause 5ms".
      uint64_t us = 0;
      size_t j = i;
      for (; j < calls.size() && calls[j].op == Op::Pause; ++j)
        us += static_cast<uint64_t>(calls[j].arg[0]) * calls[j].repeat;
      char buf[48];
      std::snprintf(buf, sizeof buf, "pause %gms", static_cast<double>(us) / 1000.0);
      lines.push_back({c.t_ns, buf});
      // j is the first call after the run, and the loop's ++i lands on it. As calls[i] is itself a
      // pause, j is at least i + 1 and the loop cannot step back.
      i = j - 1;
    }
  }
  // Stable, so lines with equal times stay in the order gathered: refreshes, then events, then
  // calls.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const TimelineLine &a, const TimelineLine &b) { return a.t < b.t; });
  return lines;
}

// The path joins `written` only on success; otherwise `error` is set. A file that cannot be opened
// ends here too, since the stream is then already in a failed state.
bool write_text(const fs::path &path, const std::string &text, std::vector<std::string> &written,
                std::string &error) {
  std::ofstream out(path);
  out << text;
  if (!out) {
    error = "cannot write " + path.string();
    return false;
  }
  written.push_back(path.string());
  return true;
}

// Shared by start_run_outputs(), which fills it, and write_at_exit(), which as an atexit handler
// can take no arguments.
OutputConfig &run_config() {
  static OutputConfig config;
  return config;
}

// The summary is printed even when writing the outputs failed.
void write_at_exit() {
  const OutputConfig &config = run_config();
  std::vector<std::string> written;
  std::string error;
  if (!write_outputs(config, written, error))
    std::fprintf(stderr, "epd213 simulator: %s\n", error.c_str());
  std::fprintf(stderr, "%s\n", summary_line(config).c_str());
}

}  // namespace

// Starts from defaults, so nothing of the caller's earlier config survives. Only a bad scale makes
// it return false.
bool output_config_from_env(OutputConfig &config, std::string &error) {
  config = OutputConfig{};
  const char *dir = std::getenv("EPD213_SIM_OUT");
  config.dir = dir ? dir : kDefaultDir;
  if (const char *scale = std::getenv("EPD213_SIM_SCALE"); scale && *scale) {
    char *end = nullptr;
    const long value = std::strtol(scale, &end, 10);
    // "3x" fails because parsing stops at the x, 0 and 21 fail the range, and a number too large
    // for long is clamped by strtol and so fails the range as well. An empty variable counts as
    // unset.
    if (*end != '\0' || value < 1 || value > kMaxScale) {
      error = std::string("bad EPD213_SIM_SCALE '") + scale + "' (a whole number from 1 to " +
              std::to_string(kMaxScale) + ")";
      return false;
    }
    config.scale = static_cast<int>(value);
  }
  if (const char *vcd = std::getenv("EPD213_SIM_VCD")) config.vcd_path = vcd;
  return true;
}

// Stops at the first failure; what was written before it stays on disk and in `written`.
// finish_panel() comes before anything is read from the run.
bool write_outputs(const OutputConfig &config, std::vector<std::string> &written, std::string &error) {
  finish_panel();
  if (!config.vcd_path.empty()) {
    if (!write_vcd(config.vcd_path, error)) return false;
    written.push_back(config.vcd_path);
  }
  // The wire trace is written above, so it does not depend on the folder.
  if (config.dir.empty()) return true;

  const fs::path dir = config.dir;
  std::error_code ec;
  // Creates the folder and raw/ in one call; folders that already exist are no error.
  fs::create_directories(dir / "raw", ec);
  if (ec) {
    error = "cannot create " + (dir / "raw").string() + ": " + ec.message();
    return false;
  }
  // Must come before the new pictures are written, whose names it would match and delete.
  remove_old_pictures(dir);

  for (const Refresh &r : refreshes()) {
    const std::string name = png_name(r);
    if (!write_png((dir / name).string(), render(r.view, config.scale), error) ||
        !write_png((dir / "raw" / name).string(), render_raw(r.view), error))
      return false;
    written.push_back((dir / name).string());
    written.push_back((dir / "raw" / name).string());
  }

  std::ostringstream timeline;
  timeline << "# epd213 simulated run: virtual time in seconds, then the event. A refresh gives\n"
              "# its 0x22 option, waveform, busy time, SPI bytes since the previous refresh and\n"
              "# its picture (raw/ holds the same picture 1:1 in black and white).\n";
  for (const TimelineLine &line : timeline_lines()) timeline << seconds(line.t) << ' ' << line.text << '\n';
  timeline << seconds(now_ns()) << " end\n";
  if (!write_text(dir / "timeline.txt", timeline.str(), written, error)) return false;

  std::ostringstream reports_text;
  reports_text << "# epd213 simulated panel: what the controller model reported. Virtual time in\n"
                  "# seconds, kind, command, text, and how many times in a row.\n";
  if (!panel_attached())
    reports_text << "# " << no_model_text() << ": no controller model, nothing to report\n";
  // A negative command prints as "-", since hex() would turn it into a byte.
  for (const Report &r : reports()) {
    reports_text << seconds(r.t_ns) << ' ' << report_kind_name(r.kind) << ' '
                 << (r.command >= 0 ? hex(r.command) : std::string("-")) << ' ' << r.text;
    if (r.count > 1) reports_text << " (x" << r.count << ')';
    reports_text << '\n';
  }
  return write_text(dir / "reports.txt", reports_text.str(), written, error);
}

std::string summary_line(const OutputConfig &config) {
  std::ostringstream out;
  out << "epd213 simulator: ";
  if (panel_attached()) {
    // Indexed by Waveform. Slot 0 is not printed, though such a refresh would still count in the
    // total.
    int by_mode[4] = {0, 0, 0, 0};
    const auto list = refreshes();
    for (const Refresh &r : list) ++by_mode[static_cast<int>(r.mode)];
    out << plural(list.size(), "refresh", "refreshes") << " (" << by_mode[1] << " full, "
        << by_mode[2] << " fast, " << by_mode[3] << " partial), "
        << plural(report_count(ReportKind::DriverError), "driver error", "driver errors") << ", "
        << plural(report_count(ReportKind::Advisory), "advisory", "advisories") << ", "
        << report_count(ReportKind::NotModelled) << " not modelled";
  } else {
    out << no_model_text();
  }
  out << "; " << seconds(now_ns(), 3) << " s virtual";
  if (!config.dir.empty()) out << "; files in " << config.dir;
  if (!config.vcd_path.empty()) out << "; wire trace " << config.vcd_path;
  return out.str();
}

void start_run_outputs() {
  OutputConfig &config = run_config();
  std::string error;
  if (!output_config_from_env(config, error)) {
    std::fprintf(stderr, "epd213 simulator: %s\n", error.c_str());
    // Leaves before the handler is registered, so a bad setting produces no files and no summary.
    std::exit(2);
  }
  if (config.dir.empty())
    std::fprintf(stderr, "epd213 simulator: no output files (EPD213_SIM_OUT is empty)\n");
  else
    std::fprintf(stderr, "epd213 simulator: outputs of this run go to %s\n",
                 fs::absolute(config.dir).string().c_str());
  // Registered after run_config() has built its static. Exit runs handlers and static destructors
  // in reverse order, so the config is still alive when write_at_exit() reads it.
  std::atexit(write_at_exit);
}

}  // namespace epdsim
