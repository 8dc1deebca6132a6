// The whole demonstration through the executable on the simulated panel: what it prints, the
// refreshes it makes, how long it takes in virtual time, and what the glass shows each time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "golden.h"
#include "run_program.h"

namespace {

struct Event {
  double t = 0;
  std::string kind;  // the word after the time: refresh, pause, sleep, update, deep-sleep, end
  std::string line;
};

double field(const std::string &line, const std::string &key) {
  const size_t at = line.find(key + "=");
  return at == std::string::npos ? -1 : std::stod(line.substr(at + key.size() + 1));
}

std::string word_after(const std::string &line, const std::string &key) {
  const size_t at = line.find(key + "=");
  if (at == std::string::npos) return "";
  const size_t start = at + key.size() + 1;
  return line.substr(start, line.find(' ', start) - start);
}

class WholeRun : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // CTest runs each test of the suite as a process of its own, possibly at the same time.
    dir_ = std::string(EPD213_TEST_OUT) + "/whole-run-" + std::to_string(getpid());
    std::filesystem::remove_all(dir_);
    run_ = new ProgramRun(run_demo({}, dir_));
    std::ifstream timeline(dir_ + "/timeline.txt");
    std::string line;
    while (std::getline(timeline, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream in(line);
      Event e;
      in >> e.t >> e.kind;
      e.line = line;
      events_.push_back(e);
    }
  }
  static void TearDownTestSuite() { delete run_; }

  static std::vector<Event> of(const std::string &kind) {
    std::vector<Event> out;
    for (const auto &e : events_)
      if (e.kind == kind) out.push_back(e);
    return out;
  }

  static inline std::string dir_;
  static inline ProgramRun *run_ = nullptr;
  static inline std::vector<Event> events_;
};

TEST_F(WholeRun, PrintsFourLinesAndExitsZero) {
  EXPECT_EQ(run_->out, "2.13inch epaper demo\r\nopen pi gpiochip\nout of counting\nend\n");
  EXPECT_EQ(run_->status, 0) << run_->err;
  // Sleeping for real would take the run's 38 virtual seconds; sanitizer builds are slow.
  EXPECT_LT(run_->seconds, 30.0) << "no real sleeping on the simulated board";
}

TEST_F(WholeRun, MakesEighteenRefreshesInOrderWithoutADriverError) {
  std::string modes;
  for (const auto &e : of("refresh")) modes += word_after(e.line, "waveform") + " ";
  std::string expected = "fast fast full full ";
  for (int i = 0; i < 11; ++i) expected += "partial ";
  expected += "full full full ";
  EXPECT_EQ(modes, expected);
  EXPECT_NE(run_->err.find(" 0 driver errors"), std::string::npos) << run_->err;

  std::ifstream reports(dir_ + "/reports.txt");
  std::stringstream text;
  text << reports.rdbuf();
  EXPECT_EQ(text.str().find("driver error"), std::string::npos) << text.str();

  // The panel ends asleep: the last refresh is followed by deep sleep and nothing else is sent.
  ASSERT_GE(events_.size(), 3u);
  EXPECT_EQ(events_[events_.size() - 3].kind, "deep-sleep");
}

TEST_F(WholeRun, VirtualLengthIsThePausesSleepsAndBusyTimes) {
  double pauses = 0, sleeps = 0, busy = 0;
  for (const auto &e : of("pause"))
    pauses += std::stod(e.line.substr(e.line.find("pause ") + 6)) / 1000;
  for (const auto &e : of("sleep"))
    sleeps += std::stod(e.line.substr(e.line.find("sleep ") + 6)) / 1000;
  for (const auto &e : of("refresh")) busy += field(e.line, "duration");
  for (const auto &e : of("update")) busy += field(e.line, "duration");
  EXPECT_NEAR(pauses, 2 * 2.0 + 11 * 0.5 + 2.0 + 3.0, 1e-9);
  EXPECT_NEAR(busy, 2 * 1.5 + 5 * 3.0 + 11 * 0.42 + 4 * 0.005, 0.01);
  // The busy waits sleep 1 ms between reads, so the sleeps are the driver's own waits (2 fast
  // inits of 20 ms, 4 full and drawing-mode inits of 50 ms, 11 window calls of 20 ms, 5 deep
  // sleeps of 100 ms: 0.96 s) plus about the busy time.
  EXPECT_NEAR(sleeps - busy, 0.96, 0.05);
  const auto end = of("end");
  ASSERT_EQ(end.size(), 1u);
  // What is left is the link's time on a Pi 4: about 47 000 bytes, each in a transfer of its
  // own after a data/command line write, at 1.5 us + 16 us + 1 us (7.8 MHz): about 0.87 s,
  // plus the line reads and other calls.
  const double rest = end[0].t - (pauses + sleeps);
  EXPECT_GT(rest, 0.75);
  EXPECT_LT(rest, 1.1);
}

TEST_F(WholeRun, GlassOfEveryRefreshMatchesItsGoldenImage) {
  const auto refreshes = of("refresh");
  ASSERT_EQ(refreshes.size(), 18u);
  for (const auto &e : refreshes) {
    const std::string png = word_after(e.line, "png");
    SCOPED_TRACE(png);
    golden::Picture actual;
    std::vector<uint8_t> grey;
    std::string path = dir_;
    path += "/raw/";
    path += png;
    ASSERT_TRUE(golden::read_png(path, actual.width, actual.height, grey));
    actual.white.assign(grey.begin(), grey.end());
    // The picture is named by its refresh number (four digits) and mode; the reference by the
    // number in two digits and the mode.
    const size_t dash = png.find('-');
    ASSERT_EQ(dash, 4u);
    const std::string name = png.substr(2);
    EXPECT_TRUE(golden::matches(actual, golden::source_path("tests/demo/golden/" + name)));
  }
}

}  // namespace
