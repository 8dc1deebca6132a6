// The simulated panel's test face (epdsim/panel.h) over the board's controller model.
#include <limits>

#include "board_state.h"
#include "epdsim/panel.h"
#include "epdsim/render.h"
#include "panel_model.h"

namespace epdsim {

namespace {

// Null unless the board has a model and that same model is the peer on the wires, so every reader
// below needs its own answer for null.
const PanelModel *model() {
  const BoardState &s = state();
  return s.model && s.peer == s.model ? s.model.get() : nullptr;
}

}  // namespace

const char *waveform_name(Waveform w) {
  switch (w) {
    case Waveform::none: return "none";
    case Waveform::full: return "full";
    case Waveform::fast: return "fast";
    case Waveform::partial: return "partial";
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

bool panel_attached() { return model() != nullptr; }

std::vector<PanelRefresh> refreshes() {
  std::vector<PanelRefresh> out;
  if (const PanelModel *m = model()) {
    // Each record's glass is turned into a landscape view here, on every call, so the cost grows
    // with the number of refreshes kept.
    for (const RefreshRecord &r : m->refreshes().items())
      out.push_back({r.number, r.mode, r.option, r.start_ns, r.duration_ns, r.bytes_before,
                     r.window, landscape(r.glass), r.border});
  }
  return out;
}

// record_refresh counts each refresh under Waveform::none as well as under its own mode, which
// makes none the total.
size_t refresh_count(Waveform mode) {
  const PanelModel *m = model();
  return m ? m->refresh_count(mode) : 0;
}

View glass() {
  if (const PanelModel *m = model()) return landscape(m->glass());
  View white;
  white.white.assign(static_cast<size_t>(white.width) * white.height, 1);
  return white;
}

const std::vector<Report> &reports() {
  // Static because the function returns a reference, which must outlive the call.
  static const std::vector<Report> kNone;
  const PanelModel *m = model();
  return m ? m->reports() : kNone;
}

// The model raises this count before it merges or drops a report, so it can exceed the length of
// reports().
size_t report_count(ReportKind kind) {
  const PanelModel *m = model();
  return m ? m->report_count(kind) : 0;
}

const std::vector<PanelEvent> &panel_events() {
  static const std::vector<PanelEvent> kNone;
  const PanelModel *m = model();
  return m ? m->events().items() : kNone;
}

Registers registers() {
  const PanelModel *m = model();
  return m ? m->registers() : Registers{};
}

// Gives 0 without a model and also for an address outside the RAM, so 0 alone does not prove a
// stored byte.
uint8_t ram_byte(Plane plane, int x_byte, int row) {
  const PanelModel *m = model();
  return m ? m->ram(plane, x_byte, row) : 0;
}

const std::vector<std::pair<uint64_t, uint64_t>> &busy_periods() {
  static const std::vector<std::pair<uint64_t, uint64_t>> kNone;
  const PanelModel *m = model();
  return m ? m->busy_periods().items() : kNone;
}

// Repeats the test of model(), whose pointer is const, because finish() changes the model. It also
// clears the open command, so a second call reports nothing more.
void finish_panel() {
  BoardState &s = state();
  if (s.model && s.peer == s.model) s.model->finish(s.now_ns);
}

}  // namespace epdsim
