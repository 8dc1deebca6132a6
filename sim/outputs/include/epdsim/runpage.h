// The run page: index.html in a run folder, a self-contained view of a simulated run for people.
//
// It shows the run's summary, a film strip of every refresh (picture, mode, start, duration,
// window, link bytes), an SVG timeline of the busy periods, the link time and the pauses, and
// the model's reports. Everything is inline (CSS, SVG, one small script that counts the
// pictures shown); the pictures are referenced by their file names in the run folder, so the
// folder can be moved or archived as a whole and opened without a network.
//
// Refreshes go kRefreshesPerPage to a page: the first page is index.html, the next ones
// page-0002.html, page-0003.html ..., linked both ways and listed on index.html. A page holds
// the timeline of its own stretch of the run; the summary and the reports are on index.html.
//
// RunPage is only a writer: the caller hands it what to show and calls update() whenever the
// page should catch up (after each refresh, say). update() rewrites only the pages whose
// content changed, each at most kRefreshesPerPage refreshes long, and at most every
// min_interval() of wall-clock time, so the cost of a run grows with its length, not with its
// square; memory holds three pages' worth of entries. Pages are written to a temporary name
// and renamed, so a reader never sees half a page. While the run goes on, index.html and the
// last page reload themselves every few seconds; finish() writes the final pages, which do not.
//
//   epdsim::RunPage page;
//   if (Error e = page.begin("epd213-sim-out"); !e.ok()) ...
//   page.add_span(epdsim::SpanKind::link, 0.010, 0.014);
//   page.add_refresh({1, "fast", 0.02, 1.5, std::nullopt, 4000, "0001-fast.png"});
//   if (Error e = page.update(); !e.ok()) ...
//   page.set_summary(summary_line);
//   if (Error e = page.finish(); !e.ok()) ...
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "epdsim/error.h"
#include "epdsim/panel.h"

namespace epdsim {

// A rectangle in landscape glass coordinates: x across (0-249 on the default glass), y down
// (0-121), in pixels.
struct PageWindow {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

struct PageRefresh {
  int number = 0;                    // 1 for the first refresh of the run; numbers must rise
  std::string mode;                  // "full", "fast" or "partial"
  double start_s = 0;                // virtual time the refresh started, in seconds
  double duration_s = 0;             // how long the panel was busy with it, in seconds
  std::optional<PageWindow> window;  // the part of the glass that changed; none: not known
  uint64_t link_bytes = 0;           // the refresh's SPI bytes, as refreshes.tsv counts them
  uint64_t catch_up_bytes = 0;       // the previous refresh's catch-up, sent before them
  // The scaled picture's file name, relative to the run folder: a picture as write_scaled_png
  // writes it, the glass inside the border's margin (render.h), which the window is placed in.
  std::string picture;
  // The glass's landscape size in pixels (the picture adds the margin).
  int glass_width = kViewWidth;
  int glass_height = kViewHeight;
};

// The lanes of the timeline.
enum class SpanKind : uint8_t { busy, link, pause };

struct PageReport {
  double t_s = 0;       // virtual time, in seconds
  std::string kind;     // "driver error", "not modelled" or "advisory"
  std::string command;  // the command involved, e.g. "0x22", or "-"
  std::string text;
  uint32_t count = 1;  // identical reports in a row
};

class RunPage {
 public:
  static constexpr int kRefreshesPerPage = 500;
  // At most this many reports are listed; the rest are counted and left to reports.txt.
  static constexpr size_t kMaxReportsShown = 1000;
  // Spans of one kind that start within this many seconds of the previous one's end are drawn
  // as one, so that thousands of short SPI writes do not become thousands of shapes.
  static constexpr double kSpanJoinS = 0.001;
  // At most this many spans are drawn a page (beyond, they are counted), so that a program
  // that keeps the link busy without refreshing does not grow the page without end.
  static constexpr size_t kMaxSpansPerPage = 20000;

  // Starts a page for the run folder `dir` (which must exist) and forgets any earlier run.
  // Writes nothing yet. An error when `dir` is not a folder.
  Error begin(const std::string &dir);

  void add_refresh(const PageRefresh &refresh);
  // Only the pictures of the last `refreshes` refreshes stay in the folder (kKeepAll: every
  // one): a refresh before them is shown without its picture, index.html says which were
  // kept, and a page whose pictures are all gone is complete. Call it after begin().
  void keep_pictures(uint64_t refreshes);
  static constexpr uint64_t kKeepAll = UINT64_MAX;
  // A busy period, a stretch of link time or a pause, [start_s, end_s) in virtual seconds.
  // Spans are expected in time order within a kind; an empty or reversed span is ignored.
  void add_span(SpanKind kind, double start_s, double end_s);
  void add_report(const PageReport &report);
  // The run's one-line summary (as in summary.txt); shown on index.html.
  void set_summary(const std::string &summary);

