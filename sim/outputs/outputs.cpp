// Outputs of a simulated run, written as the run goes: pictures of the glass, the refresh
// table, timeline, reports, summary and wire trace.
#include "epdsim/outputs.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>

#include "board_state.h"
#include "epdsim/panel.h"
#include "epdsim/render.h"
#include "epdsim/simulated_board.h"
#include "panel_model.h"
#include "runpage_feed.h"
#include "vcd_stream.h"

namespace fs = std::filesystem;

namespace epdsim {

namespace {

// A RunWriter sits on the board as its call sink, and each recorded call goes first to the wire
// trace and the page. The same call makes the writer read the panel model's new events: a refresh
// among them gives a picture, a timeline line, a table row and a fresh summary. Sleeps and pauses
// are summed up until another event has to be written. Failed writes are counted in one
// MissingFiles shared with the line files, and the run goes on. finish() must come last and in its
// own order, because the summary states the size of files that have to be complete by then.
constexpr const char *kDefaultDir = "epd213-sim-out";
constexpr int kMaxScale = 20;
// Bounds a number given in EPD213_SIM_KEEP; the word "all" does not go through this limit.
constexpr uint64_t kMaxKeep = 1'000'000'000;

// Rounds rather than cuts: 1234567890 ns gives "1.234568" with the default six decimals and
// "1.235" with three.
std::string seconds(uint64_t ns, int decimals = 6) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(ns) / 1e9);
  return buf;
}

// The mask keeps the low byte only, so the text is always four characters long: 0x1F7 gives
// "0xF7".
std::string hex(int value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", value & 0xFF);
  return buf;
}

// Milliseconds with up to three decimals and no trailing zeros: "2000ms", "12.5ms".
std::string millis(double ms) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f", ms);
  // The three decimals guarantee a point in the text, so the loop below stops there and cannot eat
  // the zeros of a whole number: "2000.000" becomes "2000." and then "2000".
  std::string text = buf;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text + "ms";
}

// Whether a file name is a run's picture, of this layout (NNNN-mode.png) or the earlier one
// with the time in it (NN-mode-T.TTTs.png), or one being written (.NAME.tmp).
bool is_picture_name(std::string name) {
  // Strips the leading dot and the ".tmp" that replace_file puts on, so ".0007-full.png.tmp" is
  // judged as "0007-full.png" and a leftover of an interrupted run is recognised too.
  if (name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0)
    name = name.substr(1, name.size() - 5);
  size_t i = 0;
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
  // At least one digit and then a dash are required, so a picture with some other name in the same
  // folder is not taken for one of the run's.
  if (i == 0 || i >= name.size() || name[i] != '-') return false;
  const std::string rest = name.substr(i + 1);
  for (const char *mode : {"full", "fast", "partial"}) {
    const std::string m = mode;
    if (rest.rfind(m, 0) != 0) continue;
    const std::string tail = rest.substr(m.size());
    if (tail == ".png") return true;
    // For the tail "-1.234s.png" the first character after the dash that is neither digit nor
    // point must be the "s" at position 6, which is where the last five characters begin. Anything
    // else between dash and "s" makes the name a foreign one.
    return tail.size() > 6 && tail[0] == '-' && tail.compare(tail.size() - 5, 5, "s.png") == 0 &&
           tail.find_first_not_of("0123456789.", 1) == tail.size() - 5;
  }
  return false;
}

// Deletes by name only, in the output folder and its raw/ subfolder; other files stay. A folder
// that does not exist is skipped.
void remove_old_pictures(const fs::path &dir) {
  for (const fs::path &d : {dir, dir / "raw"}) {
    std::error_code ec;
    if (!fs::is_directory(d, ec)) continue;
    for (const auto &entry : fs::directory_iterator(d, ec))
      if (is_picture_name(entry.path().filename().string())) fs::remove(entry.path(), ec);
  }
}

