// A clock dashboard on the simulated panel: updated every minute for an hour, each update
// through Panel::show() (the default refresh policy), against a full refresh of the whole glass
// every minute; then changes far apart shown as one covering window against several windows.
// For each run: the time the update calls took (virtual: the link, the wake from deep sleep and
// the panel's busy time), the panel's busy time alone, the SPI bytes sent, the updates that were
// full refreshes, and whether the glass equalled the canvas after every update.
//
//   EPD213_SIM_OUT= build/bench/show_clock
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "epd213/canvas.h"
#include "epd213/panel.h"
#include "epdsim/board.h"
#include "epdsim/panel.h"

namespace {

using epd213::Canvas;
using epd213::Panel;

constexpr int kUpdates = 60;
constexpr std::uint64_t kMinuteNs = 60'000'000'000ULL;

enum class Way { show, full_every_time };

struct Totals {
  double call_s = 0;  // virtual time inside the update calls
  double busy_s = 0;  // the panel's refresh waveforms
  std::uint64_t bytes = 0;
  std::vector<int> full_at;  // 1-based updates that were full refreshes
  int glass_wrong = 0;       // updates after which the glass differed from the canvas
  int windows_max = 0;
  double to_start_s = 0;  // from each call to its refresh's start, summed
};

bool glass_is(const epd213::Frame &frame) {
  const epdsim::View glass = epdsim::glass();
  for (int y = 0; y < epd213::kGlassHeight; ++y)
    for (int x = 0; x < epd213::kGlassWidth; ++x)
      if (glass.is_white(x, y) != frame.white(x, y)) return false;
  return true;
}

std::uint64_t spi_bytes() {
  std::uint64_t n = 0;
  for (const epdsim::Call &call : epdsim::recording())
    if (call.op == epdsim::Op::spi_write) n += call.bytes.size();
  return n;
}

// The dashboard at minute `m`: a title and a rule that never change, the time in the large
// font, and (`corner`) a reading in the bottom right corner that changes every ten minutes.
void draw(Canvas &canvas, int m, bool corner) {
  canvas.clear();
  canvas.text(4, 2, "Kitchen", epd213::font24);
  canvas.rectangle({0, 30, 250, 2}, epd213::Color::black, epd213::Fill::solid);
  char time[16];  // room for any int, which the compiler cannot rule out
  std::snprintf(time, sizeof time, "%02d:%02d", 9 + m / 60, m % 60);
  canvas.text(4, 40, time, epd213::font40);
  if (corner) {
    char reading[16];
    std::snprintf(reading, sizeof reading, "%d.%d C", 20 + m / 10, m % 10 / 5);
    canvas.text(180, 104, reading, epd213::font16);
  }
}

Totals run(Way way, const epd213::RefreshPolicy &policy, bool corner, void (*edit)(Canvas &, int)) {
  epdsim::reset();
  epd213::PanelConfig config;
  config.policy = policy;
  epd213::Result<Panel> panel = Panel::open(config);
  if (!panel.ok()) {
    std::fprintf(stderr, "show_clock: %s\n", panel.error().message());
    return {};
  }
  Totals t;
  Canvas canvas;
  for (int m = 0; m < kUpdates; ++m) {
    draw(canvas, m, corner);
    if (edit) edit(canvas, m);
    const std::size_t refreshes_before = epdsim::refreshes().size();
    const std::uint64_t start = epdsim::now_ns();
    const epd213::Error e =
        way == Way::show ? panel->show(canvas) : panel->refresh(canvas, epd213::Refresh::full);
    t.call_s += static_cast<double>(epdsim::now_ns() - start) / 1e9;
    if (!e.ok()) std::fprintf(stderr, "show_clock: %s\n", e.message());
    const std::vector<epdsim::PanelRefresh> refreshes = epdsim::refreshes();
    for (std::size_t i = refreshes_before; i < refreshes.size(); ++i) {
      t.busy_s += static_cast<double>(refreshes[i].duration_ns) / 1e9;
      t.to_start_s += static_cast<double>(refreshes[i].start_ns - start) / 1e9;
      if (refreshes[i].mode == epdsim::Waveform::full) t.full_at.push_back(m + 1);
    }
    if (way == Way::show && panel->counts().last_windows > t.windows_max)
      t.windows_max = panel->counts().last_windows;
    if (!glass_is(canvas.frame())) ++t.glass_wrong;
    if (epd213::Error s = panel->sleep(); !s.ok())
      std::fprintf(stderr, "show_clock: %s\n", s.message());
    epdsim::advance_ns(kMinuteNs);
  }
  t.bytes = spi_bytes();
  if (epdsim::report_count(epdsim::ReportKind::driver_error) != 0)
    std::fprintf(stderr, "show_clock: driver errors\n");
  return t;
}

std::string list(const std::vector<int> &v) {
  std::string s;
  for (int i : v) {
    if (!s.empty()) s += ' ';
    s += std::to_string(i);
  }
  return s.empty() ? "-" : s;
}

void print(const char *name, const Totals &t, const Totals *base, const char *of = "") {
  std::printf("%-34s %8.2f s %8.2f s %9llu B  glass wrong %d  windows<=%d  full at: %s\n", name,
              t.call_s, t.busy_s, static_cast<unsigned long long>(t.bytes), t.glass_wrong,
              t.windows_max, list(t.full_at).c_str());
  std::printf("%-34s from a call to its refresh's start: %.2f ms on average\n", "",
              t.to_start_s * 1000 / kUpdates);
  if (base)
    std::printf("%-34s %8.3f   %8.3f   %9.3f    (of %s)\n", "  ratio", t.call_s / base->call_s,
                t.busy_s / base->busy_s,
                static_cast<double>(t.bytes) / static_cast<double>(base->bytes), of);
}

// A blinking dot in the top right corner, far from the clock: each minute two far-apart areas
// change (the clock's digits and the dot).
void dot(Canvas &canvas, int m) {
  if (m % 2 == 1) canvas.circle(240, 8, 4, epd213::Color::black, epd213::Fill::solid);
}

}  // namespace