  // A complete page that leaves memory (when the page after the next one opens) is written at
  // once; a failure to write it is returned by the next update() or finish().
  // Writes the pages whose content changed since the last write, unless the last write was
  // less than min_interval() ago (wall clock), so a fast run does not spend its time rewriting
  // pages nobody can look at that quickly. An error when a page cannot be written.
  Error update();
  // Writes the final pages: every page held that changed, index.html and the last page. Call
  // it once at the end of the run; update() writes nothing after it until the next begin().
  Error finish();
  // After finish(): index.html rewritten with another summary.
  Error finish_summary(const std::string &summary);

  // The least wall-clock time between two writes of update(); 0 writes on every call.
  void set_min_interval(double seconds) { min_interval_s_ = seconds; }
  double min_interval() const { return min_interval_s_; }
  static constexpr double kDefaultMinIntervalS = 0.25;

  // File names the last update() or finish() wrote, in the order written.
  const std::vector<std::string> &written() const { return written_; }
  int refresh_count() const { return refreshes_; }
  // The first refresh whose picture is kept (1 while all are).
  int kept_from() const { return kept_from_; }
  // Bytes of the pages as last written.
  uint64_t bytes() const { return bytes_; }
  int page_count() const { return held_.empty() ? 0 : held_.back().number; }
  // Pages held in memory: index.html's, the last and the one before it.
  int held_pages() const { return static_cast<int>(held_.size()); }
  // File name of page `page` (1 is index.html).
  static std::string page_name(int page);

 private:
  struct Span {
    SpanKind kind;
    double start_s;
    double end_s;
  };
  // A refresh's figure in the film strip, rendered once, as it arrives: its picture apart,
  // left out once the picture is dropped.
  struct Figure {
    int number = 0;
    std::string html;
    uint32_t picture_at = 0, picture_size = 0;  // the picture's part of html
  };
  // A page still held: its film strip and timeline shapes rendered once, as they arrive.
  struct Page {
    int number = 0;
    int refreshes = 0;
    int first_number = 0;
    int last_number = 0;
    double start_s = 0;           // where its stretch of the timeline begins
    double end_s = 0;             // where it ends so far
    double last_end_s = 0;        // end of its last refresh
    std::vector<Figure> strip;    // film strip figures
    std::string lanes;            // timeline shapes, in seconds from start_s
    std::optional<Span> open[3];  // the last span of each kind, still growing
    size_t spans = 0;             // spans drawn
    uint64_t spans_dropped = 0;   // spans beyond kMaxSpansPerPage
    bool dirty = false;
  };
  struct PageEntry {
    int first_number = 0;
    int last_number = 0;
    double start_s = 0;
    double end_s = 0;
  };

  Page &last();
  void add_span_to(Page &page, const Span &span);
  void take_pending_spans(Page &page);
  void flush_open_spans(Page &page);
  static std::string span_fragment(const Page &page, const Span &span);
  void refresh_page_list();
  void retire_old_pages();
  void drop_pictures();
  void count_bytes(int page, uint64_t size);
  Error write(bool final);
  std::string render(const Page &page, bool final) const;
  std::string render_nav(const Page &page, bool has_next) const;
  std::string render_timeline(const Page &page) const;

  std::string dir_;
  double min_interval_s_ = kDefaultMinIntervalS;
  bool wrote_once_ = false;
  bool finished_ = false;  // update() leaves the final pages alone
  std::chrono::steady_clock::time_point last_write_{};
  std::string summary_;
  std::vector<PageReport> reports_;
  uint64_t reports_hidden_ = 0;
  bool index_changed_ = false;  // its counts, the summary or the reports changed
  bool pages_changed_ = false;  // a page was added
  int refreshes_ = 0;
  uint64_t keep_ = kKeepAll;
  int kept_from_ = 1;
  uint64_t bytes_ = 0;
  std::vector<uint64_t> page_bytes_;  // by page number - 1
  int by_mode_[4] = {0, 0, 0, 0};     // full, fast, partial, other
  uint64_t link_bytes_ = 0;
  double end_s_ = 0;
  // index.html's page, the page before the last and the last; a page leaves once written final.
  std::vector<Page> held_;
  std::vector<Span> pending_spans_;     // after a full last page, for the page still to come
  int pending_last_[3] = {-1, -1, -1};  // index of the last pending span of each kind
  uint64_t pending_dropped_ = 0;
  std::vector<PageEntry> pages_;  // every page so far, for the list on index.html
  std::vector<std::string> written_;
  Error deferred_error_;  // a page written when it left memory could not be written
};

}  // namespace epdsim