// What is on the wires when the model is not, as EPD213_SIM_FAULT names it.
const char *no_model_text(const Config &config) {
  switch (config.panel) {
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

// An empty window becomes a dash, so the table's window column is never blank.
std::string window_text(const Window &w) {
  if (w.empty()) return "-";
  return std::to_string(w.x) + ',' + std::to_string(w.y) + ',' + std::to_string(w.w) + ',' +
         std::to_string(w.h);
}

// A report tied to no command has a negative command number and shows a dash in its place. The
// repeat count appears from two on.
std::string report_line(const Report &r) {
  std::string line = seconds(r.t_ns) + ' ' + report_kind_name(r.kind) + ' ' +
                     (r.command >= 0 ? hex(r.command) : std::string("-")) + ' ' + r.text;
  if (r.count > 1) line += " (x" + std::to_string(r.count) + ')';
  return line + '\n';
}

// "cannot write PATH", with the system's reason when there is one.
std::string cannot_write(const std::string &path, int error) {
  std::string text = "cannot write " + path;
  if (error != 0) text += std::string(": ") + std::strerror(error);
  return text;
}

// Only the first reason is kept, while the counters beside it go on counting.
void note_missing(MissingFiles &missing, const std::string &why) {
  if (missing.why.empty()) missing.why = why;
}

// A text file that grows by whole lines, each on disk when written. A line that does not reach
// the disk is counted in `missing`.
class LineFile {
 public:
  explicit LineFile(MissingFiles &missing) : missing_(missing) {}
  ~LineFile() { close(); }
  // A copy would hold the same FILE and close it a second time, hence no copying.
  LineFile(const LineFile &) = delete;
  LineFile &operator=(const LineFile &) = delete;
  Error open(const fs::path &path) {
    errno = 0;
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) return Error(cannot_write(path.string(), errno));
    path_ = path.string();
    return {};
  }
  void line(const std::string &text) {
    // A file that was never opened swallows its lines without counting them as missing. RunWriter
    // relies on this: it writes timeline lines without asking whether there is an output folder.
    if (!file_) return;
    errno = 0;
    // The flush after each line puts a write error on the line that met it, and keeps the lines so
    // far if the process ends suddenly. errno is zeroed first so that an older error is not given
    // as the reason.
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
      ++missing_.lines;
      note_missing(missing_, cannot_write(path_, errno));
      // Left set, the error flag would make close() report a loss that is already counted in
      // missing_.
      std::clearerr(file_);
    } else {
      bytes_ += text.size();
    }
  }
  uint64_t bytes() const { return bytes_; }
  // A second call, such as the destructor's, finds no file and returns true. The path and the byte
  // count outlive the close, and finish() uses both afterwards.
  bool close() {
    if (!file_) return true;
    const bool ok = !std::ferror(file_) && std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }
  const std::string &path() const { return path_; }

 private:
  MissingFiles &missing_;
  FILE *file_ = nullptr;
  std::string path_;
  uint64_t bytes_ = 0;
};

// Bytes of a file, 0 when it cannot be read.
uint64_t size_of(const fs::path &path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<uint64_t>(size);
}

// Writes `path` whole through a hidden name in the same folder, so it never shows half written.
template <typename Write>
Error replace_file(const fs::path &path, Write write) {
  // Being in the same folder, the hidden file is on the same file system, so the rename can
  // replace the old file in one step. When writing fails, the file under the real name is left as
  // it was.
  const fs::path tmp = path.parent_path() / ("." + path.filename().string() + ".tmp");
  if (Error e = write(tmp.string()); !e.ok()) return e;
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) return Error("cannot write " + path.string() + ": " + ec.message());
  return {};
}

Error write_text_file(const std::string &path, const std::string &text) {
  errno = 0;
  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "w"), std::fclose);
  // The flush has to be checked here, because the result of the fclose that the pointer runs on
  // leaving is lost. errno is read while the error is still the latest one.
  if (!file || std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
      std::fflush(file.get()) != 0)
    return Error(cannot_write(path, errno));
  return {};
}

}  // namespace

// What EPD213_SIM_KEEP left of the run's pictures, and what its files weigh.
struct KeptFiles {
  // Also counts refreshes whose picture was never made because EPD213_SIM_KEEP is 0.
  uint64_t dropped = 0;
  // Covers the wire trace too; pictures that were dropped no longer count.
  uint64_t bytes = 0;
};

// The summary line of the run on `s`; `kept` from the run's writer, when there is one.
std::string summary_text(const BoardState &s, const OutputConfig &config,
                         const MissingFiles &missing, const KeptFiles *kept);

