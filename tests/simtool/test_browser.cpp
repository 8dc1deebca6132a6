// The demo's run page in a real browser: headless Chromium loads index.html from the run
// folder, the DOM shows the eighteen refreshes and the summary's numbers, and a screenshot of
// the page is not blank. Skipped where chromium (Debian package chromium) is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "golden.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// Runs the demo into a fresh folder, then starts headless Chromium twice on the index.html it
// wrote, first to dump the DOM as text and then to take a screenshot. The DOM is searched as a
// plain string and held against two other outputs of the same run, summary.txt and refreshes.tsv,
// so page, summary and table have to agree. The screenshot is judged by its size, its number of
// colours and its share of dark pixels. The search along PATH comes first, because an empty result
// skips the test before the demo is started.
std::string find_chromium() {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / "chromium";
    // An empty PATH entry is passed over, since joining it would give the relative path "chromium"
    // and so look in the current folder.
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

// Chromium with a fresh profile in `profile`, no network services of its own.
ProgramRun chromium(const std::string &exe, const std::string &profile,
                    const std::vector<std::string> &args, const std::string &scratch) {
  fs::remove_all(profile);
  fs::create_directories(profile);
  std::vector<std::string> argv = {"--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile};
  if (geteuid() == 0) argv.emplace_back("--no-sandbox");  // Chromium refuses root otherwise
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(exe, argv, {}, scratch, Environment::inherited);
}

// Escapes the characters that an HTML dump escapes in text, so that plain text can be compared
// with the dump. It works in one pass over the input, so the '&' of an inserted "&lt;" is not
// escaped again.
std::string html_escaped(const std::string &text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// The number just before `word` in `text` ("5 full" -> 5), or -1.
int number_before(const std::string &text, const std::string &word) {
  // Only the first place where a space and `word` occur is looked at. In "18 refreshes: 5 full", "
  // full" is found at 15, the digits are walked back to 14, and "5" is cut out.
  const size_t at = text.find(" " + word);
  if (at == std::string::npos) return -1;
  size_t start = at;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
  // No digit before the space means -1; std::stoi would throw on the empty string.
  return start == at ? -1 : std::stoi(text.substr(start, at - start));
}

// Returns what follows `open_tag` up to the next '<', so it suits elements that hold bare text
// without child tags. The tag has to match to the letter, attributes included. A missing tag gives
// a marker text, which makes the comparison fail with a readable message.
std::string text_of(const std::string &dom, const std::string &open_tag) {
  const size_t a = dom.find(open_tag);
  if (a == std::string::npos) return "<missing " + open_tag + ">";
  const size_t b = dom.find('<', a + open_tag.size());
  return dom.substr(a + open_tag.size(), b - a - open_tag.size());
}

TEST(RunPageInBrowser, DemoRunShowsItsRefreshesSummaryAndPictures) {
  const std::string exe = find_chromium();
  if (exe.empty())
    GTEST_SKIP() << "chromium is not installed (Debian package chromium): the run page was not "
                    "checked in a browser";
  const std::string root = std::string(EPD213_TEST_OUT) + "/simtool-browser";
  const std::string run_dir = root + "/run";
  fs::remove_all(root);
  const ProgramRun demo = run_demo({}, run_dir);
  ASSERT_EQ(demo.status, 0) << demo.err;
  ASSERT_TRUE(fs::exists(run_dir + "/index.html"));
  std::string summary = slurp(run_dir + "/summary.txt");
  ASSERT_FALSE(summary.empty());
  // The text inside the page's element is compared without the file's final newline.
  if (summary.back() == '\n') summary.pop_back();
  // A file URL needs an absolute path, and the output folder may be configured as a relative one.
  const std::string url = "file://" + fs::absolute(run_dir).string() + "/index.html";

  // The dump is taken from the loaded page, so elements that its scripts add or change are in it.
  const ProgramRun dom_run =
      chromium(exe, root + "/profile-dom", {"--dump-dom", url}, root + "/dom");
  ASSERT_EQ(dom_run.status, 0) << dom_run.err;
  const std::string &dom = dom_run.out;
  EXPECT_EQ(text_of(dom, "<p id=\"summary\">"), html_escaped(summary));
  EXPECT_NE(dom.find("data-pictures-shown=\"18\""), std::string::npos)
      << "every refresh's picture is shown";
  EXPECT_EQ(occurrences(dom, "<figure class=\"refresh\""), 18u);
  EXPECT_EQ(text_of(dom, "<span id=\"refresh-count\">"), "18");
  EXPECT_EQ(number_before(summary, "refreshes"), 18);
  for (const char *mode : {"full", "fast", "partial"}) {
    SCOPED_TRACE(mode);
    const int in_summary = number_before(summary, mode);
    // A missing count (-1) has to stop here, because the cast to size_t below would turn it into a
    // huge number.
    ASSERT_GE(in_summary, 0) << summary;
    EXPECT_EQ(text_of(dom, std::string("<span id=\"") + mode + "-count\">"),
              std::to_string(in_summary));
    EXPECT_EQ(occurrences(dom, std::string("data-mode=\"") + mode + "\""),
              static_cast<size_t>(in_summary));
  }
  // Each refresh of refreshes.tsv has its figure, with its mode, picture and window.
  std::stringstream table(slurp(run_dir + "/refreshes.tsv"));
  std::string line;
  // The header row is read and dropped.
  std::getline(table, line);
  int rows = 0;
  while (std::getline(table, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    // The fixed indices below rely on eight columns. An empty last column would be lost by getline
    // and fail here.
    ASSERT_EQ(f.size(), 8u) << line;
    ++rows;
    SCOPED_TRACE("refresh " + f[0]);
    // The closing quote keeps refresh 1 from matching the id "r10".
    const size_t at = dom.find("id=\"r" + f[0] + "\"");
    ASSERT_NE(at, std::string::npos);
    // Cuts the text from the id to the end of this figure, so that a value in a neighbouring
    // figure cannot satisfy the checks. Attributes are therefore found only when they stand after
    // the id.
    const std::string figure = dom.substr(at, dom.find("</figure>", at) - at);
    EXPECT_NE(figure.find("data-mode=\"" + f[1] + "\""), std::string::npos) << figure;
    EXPECT_NE(figure.find("src=\"" + f[6] + "\""), std::string::npos) << figure;
    EXPECT_NE(figure.find("<span class=\"window\">" + f[4] + "</span>"), std::string::npos)
        << figure;
    EXPECT_NE(figure.find("<span class=\"link-bytes\">" + f[5] + "</span>"), std::string::npos)
        << figure;
    EXPECT_NE(figure.find("<span class=\"catch-up-bytes\">" + f[7] + "</span>"), std::string::npos)
        << figure;
  }
  // The loop checks just the rows it finds, so an empty or short table would pass without this
  // count.
  EXPECT_EQ(rows, 18);
  EXPECT_EQ(
      occurrences(dom, "<tr class=\"report"),
      static_cast<size_t>(number_before(summary, "advisory") + number_before(summary, "driver")));

  const std::string shot = root + "/screenshot.png";
  const ProgramRun shot_run =
      chromium(exe, root + "/profile-shot",
               {"--window-size=1280,1400", "--screenshot=" + shot, url}, root + "/shot");
  ASSERT_EQ(shot_run.status, 0) << shot_run.err;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(golden::read_png(shot, width, height, rgb, golden::Samples::rgb)) << shot;
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 1400);
  std::map<uint32_t, size_t> colours;
  size_t dark = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    // Packs the three bytes into one key: 0x12, 0x34, 0x56 become 0x123456.
    ++colours[uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]];
    // All three channels have to be low, so a strong red or blue does not count as dark. The bool
    // adds 0 or 1.
    dark += rgb[i] < 0x60 && rgb[i + 1] < 0x60 && rgb[i + 2] < 0x60;
  }
  size_t background = 0;
  // The most frequent colour is taken as the background.
  for (const auto &[colour, count] : colours) background = std::max(background, count);
  // At 1280 x 1400 this is 1,792,000 pixels, so the limits below ask for more than 627,200 pixels
  // off the background and more than 35,840 dark ones.
  const double pixels = static_cast<double>(rgb.size()) / 3;
  EXPECT_GT(colours.size(), 16u);
  EXPECT_GT(1.0 - background / pixels, 0.35) << "the page is mostly background";
  EXPECT_GT(dark / pixels, 0.02) << "little dark ink: are the pictures shown?";
}

}  // namespace
