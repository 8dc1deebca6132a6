// The run page writer: what the pages show, how they are split and what each update rewrites.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "epdsim/runpage.h"
#include "run_program.h"

namespace fs = std::filesystem;
using epdsim::PageRefresh;
using epdsim::RunPage;
using epdsim::SpanKind;

namespace {

// Each test works in its own folder, emptied first, so files left by an earlier run cannot satisfy
// or upset the checks on which files exist. LinksOnlyThePicturesKept reuses one name for its cases
// and depends on this emptying between them.
std::string fresh_dir(const std::string &name) {
  std::string dir = std::string(EPD213_TEST_OUT) + "/simtool-page/" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Builds a refresh whose values all follow from its number and mode, so that expected texts can be
// worked out by hand: partial number 3 starts at 6.0 s, lasts 0.42 s, sends 103 bytes and names
// its picture 0003-partial.png. Called again with the same arguments it gives the same picture
// name, which the kept-pictures test relies on.
PageRefresh refresh(int number, const std::string &mode = "partial") {
  char name[64];
  std::snprintf(name, sizeof name, "%04d-%s.png", number, mode.c_str());
  PageRefresh r;
  r.number = number;
  r.mode = mode;
  r.start_s = 2.0 * number;
  r.duration_s = mode == "full" ? 3.0 : mode == "fast" ? 1.5 : 0.42;
  // Only a partial refresh gets a window; the others must show "-". The outline expected in the
  // first test comes from these numbers and the border of 4: left (8 + 4) / 258 = 4.65%, top (16 +
  // 4) / 130 = 15.38%, width 24 / 258 = 9.30%, height 32 / 130 = 24.62%.
  if (mode == "partial") r.window = epdsim::PageWindow{8, 16, 24, 32};
  r.link_bytes = 100 + number;
  r.picture = name;
  return r;
}

// The text between the first `open` and the next `close` after it.
std::string between(const std::string &text, const std::string &open, const std::string &close) {
  const size_t a = text.find(open);
  // A missing `open` and an empty text between both give "", so a check against "" also passes
  // when the element is absent altogether.
  if (a == std::string::npos) return "";
  // The search starts behind `open`, so a `close` such as "<" cannot match inside the opening tag
  // itself. Without any `close` the rest of the text is returned.
  const size_t b = text.find(close, a + open.size());
  return text.substr(a + open.size(),
                     b == std::string::npos ? std::string::npos : b - a - open.size());
}

TEST(RunPage, ShowsSummaryRefreshesTimelineAndReports) {
  const std::string dir = fresh_dir("small");
  RunPage page;
  page.set_min_interval(0);
  // Comparing the message with "" instead of asking for ok() makes a failure print the error text.
  ASSERT_EQ(page.begin(dir).message(), "");
  page.add_span(SpanKind::link, 0.010, 0.012);
  page.add_span(SpanKind::link, 0.0125, 0.015);  // within 1 ms of the last: drawn as one
  page.add_span(SpanKind::link, 0.100, 0.101);   // a new stretch
  page.add_span(SpanKind::pause, 0.2, 0.2);      // empty: ignored
  page.add_span(SpanKind::pause, 0.2, 1.2);
  page.add_span(SpanKind::busy, 2.0, 3.5);
  // The space and the ampersand in this picture name must come out percent-encoded in the src
  // attribute, as %20 and %26.
  PageRefresh fast = refresh(1, "fast");
  fast.picture = "0001 fast&.png";
  page.add_refresh(fast);
  page.add_refresh(refresh(2, "full"));
  page.add_refresh(refresh(3, "partial"));
  page.add_report({1.25, "driver error", "0x24", "data <while> busy", 3});
  page.add_report({2.5, "advisory", "-", "six fast refreshes in a row", 1});
  page.set_summary("epd213 simulator: 3 refreshes (1 full, 1 fast, 1 partial) & more");
  ASSERT_EQ(page.finish().message(), "");
  // written() names the files of the latest write; three refreshes fit on the first page, which is
  // index.html.
  EXPECT_EQ(page.written(), std::vector<std::string>{"index.html"});

  const std::string html = slurp(dir + "/index.html");
  EXPECT_EQ(between(html, "<p id=\"summary\">", "</p>"),
            "epd213 simulator: 3 refreshes (1 full, 1 fast, 1 partial) &amp; more");
  EXPECT_EQ(occurrences(html, "<figure class=\"refresh\""), 3u);
  EXPECT_EQ(between(html, "<span id=\"refresh-count\">", "<"), "3");
  EXPECT_EQ(between(html, "<span id=\"full-count\">", "<"), "1");
  EXPECT_EQ(between(html, "<span id=\"fast-count\">", "<"), "1");
  EXPECT_EQ(between(html, "<span id=\"partial-count\">", "<"), "1");
  // The refreshes carry 100 plus their number: 101 + 102 + 103 = 306.
  EXPECT_EQ(between(html, "<span id=\"link-bytes\">", "<"), "306");
  // Refresh 2 runs from 4.0 to 7.0 s, while refresh 3, added after it, is over at 6.42 s. The end
  // is therefore the latest end of all, not that of the newest refresh.
  EXPECT_EQ(between(html, "<span id=\"timeline-end\">", "<"), "7.000");  // refresh 2 ends last
  // Each refresh's caption, in order.
  const std::string third = between(html, "id=\"r3\"", "</figure>");
  EXPECT_NE(third.find("src=\"0003-partial.png\""), std::string::npos) << third;
  EXPECT_NE(third.find("<span class=\"start\">6.000 s</span>"), std::string::npos) << third;
  EXPECT_NE(third.find("<span class=\"duration\">0.420 s</span>"), std::string::npos) << third;
  EXPECT_NE(third.find("<span class=\"window\">8,16,24,32</span>"), std::string::npos) << third;
  EXPECT_NE(third.find("<span class=\"link-bytes\">103</span>"), std::string::npos) << third;
  EXPECT_NE(between(html, "id=\"r2\"", "</figure>").find("<span class=\"window\">-</span>"),
            std::string::npos);
  // A partial refresh's window is outlined over its picture: 8,16,24,32 of the 250 x 122 glass
  // inside the border's margin of 4, a picture of 258 x 130.
  EXPECT_NE(
      third.find("<span class=\"win\" style=\"left:4.65%;top:15.38%;width:9.30%;height:24.62%\">"),
      std::string::npos)
      << third;
  // Together with the check above this shows that the fast and the full refresh have no outline.
  EXPECT_EQ(occurrences(html, "<span class=\"win\""), 1u);
  EXPECT_NE(html.find("src=\"0001%20fast%26.png\""), std::string::npos);
  // Timeline: three refreshes, two stretches of link time, one pause, one busy period.
  const std::string svg = between(html, "<svg id=\"timeline\"", "</div>");
  EXPECT_EQ(occurrences(svg, "<rect class=\"link\""), 2u);
  // The two joined spans are drawn from the start of the first to the end of the second: 0.015 -
  // 0.010 = 0.0050, with the 0.5 ms gap covered.
  EXPECT_NE(svg.find("<rect class=\"link\" x=\"0.0100\" y=\"2.2\" width=\"0.0050\""),
            std::string::npos)
      << svg;
  EXPECT_EQ(occurrences(svg, "<rect class=\"pause\""), 1u);
  EXPECT_EQ(occurrences(svg, "<rect class=\"busy\""), 1u);
  EXPECT_EQ(occurrences(svg, "<rect class=\"fast\""), 1u);
  EXPECT_EQ(occurrences(svg, "<rect class=\"full\""), 1u);
  EXPECT_EQ(occurrences(svg, "<rect class=\"partial\""), 1u);
  // Reports, escaped.
  EXPECT_EQ(occurrences(html, "<tr class=\"report"), 2u);
  EXPECT_NE(html.find("<td>data &lt;while&gt; busy</td><td>3</td>"), std::string::npos);
  // Self-contained: nothing fetched from elsewhere, no reload once finished.
  EXPECT_EQ(html.find("http-equiv=\"refresh\""), std::string::npos);
  EXPECT_EQ(html.find("<script src"), std::string::npos);
  EXPECT_EQ(html.find("<link"), std::string::npos);
  // Every "http" in the page must be part of the SVG namespace name, which is an identifier and is
  // not fetched. Comparing the two counts also catches https addresses.
  EXPECT_EQ(occurrences(html, "http"), occurrences(html, "http://www.w3.org/2000/svg"));
  EXPECT_FALSE(fs::exists(dir + "/.index.html.tmp"));
}

// An update before finish() writes the page in its running form, with a reload tag and a status
// line; finish() writes it again without either.
TEST(RunPage, ReloadsWhileTheRunGoesOn) {
  const std::string dir = fresh_dir("running");
  RunPage page;
  page.set_min_interval(0);
  ASSERT_EQ(page.begin(dir).message(), "");
  page.add_refresh(refresh(1));
  ASSERT_EQ(page.update().message(), "");
  const std::string running = slurp(dir + "/index.html");
  EXPECT_NE(running.find("http-equiv=\"refresh\""), std::string::npos);
  EXPECT_NE(running.find("<p id=\"status\">"), std::string::npos);
  EXPECT_EQ(running.find("<p id=\"summary\">"), std::string::npos);
  page.set_summary("done");
  ASSERT_EQ(page.finish().message(), "");
  const std::string done = slurp(dir + "/index.html");
  EXPECT_EQ(done.find("http-equiv=\"refresh\""), std::string::npos);
  EXPECT_EQ(done.find("<p id=\"status\">"), std::string::npos);
}

// Pages of 500 refreshes, linked both ways; each update writes only what changed.
TEST(RunPage, SplitsLongRunsAndRewritesOnlyWhatChanged) {
  const std::string dir = fresh_dir("long");
  // Each temporary stream closes at the end of its statement, so the files are complete on disk
  // before begin() looks at the folder. begin() must remove numbered pages and hidden temporary
  // files, which a shorter run would never overwrite, but leave names that do not fit its own
  // pattern.
  std::ofstream(dir + "/page-0009.html") << "from an earlier, longer run";
  std::ofstream(dir + "/page-notes.html") << "not a page of ours";
  std::ofstream(dir + "/.index.html.tmp") << "half written by a killed run";
  std::ofstream(dir + "/.page-0003.html.tmp") << "half written by a killed run";
  RunPage page;
  page.set_min_interval(0);
  ASSERT_EQ(page.begin(dir).message(), "");
  EXPECT_FALSE(fs::exists(dir + "/page-0009.html"));
  EXPECT_TRUE(fs::exists(dir + "/page-notes.html"));
  EXPECT_FALSE(fs::exists(dir + "/.index.html.tmp"));
  EXPECT_FALSE(fs::exists(dir + "/.page-0003.html.tmp"));

  struct Step {
    int up_to;  // refreshes added before the update
    std::vector<std::string> written;
  };
  // The steps build on each other. index.html is in every row, as it holds the totals and the list
  // of pages. Refresh 1001 opens page 3, so page 2 is written once more for its link to the next
  // page; at 1002 page 2 no longer changes and stays out.
  const Step steps[] = {
      {1, {"index.html"}},
      {500, {"index.html"}},
      {501, {"index.html", "page-0002.html"}},
      {502, {"index.html", "page-0002.html"}},
      {1000, {"index.html", "page-0002.html"}},
      {1001, {"index.html", "page-0002.html", "page-0003.html"}},
      {1002, {"index.html", "page-0003.html"}},
      {1501, {"index.html", "page-0003.html", "page-0004.html"}},
  };
  int added = 0;
  for (const Step &step : steps) {
    SCOPED_TRACE("after refresh " + std::to_string(step.up_to));
    while (added < step.up_to) page.add_refresh(refresh(++added));
    ASSERT_EQ(page.update().message(), "");
    EXPECT_EQ(page.written(), step.written);
    // At the last step the run has four pages, so at least one must have left memory by then.
    EXPECT_LE(page.held_pages(), 3);
  }
  // Spans after a full page's last refresh belong to the page the next refresh opens.
  while (added < 2000) page.add_refresh(refresh(++added));
  EXPECT_LE(page.held_pages(), 3) << "complete pages leave memory also without updates";
  // Refresh 2000 ends at 4000.42 s. The pause starts after that and goes to page 5, which does not
  // exist yet; the busy period ends exactly there and goes to page 4, although it is added after
  // the pause. The time decides, not the order of the calls.
  page.add_span(SpanKind::pause, 4001.0, 4002.0);
  page.add_span(SpanKind::busy, 3999.5, 4000.42);  // refresh 2000's busy period, told late
  page.add_refresh(refresh(++added));
  page.set_summary("end");
  ASSERT_EQ(page.finish().message(), "");
  // The last update came at refresh 1501. Since then page 4 has gained 499 refreshes, a busy
  // period and a next link, and page 5 is new; page 3 already had its next link.
  EXPECT_EQ(page.written(),
            (std::vector<std::string>{"index.html", "page-0004.html", "page-0005.html"}));
  EXPECT_EQ(page.page_count(), 5);

  struct PageCase {
    std::string name;
    int first, last;
    std::string prev, next;
  };
  const PageCase pages[] = {
      {"index.html", 1, 500, "", "page-0002.html"},
      {"page-0002.html", 501, 1000, "index.html", "page-0003.html"},
      {"page-0003.html", 1001, 1500, "page-0002.html", "page-0004.html"},
      {"page-0004.html", 1501, 2000, "page-0003.html", "page-0005.html"},
      {"page-0005.html", 2001, 2001, "page-0004.html", ""},
  };
  for (const PageCase &p : pages) {
    SCOPED_TRACE(p.name);
    const std::string html = slurp(dir + "/" + p.name);
    EXPECT_EQ(occurrences(html, "<figure class=\"refresh\""),
              static_cast<size_t>(p.last - p.first + 1));
    // The closing quote in the pattern ends the number, so that looking for r1 does not find r10.
    EXPECT_NE(html.find("id=\"r" + std::to_string(p.first) + "\""), std::string::npos);
    EXPECT_NE(html.find("id=\"r" + std::to_string(p.last) + "\""), std::string::npos);
    EXPECT_EQ(html.find("id=\"r" + std::to_string(p.last + 1) + "\""), std::string::npos);
    EXPECT_EQ(html.find("id=\"r" + std::to_string(p.first - 1) + "\""), std::string::npos);
    // Two navigation bars, top and bottom.
    EXPECT_EQ(occurrences(html, "rel=\"next\" href=\"" + p.next + "\""), p.next.empty() ? 0u : 2u);
    // Counting without the address as well shows that there is no next link to some other page,
    // and none at all on the last page.
    EXPECT_EQ(occurrences(html, "rel=\"next\""), p.next.empty() ? 0u : 2u);
    EXPECT_EQ(occurrences(html, "rel=\"prev\" href=\"" + p.prev + "\""), p.prev.empty() ? 0u : 2u);
    // Pages 2 and 3 are not among the files finish() wrote, so they must have been written without
    // the reload tag while the run was still going on.
    EXPECT_EQ(html.find("http-equiv=\"refresh\""), std::string::npos);
    // Pictures past the first screenfuls wait until scrolled to.
    EXPECT_EQ(occurrences(html, "loading=\"lazy\""),
              static_cast<size_t>(std::max(0, p.last - p.first + 1 - 24)));
  }
  const std::string index = slurp(dir + "/index.html");
  EXPECT_EQ(occurrences(between(index, "<ul id=\"pages\">", "</ul>"), "<li>"), 5u);
  // A page's time range starts where the previous page's last refresh ended: refresh 1500 ends at
  // 3000.42 s, refresh 2000 at 4000.42 s.
  EXPECT_NE(
      index.find("<a href=\"page-0004.html\">page 4</a>: refreshes 1501-2000, 3000.420-4000.420 s"),
      std::string::npos);
  const std::string fifth = slurp(dir + "/page-0005.html");
  EXPECT_EQ(occurrences(fifth, "<rect class=\"pause\""), 1u);
  EXPECT_EQ(occurrences(fifth, "<rect class=\"busy\""), 0u);
  EXPECT_EQ(occurrences(slurp(dir + "/page-0004.html"), "<rect class=\"busy\""), 1u);
}

// With only the last N pictures kept, a refresh before them is shown without its picture, on
// every page, also on pages complete before their pictures went; index.html says which were
// kept. A page stays in memory until its last picture is gone.
TEST(RunPage, LinksOnlyThePicturesKept) {
  // The first refresh kept is refreshes - keep + 1, but at least 1: 1700 - 600 + 1 = 1101, which
  // lies on page 3, so pages 1 and 2 lose all their pictures. Keeping none of 2 gives 3, one past
  // the last refresh.
  const struct {
    uint64_t keep;
    int refreshes;
    int kept_from;  // the first refresh shown with its picture
  } cases[] = {
      {3, 3, 1}, {3, 4, 2}, {0, 2, 3}, {RunPage::kKeepAll, 4, 1}, {600, 1700, 1101},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("keep " + std::to_string(c.keep) + ", " + std::to_string(c.refreshes));
    const std::string dir = fresh_dir("kept");
    RunPage page;
    page.set_min_interval(0);
    ASSERT_EQ(page.begin(dir).message(), "");
    page.keep_pictures(c.keep);
    int held = 0;
    for (int n = 1; n <= c.refreshes; ++n) {
      page.add_refresh(refresh(n));
      // In the long case these updates write pages while their pictures still exist, so the pages
      // have to be written again when the pictures go. The short cases are written by finish()
      // alone.
      if (n % 100 == 0) {
        ASSERT_EQ(page.update().message(), "");
      }
      held = std::max(held, page.held_pages());
    }
    ASSERT_EQ(page.finish().message(), "");
    EXPECT_EQ(page.kept_from(), c.kept_from);
    std::string all;
    for (int p = 1; p <= page.page_count(); ++p) all += slurp(dir + "/" + RunPage::page_name(p));
    for (int n = 1; n <= c.refreshes; ++n) {
      const bool linked = all.find("src=\"" + refresh(n).picture + "\"") != std::string::npos;
      // ASSERT stops at the first wrong refresh instead of reporting up to 1700 of them.
      ASSERT_EQ(linked, n >= c.kept_from) << "refresh " << n;
    }
    EXPECT_EQ(occurrences(all, "picture not kept"), static_cast<size_t>(c.kept_from - 1));
    // The paragraph has three forms: absent when every picture is kept, one wording when none is,
    // another when some are.
    const std::string kept = between(slurp(dir + "/index.html"), "<p id=\"kept\">", "</p>");
    if (c.kept_from == 1) {
      EXPECT_EQ(kept, "");
    } else if (c.kept_from > c.refreshes) {
      EXPECT_EQ(kept, "No pictures kept (EPD213_SIM_KEEP=0); those of refreshes 1-" +
                          std::to_string(c.refreshes) + " were dropped from the folder.");
    } else {
      EXPECT_EQ(kept, "Pictures kept: those of refreshes <span id=\"kept-from\">" +
                          std::to_string(c.kept_from) + "</span>-" + std::to_string(c.refreshes) +
                          " (the last " + std::to_string(c.keep) +
                          ", EPD213_SIM_KEEP); those of refreshes 1-" +
                          std::to_string(c.kept_from - 1) + " were dropped from the folder.");
    }
    // 600 kept: index.html's page, the two pages the 600 span and the two last ones at most.
    EXPECT_LE(held, 5);
  }
}

TEST(RunPage, ReportsBeyondTheLimitAreCounted) {
  const std::string dir = fresh_dir("reports");
  RunPage page;
  page.set_min_interval(0);
  ASSERT_EQ(page.begin(dir).message(), "");
  // Three reports over the limit: the table stops at the limit and the rest appear only as a
  // number.
  const size_t total = RunPage::kMaxReportsShown + 3;
  for (size_t i = 0; i < total; ++i) page.add_report({double(i), "not modelled", "0x99", "x", 1});
  ASSERT_EQ(page.finish().message(), "");
  const std::string html = slurp(dir + "/index.html");
  EXPECT_EQ(occurrences(html, "<tr class=\"report"), RunPage::kMaxReportsShown);
  EXPECT_NE(html.find("<p>3 more reports in reports.txt.</p>"), std::string::npos);
}

// A program that keeps the link busy without refreshing: spans are joined, then limited.
TEST(RunPage, SpansWithoutRefreshesStayBounded) {
  const std::string dir = fresh_dir("spans");
  RunPage page;
  page.set_min_interval(0);
  ASSERT_EQ(page.begin(dir).message(), "");
  // Link writes of 0.5 ms that start 2 ms apart leave gaps of 1.5 ms, more than the 1 ms within
  // which stretches are joined, so each one counts towards the limit.
  const size_t limit = RunPage::kMaxSpansPerPage;
  // Page 1: separate link writes, 2 ms apart, five more than the limit.
  for (size_t i = 0; i < limit + 5; ++i)
    page.add_span(SpanKind::link, 0.002 * i, 0.002 * i + 0.0005);
  for (int n = 1; n <= RunPage::kRefreshesPerPage; ++n) page.add_refresh(refresh(n + 20));
  // After the full page: 100000 back-to-back pauses, then separate ones past the limit.
  const double t0 = page.refresh_count() * 2.0 + 100;
  // Each pause starts where the one before ended, so all 100000 become a single stretch of one
  // second.
  for (int i = 0; i < 100000; ++i)
    page.add_span(SpanKind::pause, t0 + 1e-5 * i, t0 + 1e-5 * (i + 1));
  for (size_t i = 0; i < limit + 7; ++i)
    page.add_span(SpanKind::link, t0 + 10 + 0.002 * i, t0 + 10 + 0.002 * i + 0.0005);
  page.add_refresh(refresh(600));
  ASSERT_EQ(page.finish().message(), "");

  const std::string first = slurp(dir + "/index.html");
  // The page also draws its 500 refreshes, so these do not use up the limit on spans.
  EXPECT_EQ(occurrences(first, "<rect class=\"link\""), limit);
  EXPECT_NE(first.find("<p class=\"dropped\">5 more stretches"), std::string::npos);
  const std::string second = slurp(dir + "/page-0002.html");
  EXPECT_EQ(occurrences(second, "<rect class=\"pause\""), 1u);
  // The joined pause takes one of the page's places, which leaves limit - 1 for link writes. Of
  // the limit + 7 added, 8 are therefore dropped.
  EXPECT_EQ(occurrences(second, "<rect class=\"link\""), limit - 1);
  EXPECT_NE(second.find("<p class=\"dropped\">8 more stretches"), std::string::npos);
}

TEST(RunPage, FailuresAreReported) {
  RunPage page;
  const std::string dir = fresh_dir("failures");
  EXPECT_EQ(page.update().message(), "the run page was not begun");
  // begin() does not create a missing folder, and after this failure the same object can be begun
  // again.
  EXPECT_EQ(page.begin(dir + "/missing").message(),
            "cannot write the run page: " + dir + "/missing is not a folder");
  ASSERT_EQ(page.begin(dir).message(), "");
  fs::create_directories(dir + "/index.html");  // a folder where the page should go
  std::string error = page.finish().message();
  // Only the file name is looked for, as the rest of the message may depend on the system.
  EXPECT_NE(error.find("index.html"), std::string::npos) << error;

  // A page written as it leaves memory: its failure comes with the next update.
  fs::remove_all(dir + "/index.html");
  ASSERT_EQ(page.begin(dir).message(), "");
  // Made after begin(), which clears old pages away. The entry inside keeps the folder from being
  // empty, so neither a rename nor a plain remove can replace it.
  fs::create_directories(dir + "/page-0002.html/x");
  for (int n = 1; n <= 1501; ++n) page.add_refresh(refresh(n));  // page 4 opens, page 2 leaves
  error = page.finish().message();
  EXPECT_NE(error.find("page-0002.html"), std::string::npos) << error;
  // The failed page 2 does not keep the later pages from being written.
  EXPECT_TRUE(fs::exists(dir + "/page-0004.html"));
  EXPECT_TRUE(page.update().ok()) << "the failure is reported once";
  EXPECT_TRUE(page.written().empty()) << "the final pages stay final";
}

}  // namespace