int main() {
  const epd213::RefreshPolicy defaults;
  std::printf("%-34s %10s %10s %11s\n", "60 updates, a minute apart", "in calls", "panel busy",
              "link bytes");
  const Totals full = run(Way::full_every_time, defaults, false, nullptr);
  print("full refresh every minute", full, nullptr);
  const Totals shown = run(Way::show, defaults, false, nullptr);
  print("show(), default policy", shown, &full, "the full refresh every minute");

  std::printf("\nchanges far apart (the clock, a corner reading, a blinking dot):\n");
  epd213::RefreshPolicy one = defaults;
  one.max_windows = 1;
  const Totals covering = run(Way::show, one, true, dot);
  print("show(), one covering window", covering, nullptr);
  const Totals several = run(Way::show, defaults, true, dot);
  print("show(), up to 4 windows", several, &covering, "one covering window");
  std::printf("  link and wake time a update: %.2f ms with one window, %.2f ms with several\n",
              (covering.call_s - covering.busy_s) * 1000 / kUpdates,
              (several.call_s - several.busy_s) * 1000 / kUpdates);
  // Where the policy puts the full refreshes: the first update, then after every full_every
  // partial ones.
  std::vector<int> expected;
  for (int u = 1; u <= kUpdates; u += defaults.full_every + 1) expected.push_back(u);
  const bool where_expected =
      shown.full_at == expected && covering.full_at == expected && several.full_at == expected;
  std::printf("\nfull refreshes where the policy says (%s): %s\n", list(expected).c_str(),
              where_expected ? "yes" : "NO");
  const int wrong =
      full.glass_wrong + shown.glass_wrong + covering.glass_wrong + several.glass_wrong;
  std::printf("glass equal to the canvas after every update: %s\n", wrong == 0 ? "yes" : "NO");
  return wrong == 0 && where_expected ? 0 : 1;
}