// The run's files, fed by the board with every call it records.
class RunWriter final : public CallSink {
 public:
  explicit RunWriter(BoardState &board) : board_(board) {}
  Error open(const OutputConfig &config);
  void call(const Call &c) override;
  Error finish();
  bool active() const { return active_; }
  const OutputConfig &config() const { return config_; }
  const MissingFiles &missing() const { return missing_; }
  std::string summary(const OutputConfig &config) const {
    const KeptFiles kept = kept_files();
    return summary_text(board_, config, missing_, &kept);
  }

 private:
  const PanelModel *model() const { return attached_model(board_); }
  int spi_clock_of(const Call &c) const;
  void catch_up();
  void refreshed(const RefreshRecord &r);
  void end_fold();
  void write_reports(bool all);
  void write_summary();
  void fail(const std::string &error);
  void write_pictures(const RefreshRecord &r, const std::string &name);
  KeptFiles kept_files() const;

  BoardState &board_;
  MissingFiles missing_;
  OutputConfig config_;
  bool active_ = false;
  // Set when finish() begins and never cleared: it shuts out further calls and makes a second
  // finish() do nothing.
  bool finishing_ = false;
  // True once the folder, its text files and the page are open. It stays false in a run that
  // writes only a wire trace, or nothing.
  bool files_ = false;
  fs::path dir_;
  // All three report losses into missing_, which is declared above them so that it is destroyed
  // after them.
  LineFile timeline_{missing_}, reports_{missing_}, table_{missing_};
  RunPageFeed page_;  // index.html
  VcdStream vcd_;
  // Position of the next event to read, counted over all events of the model and moved only
  // forward.
  size_t events_seen_ = 0;
  size_t reports_written_ = 0;
  long held_report_ = -1;  // an advisory still following its streak, written when it ends

  // The run of sleeps or pauses not yet written.
  Op fold_op_ = Op::sleep;
  uint64_t fold_t_ = 0;
  uint64_t fold_count_ = 0;
  double fold_ms_ = 0;
  bool failed_ = false;

  struct Picture {
    std::string name;
    uint64_t bytes = 0;  // the scaled picture and its raw/ twin
  };
  std::deque<Picture> kept_;  // the pictures in the folder, oldest first
  uint64_t dropped_ = 0;
  // Running total for the pictures still in the folder: each new one is added, each dropped one
  // taken off.
  uint64_t picture_bytes_ = 0;
  uint64_t summary_bytes_ = 0;
  bool finished_ = false;  // final_ holds what the files weigh at the end
  KeptFiles final_;
};

Error RunWriter::open(const OutputConfig &config) {
  config_ = config;
  // The trace does not depend on the folder: it is opened even when config.dir is empty.
  if (!config.vcd_path.empty())
    if (Error e = vcd_.open(config.vcd_path, board_); !e.ok()) return e;
  if (!config.dir.empty()) {
    dir_ = config.dir;
    std::error_code ec;
    fs::create_directories(dir_ / "raw", ec);
    if (ec) return Error("cannot create " + (dir_ / "raw").string() + ": " + ec.message());
    // Without this, a run with fewer refreshes than the one before would leave that run's later
    // pictures among its own.
    remove_old_pictures(dir_);
    for (auto [file, name] : {std::pair{&timeline_, "timeline.txt"},
                              {&reports_, "reports.txt"},
                              {&table_, "refreshes.tsv"}})
      if (Error e = file->open(dir_ / name); !e.ok()) return e;
    if (Error e = page_.begin(dir_.string(), config.keep); !e.ok()) return e;
    // Set only after every open has succeeded, since call() and refreshed() take it as leave to
    // feed the page and write pictures.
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
      reports_.line(std::string("# ") + no_model_text(board_.config) +
                    ": no controller model, nothing to report\n");
    // The eight columns must keep the order in which refreshed() writes its fields.
    table_.line("number\tmode\tstart_s\tduration_s\twindow\tlink_bytes\tpicture\tcatch_up_bytes\n");
    // Puts a summary in the folder from the start, so there is one even if no refresh follows.
    write_summary();
  }
  if (const PanelModel *m = model()) {
    // The files cover the run from here on.
    events_seen_ = m->events().total();
    reports_written_ = m->reports().size();
  }
  active_ = true;
  return {};
}

