// The run page writer: HTML pages of a simulated run, built from cached fragments.
#include "epdsim/runpage.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "epdsim/render.h"

namespace fs = std::filesystem;

namespace epdsim {

namespace {

// Timeline geometry: pixels a virtual second, clamped so that a short run is readable and a
// long page stays a reasonable width.
constexpr double kPxPerSecond = 40;
// A page's timeline is 40 pixels a second between these two limits: 10 s would be 400 px and is
// drawn 600 wide, 1000 s would be 40000 and is drawn 20000 wide. render_timeline() takes its real
// scale from the clamped width.
constexpr int kTimelineMinPx = 600;
constexpr int kTimelineMaxPx = 20000;
constexpr int kLaneLabelPx = 70;
constexpr int kLanePx = 18;
// The axis strip under the lanes holds the tick labels, so the drawing is 4 * 18 + 22 = 94 pixels
// high.
constexpr int kAxisPx = 22;
constexpr int kLanes = 4;  // refreshes, busy, link, pauses
// Pictures after this many on a page load only when scrolled to.
constexpr int kEagerPictures = 24;
// Written into a page as its reload time until that page is rendered as final; a final page
// carries no reload tag.
constexpr int kReloadSeconds = 3;
// The scaled pictures, in view pixels: the landscape glass the windows are in, inside the
// border's margin.
constexpr int kPictureWidth = kFramedWidth;
constexpr int kPictureHeight = kFramedHeight;

// Goes over the text once, a character at a time, so the ampersands it adds are not escaped again.
// Single quotes pass unchanged, so an attribute holding this text must be in double quotes.
void append_escaped(std::string &out, const std::string &text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

std::string escaped(const std::string &text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

// A file name as a relative URL: anything but unreserved characters percent-encoded.
std::string url(const std::string &name) {
  std::string out;
  for (const char c : name) {
    // The cast keeps bytes above 127 from reaching isalnum as negative values, which it does not
    // accept, and from printing as more than two hex digits. A space becomes %20. The slash stays
    // as it is, so a picture in a subfolder keeps its path.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '/' || c == '~') {
      out += c;
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", u);
      out += buf;
    }
  }
  return out;
}

// snprintf cuts the text at 47 characters, so a huge value loses its tail instead of overrunning
// the buffer.
std::string fixed(double value, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

std::string window_text(const std::optional<PageWindow> &w) {
  if (!w) return "-";
  return std::to_string(w->x) + "," + std::to_string(w->y) + "," + std::to_string(w->w) + "," +
         std::to_string(w->h);
}

// The slot of by_mode_ in which a refresh is counted. render() prints slots 0 to 2 by name; a mode
// with another name lands in slot 3 and shows up in the total alone.
int mode_index(const std::string &mode) {
  if (mode == "full") return 0;
  if (mode == "fast") return 1;
  if (mode == "partial") return 2;
  return 3;
}

// Returns one of four fixed names, each with its rules in kStyle, so a mode's own text does not
// become a class name. Keep the names in step with mode_index() and kStyle.
const char *mode_class(const std::string &mode) {
  if (mode == "full") return "full";
  if (mode == "fast") return "fast";
  if (mode == "partial") return "partial";
  return "other";
}

// .glass holds a picture 1:1 at scale 1.
static_assert(kPictureWidth == 258 && kPictureHeight == 130, "the size of .glass in kStyle");
// The mode classes set background for the caption badge and fill and stroke for the timeline bar,
// so one class colours both. The non-scaling 1px stroke keeps a very short bar visible, since the
// lanes are drawn in seconds and stretched to pixels.
constexpr const char *kStyle =
    "body{font:14px/1.35 system-ui,sans-serif;margin:16px;background:#f4f4f0;color:#222}"
    "h1{font-size:20px;margin:0 0 8px}h2{font-size:16px;margin:18px 0 6px}"
    "nav a,nav span{margin-right:10px}#summary{font-family:monospace;white-space:pre-wrap}"
    ".strip{display:flex;flex-wrap:wrap;gap:10px}"
    ".refresh{margin:0;padding:6px;background:#fff;border:1px solid #ccc;border-radius:4px}"
    ".glass{position:relative;width:258px;height:130px}"
    ".glass img{display:block;width:100%;height:100%;image-rendering:pixelated;"
    "background:#dcdcd2}"
    ".win{position:absolute;box-sizing:border-box;border:1px solid #e02020}"
    ".dropped{display:flex;height:100%;align-items:center;justify-content:center;"
    "background:#ecece6;color:#777}"
    ".refresh figcaption{font-size:12px;margin-top:4px}"
    ".mode{padding:0 4px;border-radius:3px;color:#fff}"
    ".full,.mode.full{background:#2b5fa8;fill:#2b5fa8;stroke:#2b5fa8}"
    ".fast,.mode.fast{background:#c26a00;fill:#c26a00;stroke:#c26a00}"
    ".partial,.mode.partial{background:#2e8b57;fill:#2e8b57;stroke:#2e8b57}"
    ".other,.mode.other{background:#777;fill:#777;stroke:#777}"
    ".busy{fill:#b03030;stroke:#b03030}.link{fill:#6a3d9a;stroke:#6a3d9a}"
    ".pause{fill:#999;stroke:#999}"
    "svg rect{vector-effect:non-scaling-stroke;stroke-width:1px}"
    ".timeline{overflow-x:auto;background:#fff;border:1px solid #ccc;padding:4px}"
    ".timeline text{font:11px sans-serif;fill:#333}.timeline line{stroke:#bbb}"
    "table.reports{border-collapse:collapse}"
    ".reports td,.reports th{border:1px solid #ccc;padding:2px 6px;text-align:left}"
    ".k-driver-error{color:#b00020}.k-advisory{color:#8a5a00}";

// A dropped picture's place in its figure.
constexpr const char *kDroppedPicture = "<span class=\"dropped\">picture not kept</span>";

// Counts the pictures the browser could show, so a missing file is visible in the DOM.
constexpr const char *kScript =
    "addEventListener('load',function(){var n=0;"
    "for(var i=0;i<document.images.length;i++){var m=document.images[i];"
    "if(m.complete&&m.naturalWidth>0)n++;}"
    "document.body.setAttribute('data-pictures-shown',String(n));});";

// Writes the text under a dotted temporary name in the same folder and then renames it over the
// target, so a browser that reloads during the run finds the old page or the new one, not half of
// one. begin() recognises the same name pattern when it clears leftovers.
Error write_atomically(const fs::path &path, const std::string &text) {
  const fs::path tmp = path.parent_path() / ("." + path.filename().string() + ".tmp");
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing before the test flushes the buffer, so a write that fails only at that point, as on
    // a full disk, is still seen in the stream's state. A file that could not be opened fails the
    // same test.
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(tmp, ec);
      return Error("cannot write " + tmp.string());
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    // The message has to be built before the remove, which reuses ec and would overwrite the
    // reason for the failed rename.
    Error e("cannot rename " + tmp.string() + " to " + path.string() + ": " + ec.message());
    fs::remove(tmp, ec);
    return e;
  }
  return {};
}

// Whether `name` is page-NNNN.html with at least four digits: a page an earlier run left.
bool is_page_name(const std::string &name) {
  constexpr size_t prefix_length = 5;  // "page-"
  // The shortest match has 5 + 4 + 5 = 14 characters, as in page-0002.html. Longer numbers match
  // too, because page_name() pads to four digits but does not cut at four.
  if (name.size() < prefix_length + 4 + 5 || name.rfind("page-", 0) != 0) return false;
  if (name.compare(name.size() - 5, 5, ".html") != 0) return false;
  const std::string digits = name.substr(prefix_length, name.size() - prefix_length - 5);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// A step of 1, 2 or 5 times a power of ten giving at least `min_px` between ticks.
double tick_step(double px_per_second, double min_px) {
  double step = 1e-3;
  for (int i = 0; i < 40; ++i) {
    for (const double m : {1.0, 2.0, 5.0})
      if (step * m * px_per_second >= min_px) return step * m;
    step *= 10;
  }
  return step;
}

}  // namespace

// Page 1 is index.html, so links to the first page need no special case elsewhere. Names written
// here must keep matching is_page_name(), or begin() leaves old pages behind.
std::string RunPage::page_name(int page) {
  if (page <= 1) return "index.html";
  char buf[32];
  std::snprintf(buf, sizeof buf, "page-%04d.html", page);
  return buf;
}

// Starts a new run in an existing folder; the folder is not created. It leaves one empty, dirty
// page in held_, which add_refresh() and add_span() rely on through last().
Error RunPage::begin(const std::string &dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec))
    return Error("cannot write the run page: " + dir + " is not a folder");
  // Everything else goes back to its default, including the number given to keep_pictures(), so
  // that call belongs after this one.
  const double interval = min_interval_s_;
  *this = RunPage{};
  min_interval_s_ = interval;
  dir_ = dir;
  // Pages of an earlier run, and pages a killed run left half written.
  for (const auto &entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    const bool tmp =
        name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0;
    // Drops the leading dot and the .tmp ending: .page-0002.html.tmp is 19 characters long and
    // leaves the 14 of page-0002.html. A finished index.html is not deleted, as the first write
    // replaces it.
    if (tmp) name = name.substr(1, name.size() - 5);
    if (is_page_name(name) || (tmp && name == "index.html")) fs::remove(entry.path(), ec);
  }
  held_.emplace_back();
  held_.back().number = 1;
  held_.back().dirty = true;
  return {};
}

// Needs a page in held_, which begin() puts there and retire_old_pages() does not take away.
RunPage::Page &RunPage::last() { return held_.back(); }

// An open span is one that a later span may still extend, so it stays out of lanes until it is
// closed here or by the next span of its kind that does not join it.
void RunPage::flush_open_spans(Page &page) {
  for (auto &open : page.open)
    if (open) {
      page.lanes += span_fragment(page, *open);
      open.reset();
    }
}

// Draws in seconds from the page's start and in lane units, which the viewBox in render_timeline()
// maps to pixels. The fragment therefore stays right when the page grows and its scale changes.
std::string RunPage::span_fragment(const Page &page, const Span &span) {
  static constexpr const char *kClass[] = {"busy", "link", "pause"};
  static constexpr int kLane[] = {1, 2, 3};
  // The kind's number indexes both tables, so their order must follow the values of SpanKind. Lane
  // 0 belongs to the refreshes.
  const int k = static_cast<int>(span.kind);
  // The part before the page is cut off: on a page starting at 100 s, a span from 98 to 103 gives
  // start 0 and width 3.
  const double start = std::max(span.start_s, page.start_s) - page.start_s;
  const double width = std::max(0.0, span.end_s - page.start_s - start);
  return "<rect class=\"" + std::string(kClass[k]) + "\" x=\"" + fixed(start, 4) + "\" y=\"" +
         std::to_string(kLane[k]) + ".2\" width=\"" + fixed(width, 4) + "\" height=\"0.6\"/>";
}

// Builds the figure and the timeline bar once and stores them as text; later writes of the page
// only join these pieces. The page is opened when a refresh needs it, not when the previous one
// fills up, so a run that ends on a full page has no empty page after it.
void RunPage::add_refresh(const PageRefresh &r) {
  if (last().refreshes == kRefreshesPerPage) {
    // The last page is full: the next one starts where its last refresh ended.
    Page &full = last();
    flush_open_spans(full);
    full.dirty = true;  // it gains its link to the next page
    Page next;
    next.number = full.number + 1;
    next.start_s = full.last_end_s;
    next.end_s = next.start_s;
    held_.push_back(std::move(next));
    // The spans that waited for this page can be placed only now that its start time is set.
    take_pending_spans(last());
    pages_changed_ = true;
    retire_old_pages();
  }
  Page &page = last();
  ++page.refreshes;
  ++refreshes_;
  // Zero means that the page has no refresh yet, so refresh numbers have to start at 1.
  // drop_pictures() also counts back from the last number, which needs them consecutive.
  if (page.first_number == 0) page.first_number = r.number;
  page.last_number = r.number;
  page.last_end_s = r.start_s + r.duration_s;
  page.end_s = std::max(page.end_s, page.last_end_s);
  page.dirty = true;
  // index.html shows the totals, so it changes with each refresh, whichever page the refresh lands
  // on.
  index_changed_ = true;
  ++by_mode_[mode_index(r.mode)];
  link_bytes_ += r.link_bytes + r.catch_up_bytes;
  end_s_ = std::max(end_s_, page.last_end_s);

  const std::string mode = escaped(r.mode);
  const char *cls = mode_class(r.mode);
  const std::string when = fixed(r.start_s, 3) + " s";
  const std::string took = fixed(r.duration_s, 3) + " s";
  Figure &figure = page.strip.emplace_back();
  figure.number = r.number;
  std::string &f = figure.html;
  f = "<figure class=\"refresh\" id=\"r" + std::to_string(r.number) + "\" data-number=\"" +
      std::to_string(r.number) + "\" data-mode=\"" + mode + "\"><div class=\"glass\"";
  // Another glass than the default's: its picture 1:1 at scale 1, as .glass is for the default.
  const int picture_width = r.glass_width + 2 * kBorderMargin;
  const int picture_height = r.glass_height + 2 * kBorderMargin;
  if (picture_width != kPictureWidth || picture_height != kPictureHeight)
    f += " style=\"width:" + std::to_string(picture_width) +
         "px;height:" + std::to_string(picture_height) + "px\"";
  f += ">";
  // From here to picture_size lies the content of the glass box: the image and, for a partial
  // refresh, its outline. render() swaps just this stretch for the placeholder once the picture is
  // dropped, so the parts around it must not be written inside it.
  figure.picture_at = static_cast<uint32_t>(f.size());
  f += "<img src=\"" + escaped(url(r.picture)) + "\" alt=\"refresh " + std::to_string(r.number) +
       "\"";
  // The count already includes this refresh, so the 25th picture of a page is the first to load
  // lazily.
  if (page.refreshes > kEagerPictures) f += " loading=\"lazy\"";
  f += ">";
  // The window of a partial refresh, outlined over the picture whatever its scale.
  if (r.mode == "partial" && r.window) {
    // The window is given in glass pixels, so the border margin is added before the position is
    // turned into a percentage of the framed picture. Width and height need no margin.
    const PageWindow &w = *r.window;
    f += "<span class=\"win\" style=\"left:" +
         fixed(100.0 * (kBorderMargin + w.x) / picture_width, 2) +
         "%;top:" + fixed(100.0 * (kBorderMargin + w.y) / picture_height, 2) +
         "%;width:" + fixed(100.0 * w.w / picture_width, 2) +
         "%;height:" + fixed(100.0 * w.h / picture_height, 2) + "%\"></span>";
  }
  figure.picture_size = static_cast<uint32_t>(f.size() - figure.picture_at);
  f += "</div><figcaption><b>" + std::to_string(r.number) + "</b> <span class=\"mode " + cls +
       "\">" + mode + "</span> at <span class=\"start\">" + when +
       "</span>, <span class=\"duration\">" + took + "</span><br>window <span class=\"window\">" +
       window_text(r.window) + "</span>, <span class=\"link-bytes\">" +
       std::to_string(r.link_bytes) + "</span> link bytes (<span class=\"catch-up-bytes\">" +
       std::to_string(r.catch_up_bytes) + "</span> catch-up before)</figcaption></figure>\n";

  const double x = std::max(r.start_s, page.start_s) - page.start_s;
  page.lanes += "<rect class=\"" + std::string(cls) + "\" x=\"" + fixed(x, 4) +
                "\" y=\"0.15\" width=\"" + fixed(std::max(0.0, r.duration_s), 4) +
                "\" height=\"0.7\"><title>refresh " + std::to_string(r.number) + " " + mode +
                " at " + when + ", " + took + "</title></rect>";
  // Comes last because it reads the new last_number, and because it may retire pages from held_
  // while page and figure still refer into it.
  drop_pictures();
}

// Sets how many of the latest refreshes keep their picture on the pages. It only changes the HTML
// and deletes no picture file.
void RunPage::keep_pictures(uint64_t refreshes) {
  keep_ = refreshes;
  drop_pictures();
}

void RunPage::drop_pictures() {
  const int last_number = held_.empty() ? 0 : last().last_number;
  const uint64_t last = static_cast<uint64_t>(last_number);
  // With 10 refreshes and 3 kept, from is 10 - 3 + 1 = 8, so 8, 9 and 10 stay. With 0 kept it is
  // 11, one past the last, and no figure keeps its picture.
  const int from = keep_ >= last ? 1 : static_cast<int>(last - keep_) + 1;
  if (from == kept_from_) return;
  // A page has to be rendered again if it holds a refresh from the old kept_from_ up to but not
  // including from. Pages wholly before that range already show placeholders, and pages after it
  // keep their pictures.
  for (Page &p : held_)
    if (p.refreshes > 0 && p.first_number < from && p.last_number >= kept_from_) p.dirty = true;
  kept_from_ = from;
  index_changed_ = true;
  retire_old_pages();
}

void RunPage::add_span(SpanKind kind, double start_s, double end_s) {
  // Written as a negation so that a NaN time is rejected along with empty and reversed spans.
  if (!(end_s > start_s)) return;
  const Span span{kind, start_s, end_s};
  Page &page = last();
  // A full page still takes spans that start before its last refresh ended; later ones wait, since
  // the next page will start at exactly that time.
  if (page.refreshes == kRefreshesPerPage && start_s >= page.last_end_s) {
    // It belongs to the page that the next refresh opens; joined and limited as on a page.
    auto &last_of_kind = pending_last_[static_cast<int>(kind)];
    if (last_of_kind >= 0) {
      Span &prev = pending_spans_[static_cast<size_t>(last_of_kind)];
      if (start_s >= prev.start_s && start_s - prev.end_s <= kSpanJoinS) {
        prev.end_s = std::max(prev.end_s, end_s);
        return;
      }
    }
    if (pending_spans_.size() >= kMaxSpansPerPage) {
      ++pending_dropped_;
      return;
    }
    // pending_last_ holds the position of the latest waiting span of each kind, with -1 for none,
    // so a span can be joined to it even when other kinds came in between.
    last_of_kind = static_cast<int>(pending_spans_.size());
    pending_spans_.push_back(span);
    return;
  }
  add_span_to(page, span);
}

void RunPage::take_pending_spans(Page &page) {
  for (const Span &s : pending_spans_) add_span_to(page, s);
  // Spans dropped while waiting are added to the page's own count, so its note under the timeline
  // includes them.
  page.spans_dropped += pending_dropped_;
  pending_spans_.clear();
  pending_dropped_ = 0;
  for (int &i : pending_last_) i = -1;
}

// Joins the span to the open one of its kind if the gap is at most kSpanJoinS; otherwise it closes
// the open one into lanes and opens the new one. A stream of short stretches thus becomes a few
// bars.
void RunPage::add_span_to(Page &page, const Span &span) {
  auto &open = page.open[static_cast<int>(span.kind)];
  // The end times move even if the span is then dropped, so the axis still covers it.
  page.end_s = std::max(page.end_s, span.end_s);
  end_s_ = std::max(end_s_, span.end_s);
  page.dirty = true;
  if (open && span.start_s >= open->start_s && span.start_s - open->end_s <= kSpanJoinS) {
    open->end_s = std::max(open->end_s, span.end_s);
    return;
  }
  // The limit is tested after joining and before closing, so on a full page the open span of each
  // kind stays open and can still grow.
  if (page.spans >= kMaxSpansPerPage) {
    ++page.spans_dropped;
    return;
  }
  if (open) page.lanes += span_fragment(page, *open);
  open = span;
  ++page.spans;
}

// Reports past the limit are only counted, which bounds the size of index.html.
void RunPage::add_report(const PageReport &report) {
  if (reports_.size() < kMaxReportsShown)
    reports_.push_back(report);
  else
    ++reports_hidden_;
  index_changed_ = true;
}

void RunPage::set_summary(const std::string &summary) {
  // An unchanged summary does not mark index.html for another write.
  if (summary == summary_) return;
  summary_ = summary;
  index_changed_ = true;
}

// A run with a single page gets no navigation. On page 2 the run link and the previous link both
// lead to index.html.
std::string RunPage::render_nav(const Page &page, bool has_next) const {
  if (page.number == 1 && !has_next) return "";
  std::string nav = "<nav>";
  if (page.number > 1) {
    nav += "<a href=\"index.html\">run</a>";
    nav += "<a rel=\"prev\" href=\"" + page_name(page.number - 1) + "\">previous</a>";
  }
  nav += "<span>page " + std::to_string(page.number) + "</span>";
  if (has_next) nav += "<a rel=\"next\" href=\"" + page_name(page.number + 1) + "\">next</a>";
  nav += "</nav>\n";
  return nav;
}

std::string RunPage::render_timeline(const Page &page) const {
  // The floor of 1 ms keeps the division below defined for a page on which no time has passed.
  const double span_s = std::max(page.end_s - page.start_s, 1e-3);
  const int px = static_cast<int>(
      std::clamp(std::ceil(span_s * kPxPerSecond), double(kTimelineMinPx), double(kTimelineMaxPx)));
  const double px_per_s = px / span_s;
  const int height = kLanes * kLanePx + kAxisPx;
  std::string s =
      "<div class=\"timeline\"><svg id=\"timeline\" xmlns=\"http://www.w3.org/2000/svg\""
      " width=\"" +
      std::to_string(px + kLaneLabelPx + 40) + "\" height=\"" + std::to_string(height) + "\">";
  static constexpr const char *kNames[] = {"refreshes", "busy", "link", "pauses"};
  for (int i = 0; i < kLanes; ++i)
    s += "<text x=\"2\" y=\"" + std::to_string(i * kLanePx + 13) + "\">" + kNames[i] + "</text>";
  // Ticks on round virtual times.
  const double step = tick_step(px_per_s, 80);
  const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
  // Starts at the first multiple of step on or after the page's start, so ticks fall on round run
  // times and not on round offsets. The small allowance keeps a tick at the very end despite
  // rounding in the additions.
  for (double t = std::ceil(page.start_s / step) * step; t <= page.end_s + 1e-9; t += step) {
    const std::string x = fixed(kLaneLabelPx + (t - page.start_s) * px_per_s, 1);
    s += "<line x1=\"";
    s += x;
    s += "\" x2=\"";
    s += x;
    s += "\" y1=\"0\" y2=\"";
    s += std::to_string(kLanes * kLanePx + 4);
    s += "\"/><text x=\"";
    s += x;
    s += "\" y=\"";
    s += std::to_string(height - 4);
    s += "\">";
    s += fixed(t, decimals);
    s += " s</text>";
  }
  // The inner drawing is span_s units wide and kLanes high, and stretches each axis separately to
  // fill its box. That is what lets the stored fragments use seconds and lane numbers.
  s += "<svg x=\"" + std::to_string(kLaneLabelPx) + "\" y=\"0\" width=\"" + std::to_string(px) +
       "\" height=\"" + std::to_string(kLanes * kLanePx) + "\" viewBox=\"0 0 " + fixed(span_s, 4) +
       " " + std::to_string(kLanes) + "\" preserveAspectRatio=\"none\">";
  s += page.lanes;
  // Spans still open are drawn at their present length without being closed, so a page can be
  // written in mid-run and the spans can go on growing.
  for (const auto &open : page.open)
    if (open) s += span_fragment(page, *open);
  s += "</svg></svg></div>\n";
  if (page.spans_dropped > 0)
    s += "<p class=\"dropped\">" + std::to_string(page.spans_dropped) +
         " more stretches of busy, link or pause time on this page are not drawn.</p>\n";
  return s;
}

// Joins the stored fragments with what depends on the state of the run. Page 1 alone carries the
// summary, the counts, the page list and the reports, so a change in any of these needs only
// index.html written again.
std::string RunPage::render(const Page &page, bool final) const {
  const bool has_next = page.number < page_count();
  std::string h;
  size_t strip_size = 0;
  for (const Figure &f : page.strip) strip_size += f.html.size();
  h.reserve(strip_size + page.lanes.size() + 8192);
  h += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
  if (!final)
    h += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(kReloadSeconds) + "\">";
  h += "<title>epd213 simulated run";
  if (page.number > 1) h += ", page " + std::to_string(page.number);
  h += "</title><style>";
  h += kStyle;
  h += "</style><script>";
  h += kScript;
  h += "</script></head>\n<body>\n<h1>epd213 simulated run</h1>\n";
  h += render_nav(page, has_next);

  if (page.number == 1) {
    h += "<h2>Summary</h2>\n";
    if (summary_.empty())
      h += "<p id=\"status\">The run is still going; this page reloads itself.</p>\n";
    else
      h += "<p id=\"summary\">" + escaped(summary_) + "</p>\n";
    h += "<p id=\"counts\"><span id=\"refresh-count\">" + std::to_string(refreshes_) +
         "</span> refreshes: <span id=\"full-count\">" + std::to_string(by_mode_[0]) +
         "</span> full, <span id=\"fast-count\">" + std::to_string(by_mode_[1]) +
         "</span> fast, <span id=\"partial-count\">" + std::to_string(by_mode_[2]) +
         "</span> partial; <span id=\"link-bytes\">" + std::to_string(link_bytes_) +
         "</span> link bytes; the timeline reaches <span id=\"timeline-end\">" + fixed(end_s_, 3) +
         "</span> s</p>\n";
    // Above 1 means that at least refresh 1 has lost its picture. If kept_from_ is past the last
    // number, none is kept, and the text says so instead of printing a reversed range.
    if (kept_from_ > 1) {
      const int last_number = held_.back().last_number;
      h += "<p id=\"kept\">";
      if (kept_from_ <= last_number)
        h += "Pictures kept: those of refreshes <span id=\"kept-from\">" +
             std::to_string(kept_from_) + "</span>-" + std::to_string(last_number) + " (the last " +
             std::to_string(last_number - kept_from_ + 1) + ", EPD213_SIM_KEEP); ";
      else
        h += "No pictures kept (EPD213_SIM_KEEP=0); ";
      h += "those of refreshes 1-" + std::to_string(kept_from_ - 1) +
           " were dropped from the folder.</p>\n";
    }
    if (page_count() > 1) {
      h += "<h2>Pages</h2>\n<ul id=\"pages\">";
      // The list comes from pages_ and not from held_, because retired pages are no longer in
      // held_ but still need their links.
      for (size_t i = 0; i < pages_.size(); ++i) {
        const PageEntry &e = pages_[i];
        h += "<li><a href=\"" + page_name(static_cast<int>(i) + 1) + "\">page " +
             std::to_string(i + 1) + "</a>: refreshes " + std::to_string(e.first_number) + "-" +
             std::to_string(e.last_number) + ", " + fixed(e.start_s, 3) + "-" + fixed(e.end_s, 3) +
             " s</li>";
      }
      h += "</ul>\n";
    }
  }

  const int first = page.first_number;
  h += "<h2>Timeline";
  if (page.refreshes > 0)
    h += " of refreshes " + std::to_string(first) + "-" + std::to_string(page.last_number);
  h += "</h2>\n";
  h += render_timeline(page);
  h += "<h2>Refreshes</h2>\n<div class=\"strip\" id=\"strip\">\n";
  for (const Figure &f : page.strip) {
    if (f.number >= kept_from_) {
      h += f.html;
      continue;
    }
    // Puts the placeholder between the text before the picture and the text after it, so the
    // caption and the box stay.
    h.append(f.html, 0, f.picture_at);
    h += kDroppedPicture;
    h.append(f.html, f.picture_at + f.picture_size);
  }
  h += "</div>\n";

  if (page.number == 1) {
    h += "<h2>Reports</h2>\n";
    if (reports_.empty()) {
      h += "<p id=\"no-reports\">The controller model reported nothing.</p>\n";
    } else {
      h += "<table class=\"reports\" id=\"reports\"><tr><th>time</th><th>kind</th>"
           "<th>command</th><th>what</th><th>times</th></tr>\n";
      for (const PageReport &r : reports_) {
        std::string kind_class = r.kind;
        // A kind of two words becomes one class name: "driver error" turns into k-driver-error,
        // which kStyle colours.
        std::replace(kind_class.begin(), kind_class.end(), ' ', '-');
        h += "<tr class=\"report k-" + escaped(kind_class) + "\"><td>" + fixed(r.t_s, 6) +
             " s</td><td>" + escaped(r.kind) + "</td><td>" + escaped(r.command) + "</td><td>" +
             escaped(r.text) + "</td><td>" + std::to_string(r.count) + "</td></tr>\n";
      }
      h += "</table>\n";
      if (reports_hidden_ > 0)
        h += "<p>" + std::to_string(reports_hidden_) + " more reports in reports.txt.</p>\n";
    }
  }
  h += render_nav(page, has_next);
  h += "</body></html>\n";
  return h;
}

// Page n has entry n - 1. Entries of retired pages are left as they were when the page was last
// held, so this must run before a page is taken out of held_.
void RunPage::refresh_page_list() {
  pages_.resize(held_.back().number);
  for (const Page &p : held_)
    pages_[p.number - 1] = {p.first_number, p.last_number, p.start_s, p.end_s};
}

// Writes the dirty pages among those held and lists their names in written_. If a page fails, it
// stays dirty and the change flags stay set, so the next call tries it again.
Error RunPage::write(bool final) {
  written_.clear();
  if (dir_.empty()) return Error("the run page was not begun");
  const size_t before = pages_.size();
  refresh_page_list();
  if (pages_.size() != before) pages_changed_ = true;
  Page &first = held_.front();
  if (index_changed_ || pages_changed_ || final) first.dirty = true;
  // The last page was written with a reload tag while the run went on, so it needs one more write
  // without it even if nothing else changed.
  if (final) last().dirty = true;
  for (Page &p : held_) {
    if (!p.dirty) continue;
    // Every page but the last is complete; the last and index.html follow the run until its end.
    const bool page_final = final || (&p != &last() && p.number != 1);
    const std::string text = render(p, page_final);
    if (Error e = write_atomically(fs::path(dir_) / page_name(p.number), text); !e.ok()) return e;
    count_bytes(p.number, text.size());
    written_.push_back(page_name(p.number));
    p.dirty = false;
  }
  index_changed_ = false;
  pages_changed_ = false;
  // Retiring a page happens inside calls that return no error, so a failure there is kept and
  // handed out here, once.
  if (!deferred_error_.ok()) return std::exchange(deferred_error_, Error{});
  return {};
}

// Keeps bytes_ as the sum of each page's latest size, so rewriting a page does not count it twice.
// When a page shrinks, the unsigned difference wraps and the addition wraps back: from 5000 to
// 4800 the total falls by 200.
void RunPage::count_bytes(int page, uint64_t size) {
  if (page_bytes_.size() < static_cast<size_t>(page)) page_bytes_.resize(static_cast<size_t>(page));
  uint64_t &was = page_bytes_[static_cast<size_t>(page) - 1];
  bytes_ += size - was;
  was = size;
}

void RunPage::retire_old_pages() {
  // Keep index.html's page, the last page and the one before it (it gains a link to the next);
  // any other page is complete and is written at once, so memory does not grow with the run.
  const int keep_from = last().number - 1;
  refresh_page_list();
  // With pictures dropped, a page stays until its last picture is gone, so that it never
  // links a picture no longer in the folder.
  std::erase_if(held_, [&](const Page &p) {
    if (p.number == 1 || p.number >= keep_from) return false;
    if (keep_ != kKeepAll && p.last_number >= kept_from_) return false;
    // A page with no change since its last write is already complete on disk and only leaves
    // memory.
    if (!p.dirty) return true;
    const std::string text = render(p, true);
    if (Error e = write_atomically(fs::path(dir_) / page_name(p.number), text);
        !e.ok() && deferred_error_.ok())
      deferred_error_ = e;
    else
      count_bytes(p.number, text.size());
    return true;
  });
}

// Meant to be called often: within min_interval_s_ of the last successful write it does nothing
// and leaves written_ empty. After a failed write the time is not moved on, so the next call tries
// again at once. The clock is the real one, not the simulated time.
Error RunPage::update() {
  if (finished_) {
    written_.clear();
    return {};
  }
  const auto now = std::chrono::steady_clock::now();
  if (wrote_once_ && std::chrono::duration<double>(now - last_write_).count() < min_interval_s_) {
    written_.clear();
    return {};
  }
  if (Error e = write(false); !e.ok()) return e;
  wrote_once_ = true;
  last_write_ = now;
  return {};
}

Error RunPage::finish() {
  // No further refresh will open a page for the waiting spans, so they go on the last one. This
  // comes before the flush, since it can leave new spans open.
  if (!dir_.empty()) take_pending_spans(last());
  for (Page &p : held_) flush_open_spans(p);
  // From here on update() writes nothing, so the final pages are not replaced by ones that reload.
  // Without a begin() it stays false, and write() returns the error.
  finished_ = !dir_.empty();
  return write(true);
}

// Replaces the summary after finish(), and does nothing before it. Only index.html shows the
// summary, and its page is still at the front of held_ because page 1 is not retired.
Error RunPage::finish_summary(const std::string &summary) {
  if (!finished_ || held_.empty()) return {};
  summary_ = summary;
  const std::string text = render(held_.front(), true);
  if (Error e = write_atomically(fs::path(dir_) / page_name(1), text); !e.ok()) return e;
  count_bytes(1, text.size());
  return {};
}

}  // namespace epdsim
