// The simulated panel's test face (epdsim/panel.h) over the board's controller model.
#include <limits>

#include "board_state.h"
#include "epdsim/panel.h"
#include "epdsim/render.h"
#include "epdsim/simulated_board.h"
#include "panel_model.h"

namespace epdsim {

// Answers a test's questions about the simulated panel from the board's controller model, and can
// swap that model for another panel's. The member functions fetch the model through
// attached_model, which yields it only while the board's peer is that same object. Without one,
// queries fall back to default, empty, zero or all-white results and the actions do nothing. The
// free functions forward to the board that current_board() returns at each call.
const PanelModel *attached_model(const BoardState &s) {
  return s.model && s.peer == s.model ? s.model.get() : nullptr;
}

PanelModel *attached_model(BoardState &s) {
  return s.model && s.peer == s.model ? s.model.get() : nullptr;
}

const char *waveform_name(Waveform w) {
  switch (w) {
    case Waveform::none: return "none";
    case Waveform::full: return "full";
    case Waveform::fast: return "fast";
    case Waveform::partial: return "partial";
    case Waveform::host: return "host";
  }
  return "?";
}

const char *report_kind_name(ReportKind kind) {
  switch (kind) {
    case ReportKind::driver_error: return "driver error";
    case ReportKind::not_modelled: return "not modelled";
    case ReportKind::advisory: return "advisory";
  }
  return "?";
}

bool SimulatedBoard::panel_attached() const { return attached_model(*state_) != nullptr; }

void SimulatedBoard::announce_panel(const char *panel_id) {
  BoardState &s = *state_;
  const PanelInfo *panel = panel_id ? find_panel(panel_id) : nullptr;
  PanelModel *m = attached_model(s);
  // A panel named in the configuration wins over an announced one, and a model already in use is
  // never replaced, since its RAM, registers and reports would be lost.
  if (!panel || !m || !s.config.panel_id.empty() || &m->panel() == panel || !m->untouched()) return;
  auto fresh = std::make_shared<PanelModel>(s.config.wiring, s.config.keep_recording, *panel);
  fresh->set_revision(s.config.revision);
  // Carries over the line levels, the SPI mode flag, events and busy periods; registers, RAM,
  // glass and reports start anew. This must precede the assignments below, which may free the
  // model m points to.
  fresh->adopt(*m);
  // Model and peer must change together: if they differ, attached_model returns null and the panel
  // counts as detached.
  s.model = fresh;
  s.peer = fresh;
}

const PanelInfo &SimulatedBoard::panel() const {
  const PanelModel *m = attached_model(*state_);
  return m ? m->panel() : default_panel();
}

std::vector<PanelRefresh> SimulatedBoard::refreshes() const {
  std::vector<PanelRefresh> out;
  if (const PanelModel *m = attached_model(*state_)) {
    for (const RefreshRecord &r : m->refreshes().items())
      out.push_back({r.number, r.mode, r.option, r.start_ns, r.duration_ns, r.bytes_before,
                     r.catch_up_bytes, r.window, landscape(r.glass), r.border});
  }
  return out;
}

// The model counts a refresh under its waveform and again under none, so two full and one partial
// give 2 for full and 3 for none.
size_t SimulatedBoard::refresh_count(Waveform mode) const {
  const PanelModel *m = attached_model(*state_);
  return m ? m->refresh_count(mode) : 0;
}

View SimulatedBoard::glass() const {
  if (const PanelModel *m = attached_model(*state_)) return landscape(m->glass());
  View white;
  white.white.assign(static_cast<size_t>(white.width) * white.height, 1);
  return white;
}

const std::vector<Report> &SimulatedBoard::reports() const {
  // Static, so the returned reference outlives the call. With a model the reference points into
  // it, so fetch it again after announce_panel.
  static const std::vector<Report> kNone;
  const PanelModel *m = attached_model(*state_);
  return m ? m->reports() : kNone;
}

size_t SimulatedBoard::report_count(ReportKind kind) const {
  const PanelModel *m = attached_model(*state_);
  return m ? m->report_count(kind) : 0;
}

const std::vector<PanelEvent> &SimulatedBoard::panel_events() const {
  static const std::vector<PanelEvent> kNone;
  const PanelModel *m = attached_model(*state_);
  return m ? m->events().items() : kNone;
}

Registers SimulatedBoard::registers() const {
  const PanelModel *m = attached_model(*state_);
  return m ? m->registers() : Registers{};
}

// Zero also stands for a position outside the RAM, so it does not prove that a zero was written.
uint8_t SimulatedBoard::ram_byte(Plane plane, int x_byte, int row) const {
  const PanelModel *m = attached_model(*state_);
  return m ? m->ram(plane, x_byte, row) : 0;
}

// Pairs are start and end in nanoseconds; a deep sleep's end stays at the largest uint64_t until a
// hardware reset closes it.
const std::vector<std::pair<uint64_t, uint64_t>> &SimulatedBoard::busy_periods() const {
  static const std::vector<std::pair<uint64_t, uint64_t>> kNone;
  const PanelModel *m = attached_model(*state_);
  return m ? m->busy_periods().items() : kNone;
}

// Closes the command still collecting data, so call it before reading reports: 0x45 with 3 of its
// 4 bytes is otherwise reported only at the next command or hardware reset.
void SimulatedBoard::finish_panel() {
  if (PanelModel *m = attached_model(*state_)) m->finish(state_->now_ns);
}

// The test face's free functions: the current board's.
bool panel_attached() { return current_board().panel_attached(); }
const PanelInfo &panel() { return current_board().panel(); }
void announce_panel(const char *panel_id) { current_board().announce_panel(panel_id); }
std::vector<PanelRefresh> refreshes() { return current_board().refreshes(); }
size_t refresh_count(Waveform mode) { return current_board().refresh_count(mode); }
View glass() { return current_board().glass(); }
const std::vector<Report> &reports() { return current_board().reports(); }
size_t report_count(ReportKind kind) { return current_board().report_count(kind); }
const std::vector<PanelEvent> &panel_events() { return current_board().panel_events(); }
Registers registers() { return current_board().registers(); }
uint8_t ram_byte(Plane plane, int x_byte, int row) {
  return current_board().ram_byte(plane, x_byte, row);
}
const std::vector<std::pair<uint64_t, uint64_t>> &busy_periods() {
  return current_board().busy_periods();
}
void finish_panel() { current_board().finish_panel(); }

}  // namespace epdsim