// Prints the first failure only, so a full disk does not flood stderr. failed_ stays set, and
// finish() turns it into an error at the end.
void RunWriter::fail(const std::string &error) {
  note_missing(missing_, error);
  if (failed_) return;
  failed_ = true;
  std::fprintf(stderr, "epd213 simulator: %s\n", error.c_str());
}

// The clock an SPI call's bytes went out at: the board's rounding of the handle's speed.
int RunWriter::spi_clock_of(const Call &c) const {
  const BoardState &s = board_;
  // A number outside the table, a closed handle or one that is not SPI yields 0 instead of a
  // clock.
  if (c.handle < 0 || static_cast<size_t>(c.handle) >= s.handles.size()) return 0;
  const Handle &h = s.handles[static_cast<size_t>(c.handle)];
  if (!h.open || h.kind != Kind::spi) return 0;
  return static_cast<int>(spi_clock_hz(s.config.board, h.baud));
}

void RunWriter::call(const Call &c) {
  // Calls recorded while finish() is at work must not reach files that are being completed.
  if (finishing_) return;
  if (vcd_.is_open()) vcd_.call(c);
  if (files_) page_.call(c, c.op == Op::spi_write || c.op == Op::spi_read ? spi_clock_of(c) : 0);
  // Comes before this call is folded: sleeps gathered earlier are then written ahead of the new
  // events, and this sleep or pause starts a new sum after them.
  catch_up();
  if (c.op == Op::sleep || c.op == Op::pause) {
    // A sum holds one kind of call, so a pause after sleeps first writes out the sleeps.
    if (fold_count_ > 0 && fold_op_ != c.op) end_fold();
    if (fold_count_ == 0) {
      fold_op_ = c.op;
      fold_t_ = c.t_ns;
    }
    ++fold_count_;
    // Both kinds are brought to milliseconds: a sleep of 0.5 s adds 500, a pause of 200
    // microseconds adds 0.2. A sleep of zero or less adds no time but still counts as a call.
    fold_ms_ += c.op == Op::sleep ? (c.num[0] > 0 ? c.num[0] * 1000.0 : 0.0) : c.arg[0] / 1000.0;
  }
}

// Three sleeps of 0.01 s begun at 1.5 s give "1.500000 sleep 30ms (3 calls)". Resetting the count
// is enough to end the sum, as call() sets the kind and start time again when it is 0.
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
    // A position without an event is passed over; events_seen_ has already moved on, so the loop
    // cannot stall here.
    if (!e) continue;
    switch (e->kind) {
      case PanelEvent::Kind::refresh:
        end_fold();
        // Refresh numbers start at 1 and positions at 0, so refresh 1 is looked up at 0.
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
      // Resets write no line and do not end the sum, so sleeps on both sides of a reset may share
      // one timeline line.
      case PanelEvent::Kind::hardware_reset:
      case PanelEvent::Kind::software_reset: break;
    }
  }
  // The newest report may still change and is held back, so there is something to write only with
  // two or more waiting: with 4 written, a fifth is left alone and a sixth releases the fifth.
  if (files_ && m->reports().size() > reports_written_ + 1) write_reports(false);
}

void RunWriter::refreshed(const RefreshRecord &r) {
  const std::string name = picture_name(r.number, waveform_name(r.mode));
  vcd_.flush();  // first, so that a refresh in the table is always in the trace too
  if (!files_) return;
  // With keep at 0 no picture is drawn at all and the refresh counts as dropped; the lines below
  // still give its picture name.
  if (config_.keep > 0)
    write_pictures(r, name);
  else
    ++dropped_;
  timeline_.line(seconds(r.start_ns) + " refresh " + std::to_string(r.number) +
                 " option=" + hex(r.option) + " waveform=" + waveform_name(r.mode) +
                 " duration=" + seconds(r.duration_ns, 3) +
                 "s bytes=" + std::to_string(r.bytes_before) + " png=" + name + "\n");
  // The table splits what the timeline gives as one number: 4100 bytes before the refresh, 100 of
  // them catch-up, give link_bytes 4000 and catch_up_bytes 100.
  table_.line(std::to_string(r.number) + '\t' + waveform_name(r.mode) + '\t' + seconds(r.start_ns) +
              '\t' + seconds(r.duration_ns, 3) + '\t' + window_text(r.window) + '\t' +
              std::to_string(r.bytes_before - r.catch_up_bytes) + '\t' + name + '\t' +
              std::to_string(r.catch_up_bytes) + '\n');
  page_.refreshed(r, name, model());
  write_reports(false);
  // Last, so that the summary already weighs this refresh's picture, lines and page data.
  write_summary();
}

