// A simulated run as the demo starts it, and the files a run writes when asked.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "2inch13_epd.h"
#include "epdsim/board.h"
#include "epdsim/outputs.h"
#include "epdsim/render.h"
#include "golden.h"

namespace fs = std::filesystem;

namespace {

// The demo's first step: board set-up, full initialisation, white, deep sleep.
void closing_step() {
  // Resetting first gives each caller a recording and report list that hold this run alone.
  epdsim::reset();
  EPD_GPIO_Init();
  EPD_HW_Init();
  EPD_WhiteScreen_White();
  EPD_DeepSleep();
}

// Any nonzero sample counts as white, so this serves both a view's flags and grey PNG samples. An
// empty vector returns true.
bool all_white(const std::vector<uint8_t> &pixels) {
  for (uint8_t p : pixels)
    if (p == 0) return false;
  return true;
}

// A file that can't be opened yields an empty string, so it shows up as a failed comparison in the
// caller.
std::string read_file(const fs::path &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ProgramRun, ClosingStepShowsOneFullWhiteRefreshAndNoDriverError) {
  closing_step();
  const auto refreshes = epdsim::refreshes();
  // ASSERT stops the test here, since the lines below index the first refresh.
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0].mode, epdsim::Waveform::full);
  EXPECT_EQ(refreshes[0].option, 0xF7);
  EXPECT_EQ(refreshes[0].duration_ns, 3'000'000'000u);
  EXPECT_TRUE(all_white(refreshes[0].view.white));
  // The streamed text is evaluated only when the expectation fails, so front() is never called on
  // an empty list.
  EXPECT_TRUE(epdsim::reports().empty()) << epdsim::reports().front().text;
  EXPECT_TRUE(epdsim::registers().asleep);
}

// Gives each test a directory named after it. SetUp only clears leftovers of an earlier run and
// creates nothing.
class RunFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(EPD213_TEST_OUT) / "run-files" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(RunFiles, WritesPicturesTableTimelineReportsAndSummaryWhereAsked) {
  epdsim::reset();
  epdsim::OutputConfig config;
  config.dir = dir_.string();
  config.scale = 2;
  // Output starts between the reset and the first driver call, a place closing_step() leaves no
  // room for. An empty message means success.
  ASSERT_EQ(epdsim::start_outputs(config).message(), "");
  EPD_GPIO_Init();
  EPD_HW_Init();
  EPD_WhiteScreen_White();
  EPD_DeepSleep();
  ASSERT_EQ(epdsim::finish_outputs().message(), "");

  const fs::path scaled = dir_ / "0001-full.png";
  const fs::path raw = dir_ / "raw" / "0001-full.png";
  int width = 0, height = 0;
  std::vector<uint8_t> grey;
  ASSERT_TRUE(golden::read_png(scaled.string(), width, height, grey));
  EXPECT_EQ(width, 516) << "250 and a margin of 4 on each side, twice";
  // (122 + 2 * 4) * 2 = 260.
  EXPECT_EQ(height, 260);
  // Sample 0 is the top left corner, which lies in the margin and not on the glass.
  EXPECT_GT(grey[0], 0xC0) << "light grey paper";
  EXPECT_LT(grey[0], 0xFF) << "not pure white";
  ASSERT_TRUE(golden::read_png(raw.string(), width, height, grey));
  EXPECT_EQ(width, 250);
  EXPECT_EQ(height, 122);
  // The raw picture has no margin, so every sample must be white.
  EXPECT_TRUE(all_white(grey));

  const auto refreshes = epdsim::refreshes();
  ASSERT_EQ(refreshes.size(), 1u);
  char start[32];
  // The start time is read back from the recorder, and the table and timeline must both print it
  // with the same six decimals.
  std::snprintf(start, sizeof start, "%.6f", static_cast<double>(refreshes[0].start_ns) / 1e9);
  EXPECT_EQ(read_file(dir_ / "refreshes.tsv"),
            "number\tmode\tstart_s\tduration_s\twindow\tlink_bytes\tpicture\tcatch_up_bytes\n"
            "1\tfull\t" +
                std::string(start) + "\t3.000\t0,0,250,122\t4031\t0001-full.png\t0\n");

  const std::string timeline = read_file(dir_ / "timeline.txt");
  EXPECT_NE(timeline.find(std::string(start) + " refresh 1 option=0xF7 waveform=full "
                                               "duration=3.000s bytes=4031 png=0001-full.png\n"),
            std::string::npos)
      << timeline;
  EXPECT_NE(timeline.find("deep-sleep mode=1"), std::string::npos) << timeline;
  char end[40];
  // The leading newline makes this match a whole line. The clock is read after finish_outputs(),
  // so nothing that advances it may come between.
  std::snprintf(end, sizeof end, "\n%.6f end\n", static_cast<double>(epdsim::now_ns()) / 1e9);
  EXPECT_EQ(timeline.substr(timeline.size() - std::strlen(end)), end) << timeline;
  const std::string reports = read_file(dir_ / "reports.txt");
  EXPECT_EQ(reports.find("\n0"), std::string::npos) << "no report lines:\n" << reports;

  const std::string summary = epdsim::summary_line(config);
  EXPECT_NE(summary.find("1 refresh (1 full, 0 fast, 0 partial), 0 driver "
                         "errors, 0 advisories, 0 not modelled"),
            std::string::npos)
      << summary;
  EXPECT_EQ(read_file(dir_ / "summary.txt"), summary + "\n");
}

// The wire trace decoded by sigrok's SPI decoder gives back every byte the recorder saw.
TEST_F(RunFiles, WireTraceDecodesToTheRecordedBytes) {
  if (std::system("command -v sigrok-cli >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "sigrok-cli is not installed";
  closing_step();
  // SetUp removed the directory, so it is made here before the trace is written.
  fs::create_directories(dir_);
  const std::string vcd = (dir_ / "run.vcd").string();
  ASSERT_EQ(epdsim::write_vcd(vcd).message(), "");

  std::string sent;
  for (const epdsim::Call &call : epdsim::recording())
    if (call.op == epdsim::Op::spi_write)
      for (uint8_t b : call.bytes) {
        // Two digits, a newline and the terminator fill the four chars: 0x0F becomes "0F\n".
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X\n", b);
        sent += hex;
      }

  // Error output is merged in, so a message from the tool lands in the compared text.
  const std::string decode = "sigrok-cli -i '" + vcd +
                             "' -I vcd:compress=1000 -P spi:clk=SCLK:mosi=MOSI:cs=CS "
                             "-A spi=mosi-data 2>&1";
  FILE *pipe = popen(decode.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string decoded;
  char line[128];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text = line;
    // Keeps what follows the decoder's label, so "spi-1: 7F" gives "7F". A line without a label
    // gets a "?" and can't match a sent byte.
    const auto colon = text.find(": ");
    decoded += colon == std::string::npos ? "?" + text : text.substr(colon + 2);
  }
  EXPECT_EQ(pclose(pipe), 0);
  // Three characters per byte. The total is the 4031 bytes counted for the refresh plus 2 sent
  // after it for deep sleep.
  EXPECT_EQ(sent.size(), 4033u * 3) << "init, white frame, update, deep sleep";
  EXPECT_EQ(decoded, sent);
}

}  // namespace
