// Feeding the run page from the run's calls and the controller model.
#include "runpage_feed.h"

#include <cstdio>

namespace epdsim {

namespace {

// Turns the board's calls and the controller model's records into entries on the run page.
// Transfers and pauses are added as their calls arrive, while each refresh also triggers a sweep
// of the model for busy periods and reports that are settled. Two cursors remember how far that
// sweep has got, so nothing is added twice. Nothing is fed until begin() succeeds, and a failed
// page update or finish() ends the feeding.
double secs(uint64_t ns) { return static_cast<double>(ns) / 1e9; }

std::string command_text(int command) {
  if (command < 0) return "-";
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", command & 0xFF);
  return buf;
}

}  // namespace

Error RunPageFeed::begin(const std::string &dir, uint64_t keep) {
  Error e = page_.begin(dir);
  on_ = e.ok();
  if (on_) page_.keep_pictures(keep);
  busy_seen_ = 0;
  reports_seen_ = 0;
  return e;
}

void RunPageFeed::call(const Call &c, int spi_baud) {
  if (!on_) return;
  switch (c.op) {
    case Op::spi_write:
    case Op::spi_read:
      if (c.result > 0 && spi_baud > 0) {
        // Eight bits per byte over the clock rate, in whole nanoseconds: at 10 MHz a byte takes
        // 800 ns, so a 100-byte transfer spans 80 µs.
        const uint64_t ns_per_byte = 8'000'000'000ULL / static_cast<uint64_t>(spi_baud);
        page_.add_span(SpanKind::link, secs(c.t_ns),
                       secs(c.t_ns + ns_per_byte * static_cast<uint64_t>(c.result)));
      }
      break;
    case Op::sleep:
      if (c.num[0] > 0) page_.add_span(SpanKind::pause, secs(c.t_ns), secs(c.t_ns) + c.num[0]);
      break;
    case Op::pause:
      // The argument is in microseconds, unlike the sleep above, whose value is already in
      // seconds.
      page_.add_span(SpanKind::pause, secs(c.t_ns),
                     secs(c.t_ns + static_cast<uint64_t>(c.arg[0]) * 1000u));
      break;
    default: break;
  }
}

// Busy periods that have ended and reports that can no longer change (the last one may still
// count up, an advisory follows its streak); with `all`, everything, open periods ending now.
void RunPageFeed::catch_up(const PanelModel *model, bool all, uint64_t now_ns) {
  if (!model) return;
  const auto &busy = model->busy_periods();
  for (; busy_seen_ < busy.total(); ++busy_seen_) {
    const BusyPeriod *p = busy.at(busy_seen_);
    if (!p) continue;  // no longer kept
    const bool open = p->second == UINT64_MAX;
    // Leaves the cursor on the open period, so a later sweep adds it once its end is known.
    if (open && !all) break;
    page_.add_span(SpanKind::busy, secs(p->first), secs(open ? now_ns : p->second));
  }
  const auto &reports = model->reports();
  // With five reports and report 2 still open, only 0 and 1 are added; without an open one, 0 to
  // 3.
  size_t complete = all || reports.empty() ? reports.size() : reports.size() - 1;
  if (!all && model->open_report() >= 0)
    complete = std::min(complete, static_cast<size_t>(model->open_report()));
  for (; reports_seen_ < complete; ++reports_seen_) {
    const Report &r = reports[reports_seen_];
    page_.add_report(
        {secs(r.t_ns), report_kind_name(r.kind), command_text(r.command), r.text, r.count});
  }
}

void RunPageFeed::refreshed(const RefreshRecord &r, const std::string &picture,
                            const PanelModel *model) {
  if (!on_) return;
  PageRefresh p;
  p.number = r.number;
  p.mode = waveform_name(r.mode);
  p.start_s = secs(r.start_ns);
  p.duration_s = secs(r.duration_ns);
  if (!r.window.empty()) p.window = PageWindow{r.window.x, r.window.y, r.window.w, r.window.h};
  p.link_bytes = r.bytes_before - r.catch_up_bytes;
  p.catch_up_bytes = r.catch_up_bytes;
  p.picture = picture;
  const bool across = gates_across(r.glass.gates, r.glass.sources);
  p.glass_width = across ? r.glass.gates : r.glass.sources;
  p.glass_height = across ? r.glass.sources : r.glass.gates;
  page_.add_refresh(p);
  catch_up(model, false, 0);
  if (Error e = page_.update(); !e.ok()) {
    std::fprintf(stderr, "epd213 simulator: %s; the run page stops here\n", e.message().c_str());
    on_ = false;
  }
}

Error RunPageFeed::finish(const std::string &summary, const PanelModel *model, uint64_t now_ns) {
  if (!on_) return {};
  // Cleared first, so a second finish() returns at once without adding anything.
  on_ = false;
  catch_up(model, true, now_ns);
  page_.set_summary(summary);
  return page_.finish();
}

}  // namespace epdsim