// The refresh's picture and its raw/ twin; then those past the last config_.keep leave.
void RunWriter::write_pictures(const RefreshRecord &r, const std::string &name) {
  const View view = landscape(r.glass);
  const Window frame = r.mode == Waveform::partial ? r.window : Window{};
  // Zeroed because errno may be added to the message below, and an older value would name the
  // wrong cause.
  errno = 0;
  Error e = replace_file(dir_ / name, [&](const std::string &path) {
    return write_scaled_png(path, view, config_.scale, frame, r.border);
  });
  // The raw twin is tried only after the scaled picture is in place. Whichever of the two fails,
  // the refresh counts as one missing picture.
  if (e.ok())
    e = replace_file(dir_ / "raw" / name,
                     [&](const std::string &path) { return write_raw_png(path, view); });
  if (!e.ok()) {
    ++missing_.pictures;
    std::string why = e.message();
    // A message with ": " in it is taken to carry its reason already; only a bare "cannot write
    // PATH" gets the system's.
    if (errno != 0 && why.find(": ") == std::string::npos)
      why += std::string(": ") + std::strerror(errno);
    note_missing(missing_, why);
    fail(why);
  }
  const uint64_t bytes = size_of(dir_ / name) + size_of(dir_ / "raw" / name);
  picture_bytes_ += bytes;
  if (config_.keep == kKeepAll) return;  // nothing to drop, nothing to remember
  kept_.push_back({name, bytes});
  // With keep at 2, the third refresh makes the list three long, so the oldest picture and its
  // twin go and dropped_ becomes 1.
  while (kept_.size() > config_.keep) {
    std::error_code ec;
    fs::remove(dir_ / kept_.front().name, ec);
    fs::remove(dir_ / "raw" / kept_.front().name, ec);
    picture_bytes_ -= kept_.front().bytes;
    kept_.pop_front();
    ++dropped_;
  }
}

// Reports that can no longer change, in order; an advisory whose streak is still running
// waits until it ends. With `all`, everything left.
void RunWriter::write_reports(bool all) {
  const PanelModel *m = model();
  if (!m) return;
  const auto &list = m->reports();
  const long open = all ? -1 : m->open_report();
  // An advisory held back is written as soon as it is no longer the open one. Later reports may
  // have been written meanwhile, so lines stand in the order in which reports were completed.
  if (held_report_ >= 0 && held_report_ != open) {
    reports_.line(report_line(list[static_cast<size_t>(held_report_)]));
    held_report_ = -1;
  }
  // The last report is left out because its repeat count may still grow: of 5 reports 4 are
  // complete, or all 5 at the end. The test for an empty list keeps the unsigned size from
  // wrapping below zero.
  const size_t complete = all ? list.size() : list.size() - (list.empty() ? 0 : 1);
  for (; reports_written_ < complete; ++reports_written_) {
    // Setting the running advisory aside, instead of stopping at it, lets the reports after it be
    // written.
    if (static_cast<long>(reports_written_) == open) {
      held_report_ = open;
      continue;
    }
    reports_.line(report_line(list[reports_written_]));
  }
}

KeptFiles RunWriter::kept_files() const {
  // After finish() the sizes are frozen, so a summary asked for later gives the same numbers as
  // the one on disk.
  if (finished_) return final_;
  KeptFiles k;
  k.dropped = dropped_;
  k.bytes = picture_bytes_ + timeline_.bytes() + reports_.bytes() + table_.bytes() +
            summary_bytes_ + page_.bytes();
  if (!config_.vcd_path.empty()) k.bytes += size_of(config_.vcd_path);
  return k;
}

void RunWriter::write_summary() {
  if (!files_) return;
  // The summary's own share of the weight is that of the last one written, since its new length is
  // known only once the text exists.
  const std::string text = summary(config_) + '\n';
  const Error e = replace_file(
      dir_ / "summary.txt", [&](const std::string &path) { return write_text_file(path, text); });
  if (!e.ok())
    fail(e.message());
  else
    summary_bytes_ = text.size();
}

Error RunWriter::finish() {
  if (!active_ || finishing_) return {};
  finishing_ = true;
  // Ending the model may still add events and reports, so it precedes the last catch_up() and the
  // writing of reports.
  if (PanelModel *m = attached_model(board_)) m->finish(board_.now_ns);
  catch_up();
  end_fold();
  Error first;  // the first file that failed
  if (files_) {
    write_reports(true);
    if (const PanelModel *m = model()) {
      size_t listed = 0;
      // Repeats are added in, because the totals below count every occurrence: listed reports with
      // counts 3 and 1 make 4, and a total of 6 leaves 2 not listed.
      for (const Report &r : m->reports()) listed += r.count;
      const size_t total = m->report_count(ReportKind::driver_error) +
                           m->report_count(ReportKind::not_modelled) +
                           m->report_count(ReportKind::advisory);
      if (total > listed)
        reports_.line("# " + std::to_string(total - listed) +
                      " more reports not listed (the list keeps " + std::to_string(kMaxReports) +
                      ")\n");
    }
    timeline_.line(seconds(board_.now_ns) + " end\n");
  }
  // The summary weighs the files as they end: every other file is complete before it.
  Error vcd_error = vcd_.finish(board_.now_ns);
  if (files_) {
    for (LineFile *f : {&timeline_, &reports_, &table_})
      if (!f->close() && first.ok()) first = Error("cannot write " + f->path());
    // The page contains the summary, and the summary states the weight of the page. So the page is
    // finished with a draft, the files are weighed, and the text is replaced only if the weight
    // changed it.
    const std::string draft = summary(config_);
    if (Error e = page_.finish(draft, model(), board_.now_ns); !e.ok() && first.ok()) first = e;
    // Must be taken before finished_ is set: from then on kept_files() just returns final_, which
    // would still be empty.
    final_ = kept_files();
    finished_ = true;
    if (const std::string text = summary(config_); text != draft)
      if (Error e = page_.finish_summary(text); !e.ok() && first.ok()) first = e;
    write_summary();
  }
  if (!vcd_error.ok() && first.ok()) first = vcd_error;
  // A run without a folder comes here without frozen sizes; its trace is complete by now and can
  // be weighed.
  if (!finished_) final_ = kept_files();
  finished_ = true;
  active_ = false;
  // Brings up a picture or summary that failed during the run when nothing failed while finishing.
  if (failed_ && first.ok()) first = Error("some run files could not be written");
  if (!first.ok()) note_missing(missing_, first.message());
  return first;
}

namespace {

Error parse_positive(const char *name, const char *text, double &value, const char *what) {
  char *end = nullptr;
  errno = 0;
  value = std::strtod(text, &end);
  // Refuses an empty text, anything after the number ("5s"), and values out of range. The negated
  // comparison also catches "nan", which strtod accepts, and isfinite catches "inf".
  if (end == text || *end != '\0' || errno != 0 || !(value > 0) || !std::isfinite(value))
    return Error(std::string("bad ") + name + " '" + text + "' (" + what + ")");
  return {};
}

}  // namespace

std::string picture_name(int number, const char *mode) {
  char buf[48];
  // Four digits is a minimum, not a limit: 7 gives "0007-full.png" and 12345 gives
  // "12345-full.png". is_picture_name() has to recognise whatever this produces, or old pictures
  // stay behind.
  std::snprintf(buf, sizeof buf, "%04d-%s.png", number, mode);
  return buf;
}

Result<OutputConfig> output_config_from_env() {
  OutputConfig config;
  const char *dir = std::getenv("EPD213_SIM_OUT");
  // Unset means the default folder; set but empty means no folder, and so no files apart from a
  // wire trace.
  config.dir = dir ? dir : kDefaultDir;
  if (const char *scale = std::getenv("EPD213_SIM_SCALE"); scale && *scale) {
    char *end = nullptr;
    // errno need not be checked here: a number too large for strtol comes back as the largest
    // long, which is beyond kMaxScale anyway.
    const long value = std::strtol(scale, &end, 10);
    if (*end != '\0' || value < 1 || value > kMaxScale)
      return Error(std::string("bad EPD213_SIM_SCALE '") + scale + "' (a whole number from 1 to " +
                   std::to_string(kMaxScale) + ")");
    config.scale = static_cast<int>(value);
  }
  if (const char *vcd = std::getenv("EPD213_SIM_VCD")) config.vcd_path = vcd;
  if (const char *max = std::getenv("EPD213_SIM_MAX_REFRESHES"); max && *max) {
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(max, &end, 10);
    // The first character must be a digit because strtoull also takes a minus sign and would turn
    // "-1" into a huge count.
    if (*end != '\0' || errno != 0 || value == 0 || !std::isdigit(static_cast<unsigned char>(*max)))
      return Error(std::string("bad EPD213_SIM_MAX_REFRESHES '") + max +
                   "' (a whole number from 1)");
    config.max_refreshes = value;
  }
  if (const char *max = std::getenv("EPD213_SIM_MAX_SECONDS"); max && *max) {
    double value = 0;
    if (Error e = parse_positive("EPD213_SIM_MAX_SECONDS", max, value, "virtual seconds above 0");
        !e.ok())
      return e;
    // Keeps the conversion in range: 1e9 seconds are 1e18 ns, while llround's result can hold
    // about 9.2e18.
    if (value > 1e9) value = 1e9;
    config.max_ns = static_cast<uint64_t>(std::llround(value * 1e9));
  }
  if (const char *strict = std::getenv("EPD213_SIM_STRICT"); strict && *strict) {
    const std::string value = strict;
    // Any other word is an error, so "yes" is not quietly read as off.
    if (value != "0" && value != "1")
      return Error("bad EPD213_SIM_STRICT '" + value +
                   "' (1: a run whose files are incomplete fails; 0: it does not)");
    config.strict = value == "1";
  }
  if (const char *keep = std::getenv("EPD213_SIM_KEEP"); keep && *keep) {
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(keep, &end, 10);
    // Must be tested first: strtoull reads nothing from "all" and leaves end on the "a", which the
    // next test refuses.
    if (std::string(keep) == "all")
      config.keep = kKeepAll;
    else if (*end != '\0' || errno != 0 || !std::isdigit(static_cast<unsigned char>(*keep)) ||
             value > kMaxKeep)
      return Error(std::string("bad EPD213_SIM_KEEP '") + keep +
                   "' (the pictures of the last N refreshes: a whole number from 0 to " +
                   std::to_string(kMaxKeep) + ", or all)");
    else
      config.keep = value;
  }
  if (const char *pace = std::getenv("EPD213_SIM_PACE"); pace && *pace) {
    if (std::string(pace) == "realtime") {
      config.pace = 1.0;
    } else if (Error e = parse_positive("EPD213_SIM_PACE", pace, config.pace,
                                        "realtime, or virtual seconds per real second above 0");
               !e.ok()) {
      return e;
    }
  }
  return config;
}

Error SimulatedBoard::start_outputs(const OutputConfig &config) {
  BoardState &s = *state_;
  // The board lets go of the old writer before the new one opens, since both may use the same
  // folder. If opening fails, the board is left with neither sink nor writer.
  s.sink = nullptr;
  s.writer.reset();
  auto w = std::make_shared<RunWriter>(s);
  if (Error e = w->open(config); !e.ok()) return e;
  s.writer = std::move(w);
  // The sink is a plain pointer into what s.writer owns, so it is set after the writer and must
  // not outlive it.
  s.sink = s.writer.get();
  return {};
}

bool SimulatedBoard::outputs_started() const { return state_->writer && state_->writer->active(); }

MissingFiles SimulatedBoard::missing_files() const {
  return state_->writer ? state_->writer->missing() : MissingFiles{};
}

Error SimulatedBoard::finish_outputs() {
  BoardState &s = *state_;
  if (!s.writer) return {};
  Error e = s.writer->finish();
  // Only the feed is cut, and only if it is still this writer's. The writer itself stays, so
  // missing_files() and summary_line() go on answering after the end.
  if (s.sink == s.writer.get()) s.sink = nullptr;
  return e;
}

std::string SimulatedBoard::summary_line(const OutputConfig &config) const {
  if (state_->writer) return state_->writer->summary(config);
  // Without a writer there are no kept files to speak of, and the null pointer leaves the part
  // about dropped pictures and weight out.
  return summary_text(*state_, config, MissingFiles{}, nullptr);
}

std::string summary_text(const BoardState &s, const OutputConfig &config,
                         const MissingFiles &missing, const KeptFiles *kept) {
  const PanelModel *m = attached_model(s);
  std::ostringstream out;
  out << "epd213 simulator: ";
  if (m) {
    // Waveform::none serves here as the filter for refreshes of every waveform.
    const size_t all = m->refresh_count(Waveform::none);
    out << plural(all, "refresh", "refreshes") << " (" << m->refresh_count(Waveform::full)
        << " full, " << m->refresh_count(Waveform::fast) << " fast, "
        << m->refresh_count(Waveform::partial) << " partial";
    // With the host's waveform (0x32), only on the panels that take one.
    if (const size_t host = m->refresh_count(Waveform::host); host > 0)
      out << ", " << host << " host";
    out << "), "
        << plural(m->report_count(ReportKind::driver_error), "driver error", "driver errors")
        << ", " << plural(m->report_count(ReportKind::advisory), "advisory", "advisories") << ", "
        << m->report_count(ReportKind::not_modelled) << " not modelled";
  } else {
    out << no_model_text(s.config);
  }
  out << "; " << seconds(s.now_ns, 3) << " s virtual";
  if (!config.dir.empty()) out << "; files in " << config.dir;
  if (!config.vcd_path.empty()) out << "; wire trace " << config.vcd_path;
  if (missing.any()) {
    out << "; NOT WRITTEN: " << missing.pictures << " of "
        << (m ? m->refresh_count(Waveform::none) : 0) << " pictures, "
        << plural(missing.lines, "line", "lines") << " (" << missing.why << ")";
  }
  // Long runs say what EPD213_SIM_KEEP left and what the files weigh.
  const size_t refreshes = m ? m->refresh_count(Waveform::none) : 0;
  // Said only when pictures were dropped, or when all are kept and the run has more refreshes than
  // kKeepDefault; shorter runs keep a short line.
  if (kept && !config.dir.empty() &&
      (kept->dropped > 0 || (config.keep == kKeepAll && refreshes > kKeepDefault))) {
    const double bytes = static_cast<double>(kept->bytes);
    char weight[32];
    // Units are decimal and chosen before rounding: 2500000 bytes give "2.5 MB", and 999999 still
    // give "1000 kB".
    if (bytes < 1e6)
      std::snprintf(weight, sizeof weight, "%.0f kB", bytes / 1e3);
    else if (bytes < 1e9)
      std::snprintf(weight, sizeof weight, "%.1f MB", bytes / 1e6);
    else
      std::snprintf(weight, sizeof weight, "%.2f GB", bytes / 1e9);
    if (config.keep == kKeepAll)
      out << "; every picture kept (EPD213_SIM_KEEP=all)";
    else if (config.keep == 0)
      out << "; " << plural(kept->dropped, "picture", "pictures")
          << " dropped, none kept (EPD213_SIM_KEEP=0)";
    else
      out << "; " << plural(kept->dropped, "picture", "pictures") << " dropped, those of the last "
          << plural(config.keep, "refresh", "refreshes") << " kept (EPD213_SIM_KEEP=" << config.keep
          << ")";
    out << "; the run's files weigh " << weight;
  }
  return out.str();
}

// The free functions: the current board's.
Error start_outputs(const OutputConfig &config) { return current_board().start_outputs(config); }
bool outputs_started() { return current_board().outputs_started(); }
MissingFiles missing_files() { return current_board().missing_files(); }
Error finish_outputs() { return current_board().finish_outputs(); }
std::string summary_line(const OutputConfig &config) {
  return current_board().summary_line(config);
}

}  // namespace epdsim
