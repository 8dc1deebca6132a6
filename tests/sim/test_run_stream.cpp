// The files of a run written as it goes: the window a refresh changed and its outline, the
// border around the glass, the pictures against the renderer, the folded timeline, reports once
// complete, stale pictures.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "epdsim/outputs.h"
#include "epdsim/render.h"
#include "golden.h"
#include "link_fixture.h"

namespace fs = std::filesystem;
using simtest::Addressing;

namespace {

// Binary mode keeps the bytes as they are, which PNG headers and the trace comparison need. A file
// that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A newline at the end of the text adds no empty last line, but empty lines in between are kept,
// so callers skip those themselves.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Bit depth and colour type from a PNG's header.
std::pair<int, int> png_format(const std::string &path) {
  // The signature takes 8 bytes, the IHDR length and type 8, width and height 8, so the bit depth
  // is byte 24 and the colour type byte 25. A shorter file gives -1, -1, which equals no expected
  // format.
  const std::string bytes = read_file(path);
  if (bytes.size() < 26) return {-1, -1};
  return {static_cast<uint8_t>(bytes[24]), static_cast<uint8_t>(bytes[25])};
}

// Runs the outputs around the commands of a test: start() opens them in a directory named after
// the test, finish() closes them, and rows() reads back from the directory in dir_. A test that
// sets config_ itself must set dir_ too before it uses rows().
class RunStream : public simtest::Link {
 protected:
  fs::path start(int scale = 2) {
    dir_ = fs::path(EPD213_TEST_OUT) / "run-stream" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The whole directory goes, so a test that calls start() once per case keeps the files of its
    // last case only.
    fs::remove_all(dir_);
    config_.dir = dir_.string();
    config_.scale = scale;
    EXPECT_EQ(epdsim::start_outputs(config_).message(), "");
    return dir_;
  }
  void finish() { EXPECT_EQ(epdsim::finish_outputs().message(), ""); }
  void partial_refresh() {
    command(0x22, {0xFF});
    command(0x20);
    ASSERT_TRUE(wait_ready());
  }
  // The data lines of refreshes.tsv, split at the tabs.
  std::vector<std::vector<std::string>> rows() const {
    // Read from the disk at each call. The loop starts at 1 to skip the header line. The tests use
    // column 1 for the mode, 4 for the window, 5 for the bytes and 6 for the picture's name.
    std::vector<std::vector<std::string>> out;
    const auto lines = lines_of(read_file(dir_ / "refreshes.tsv"));
    for (size_t i = 1; i < lines.size(); ++i) {
      std::vector<std::string> fields;
      std::istringstream in(lines[i]);
      for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
      out.push_back(fields);
    }
    return out;
  }

  fs::path dir_;
  epdsim::OutputConfig config_;
};

// The window reads x,y,width,height in the landscape view, where source s is row 121 - s. In the
// first case sources 16-31 become rows 90-105 and gates 10-19 columns 10-19, hence 10,90,10,16.
// The cell count is X bytes times rows, 2 * 10 = 20, including rows past the glass as in the third
// case.
TEST_F(RunStream, APartialRefreshGivesTheWindowWrittenAndOutlinesItInTheScaledPictureOnly) {
  const struct {
    const char *label;
    bool write;
    Addressing addressing;
    int cells;
    const char *window;
  } cases[] = {
      {"X bytes 2-3, rows 10-19: sources 16-31",
       true,
       {0x03, 2, 3, 10, 19, 2, 10},
       20,
       "10,90,10,16"},
      {"X byte 15 holds sources 120-127: only 120 and 121 show",
       true,
       {0x03, 15, 15, 5, 5, 15, 5},
       1,
       "5,0,1,2"},
      {"rows 240-260: gates from 250 do not show",
       true,
       {0x03, 0, 0, 240, 260, 0, 240},
       21,
       "240,114,10,8"},
      {"X byte 16 only: nothing on the glass", true, {0x03, 16, 16, 0, 3, 16, 0}, 4, "-"},
      {"nothing written", false, {}, 0, "-"},
  };
  constexpr int scale = 3;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    open();
    fill_ram(0xFF);
    full_refresh();
    // Started after the full refresh, so the table has one line while the recording has two
    // refreshes and the picture's number is 0002.
    start(scale);
    if (c.write) {
      address(c.addressing);
      command(0x24, std::vector<uint8_t>(static_cast<size_t>(c.cells), 0x00));
    }
    partial_refresh();
    finish();

    const auto table = rows();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0][1], "partial");
    EXPECT_EQ(table[0][4], c.window);
    const auto refreshes = epdsim::refreshes();
    ASSERT_EQ(refreshes.size(), 2u);
    const epdsim::Window w = refreshes[1].window;
    const epdsim::View &view = refreshes[1].view;

    // Both reads below fill these; the pixel loops rely on the second one, the size of the scaled
    // picture.
    int width = 0, height = 0;
    std::vector<uint8_t> grey;
    ASSERT_TRUE(
        golden::read_png((dir_ / "raw" / "0002-partial.png").string(), width, height, grey));
    EXPECT_EQ(grey, epdsim::render_raw(view).pixels) << "raw/ is the pure glass";

    std::vector<uint8_t> rgb;
    ASSERT_TRUE(golden::read_png((dir_ / "0002-partial.png").string(), width, height, rgb,
                                 golden::Samples::rgb));
    const epdsim::Image expected = epdsim::render(view, scale, refreshes[1].border);
    ASSERT_EQ(rgb.size(), expected.pixels.size());
    // The window in picture pixels: inside the border's margin.
    constexpr int m = epdsim::kBorderMargin * scale;
    // The corners are inclusive. In the first case at scale 3, columns 10-19 give m + 30 to m + 59
    // and rows 90-105 give m + 270 to m + 317.
    const int x0 = m + w.x * scale, x1 = m + (w.x + w.w) * scale - 1;
    const int y0 = m + w.y * scale, y1 = m + (w.y + w.h) * scale - 1;
    size_t framed = 0, other = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // The outline is one picture pixel thick whatever the scale, and lies on the window's own
        // outermost pixels. An empty window has none, so the whole picture must then equal the
        // renderer's.
        const bool on_frame = !w.empty() && x >= x0 && x <= x1 && y >= y0 && y <= y1 &&
                              (x == x0 || x == x1 || y == y0 || y == y1);
        const uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        const uint8_t *want =
            on_frame ? epdsim::kFrame : &expected.pixels[(static_cast<size_t>(y) * width + x) * 3];
        // Counted in two totals instead of checked pixel by pixel, so a failure prints two numbers
        // and tells a wrong outline from a wrong picture.
        if (std::memcmp(p, want, 3) != 0) ++(on_frame ? framed : other);
      }
    EXPECT_EQ(framed, 0u) << "the outline";
    EXPECT_EQ(other, 0u) << "the rest as the renderer draws it";
  }
}

// The scaled picture frames the glass in the border the refresh left: 0x3C 0x04 (LUT0) drives
// it black, 0x05 (LUT1) white, and a border that is not driven (0x80 VCOM, 0xC0 HiZ) keeps the
// shade it had, also when a fast refresh is sent with the partial refresh's 0x80. raw/ holds the
// glass alone.
TEST_F(RunStream, TheScaledPictureFramesTheGlassInTheBorderTheRefreshLeft) {
  using epdsim::Border;
  constexpr uint8_t full = 0xF7, fast = 0xC7, partial = 0xFF;
  // The steps share one panel and their order matters: a border that is not driven shows what the
  // step before left. The second step is black because of the first, the fourth white because of
  // the third.
  const struct {
    const char *label;
    uint8_t border;  // 0x3C before the refresh
    uint8_t option;
    Border shown;
  } steps[] = {
      {"full, LUT0", 0x04, full, Border::black},
      {"partial, VCOM: kept black", 0x80, partial, Border::black},
      {"full, LUT1", 0x05, full, Border::white},
      {"partial, VCOM: kept white", 0x80, partial, Border::white},
      {"full, LUT0 again", 0x04, full, Border::black},
      {"fast with the partial refresh's 0x80: not driven, still black", 0x80, fast, Border::black},
      {"fast, LUT1", 0x05, fast, Border::white},
      {"full, LUT0 once more", 0x04, full, Border::black},
      {"fast, the power-on HiZ: kept black", 0xC0, fast, Border::black},
  };
  constexpr int scale = 2, m = epdsim::kBorderMargin * scale;
  fill_ram(0xA5);  // stripes: the glass meets the margin in both colours
  start(scale);
  command(0x18, {0x80});
  for (const auto &step : steps) {
    // 0xC7 shows with whatever waveform is loaded, and the step before left another one. 100 degC
    // lies above the 80 degC from which mode 1 gives the fast waveform, and 0x91 loads it without
    // reading the sensor over that value.
    if (step.option == fast) {
      command(0x1A, {0x64, 0x00});
      command(0x22, {0x91});
      command(0x20);
      ASSERT_TRUE(wait_ready());
    }
    command(0x3C, {step.border});
    command(0x22, {step.option});
    command(0x20);
    ASSERT_TRUE(wait_ready());
  }
  finish();
  const auto refreshes = epdsim::refreshes();
  // The 0x91 runs display nothing and so add no refresh; step i, refresh i and table line i belong
  // together.
  ASSERT_EQ(refreshes.size(), std::size(steps));
  const auto table = rows();
  ASSERT_EQ(table.size(), std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i) {
    const auto &step = steps[i];
    SCOPED_TRACE(step.label);
    const epdsim::View &view = refreshes[i].view;
    EXPECT_EQ(refreshes[i].border, step.shown);
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(
        golden::read_png((dir_ / table[i][6]).string(), width, height, rgb, golden::Samples::rgb));
    ASSERT_EQ(width, 250 * scale + 2 * m);
    ASSERT_EQ(height, 122 * scale + 2 * m);
    // The margin has to match the expected shade, not the border value in the recording, so both
    // are tested on their own.
    const uint8_t *edge = step.shown == Border::white ? epdsim::kPaper : epdsim::kInk;
    size_t margin_wrong = 0, glass_wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        const bool glass = x >= m && x < width - m && y >= m && y < height - m;
        if (!glass) {
          margin_wrong += std::memcmp(p, edge, 3) != 0;
        } else {
          // Taking off the margin and dividing by the scale turns a block of picture pixels back
          // into one glass pixel: at scale 2, x = m + 5 is column 2.
          const bool white = view.is_white((x - m) / scale, (y - m) / scale);
          glass_wrong += std::memcmp(p, white ? epdsim::kPaper : epdsim::kInk, 3) != 0;
        }
      }
    EXPECT_EQ(margin_wrong, 0u) << "the margin in the border's colour";
    EXPECT_EQ(glass_wrong, 0u) << "the glass inside it unchanged";
    std::vector<uint8_t> grey;
    ASSERT_TRUE(golden::read_png((dir_ / "raw" / table[i][6]).string(), width, height, grey));
    EXPECT_EQ(grey, epdsim::render_raw(view).pixels) << "raw/ is the glass alone";
  }
  EXPECT_EQ(errors(), 0u);
}

TEST_F(RunStream, PicturesArePixelIdenticalToTheRendererInOneOrTwoBitsAPixel) {
  fill_ram(0xA5);  // stripes on the glass; a full refresh shows them
  full_refresh();
  const epdsim::View view = epdsim::glass();
  const fs::path dir = fs::path(EPD213_TEST_OUT) / "run-stream" / "formats";
  fs::create_directories(dir);
  // Each round writes over the same file, so the picture is read back before the next write.
  for (int scale : {1, 2, 3, 7})
    for (epdsim::Border border : {epdsim::Border::white, epdsim::Border::black}) {
      SCOPED_TRACE("scale " + std::to_string(scale) +
                   (border == epdsim::Border::white ? ", white border" : ", black border"));
      const std::string path = (dir / "scaled.png").string();
      ASSERT_EQ(epdsim::write_scaled_png(path, view, scale, {}, border).message(), "");
      int width = 0, height = 0;
      std::vector<uint8_t> rgb;
      ASSERT_TRUE(golden::read_png(path, width, height, rgb, golden::Samples::rgb));
      // The margin is given in glass pixels and grows with the scale, as the glass does.
      EXPECT_EQ(width, (250 + 2 * epdsim::kBorderMargin) * scale);
      EXPECT_EQ(height, (122 + 2 * epdsim::kBorderMargin) * scale);
      EXPECT_EQ(rgb, epdsim::render(view, scale, border).pixels);
      EXPECT_EQ(png_format(path), std::make_pair(1, 3)) << "1 bit, palette";
      // The outline adds a third colour, which one bit a pixel cannot hold. Any window that is not
      // empty would do here, as just the format is checked.
      ASSERT_EQ(epdsim::write_scaled_png(path, view, scale, {1, 2, 3, 4}, border).message(), "");
      EXPECT_EQ(png_format(path), std::make_pair(2, 3)) << "2 bits, palette, for the outline";
    }
  const std::string raw = (dir / "raw.png").string();
  ASSERT_EQ(epdsim::write_raw_png(raw, view).message(), "");
  int width = 0, height = 0;
  std::vector<uint8_t> grey;
  ASSERT_TRUE(golden::read_png(raw, width, height, grey));
  EXPECT_EQ(grey, epdsim::render_raw(view).pixels);
  EXPECT_EQ(png_format(raw), std::make_pair(1, 0)) << "1 bit, grey";
}

// Sleeps and pauses in a row are one line each; bytes= counts the link bytes since the
// previous refresh only.
TEST_F(RunStream, TimelineFoldsSleepsAndPausesAndCountsBytesFromThePreviousRefresh) {
  start();
  for (int i = 0; i < 3; ++i) lguSleep(0.010);
  usleep(1000);
  usleep(1000);
  // A sleep after pauses starts a line of its own: calls fold with neighbours of the same kind,
  // not across another kind.
  lguSleep(0.005);
  fill_ram(0xFF);  // 15 address bytes, 0x24 and 6512 data bytes
  full_refresh();  // 5 bytes
  for (int i = 0; i < 4; ++i) lguSleep(0.002);
  usleep(3000);
  // Link bytes make no timeline line. These two show up in the second refresh's count, 2 + 5 = 7.
  command(0x3C, {0x05});
  full_refresh();
  finish();

  std::vector<std::string> events;
  // Comment lines are left out, and the text up to the first space, the time, is cut off so that
  // the expected lines need no times.
  for (const auto &line : lines_of(read_file(dir_ / "timeline.txt")))
    if (!line.empty() && line[0] != '#') events.push_back(line.substr(line.find(' ') + 1));
  const std::vector<std::string> expected = {
      "sleep 30ms (3 calls)",
      "pause 2ms (2 calls)",
      "sleep 5ms",
      "refresh 1 option=0xF7 waveform=full duration=3.000s bytes=6533 png=0001-full.png",
      "sleep 8ms (4 calls)",
      "pause 3ms",
      "refresh 2 option=0xF7 waveform=full duration=3.000s bytes=7 png=0002-full.png",
      "end",
  };
  EXPECT_EQ(events, expected);
  const auto table = rows();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0][5], "6533");
  EXPECT_EQ(table[1][5], "7");
  EXPECT_EQ(epdsim::refreshes().at(1).bytes_before, 7u);
}

// A refresh's row counts its own bytes; the old-picture RAM written right after the previous
// refresh (its windows' addressing, 0x26 and the data) is that refresh's catch-up, until any
// other command, and addressing that leads to 0x24 is the next refresh's.
TEST_F(RunStream, TheCatchUpOfThePreviousRefreshIsCountedApart) {
  start();
  fill_ram(0xFF);
  full_refresh();
  command(0x44, {0x00, 0x0F});              // 3
  command(0x45, {0x00, 0x00, 0xF9, 0x00});  // 5
  command(0x4E, {0x00});                    // 2
  command(0x4F, {0x00, 0x00});              // 3
  command(0x26, {0xFF, 0xFF, 0xFF, 0xFF});  // 5
  command(0x26, {0xFF, 0xFF});              // 3: 21 bytes of catch-up
  command(0x44, {0x00, 0x00});              // 3, the next refresh's
  command(0x24, {0x00});                    // 2
  command(0x26, {0x00});                    // 2, not a catch-up after 0x24
  full_refresh();
  full_refresh();
  finish();
  const auto table = rows();
  ASSERT_EQ(table.size(), 3u);
  const std::vector<epdsim::PanelRefresh> refreshes = epdsim::refreshes();
  EXPECT_EQ(table[0][7], "0");
  EXPECT_EQ(table[1][7], "21");
  EXPECT_EQ(refreshes.at(1).catch_up_bytes, 21u);
  EXPECT_EQ(table[1][5], std::to_string(refreshes.at(1).bytes_before - 21));
  EXPECT_EQ(refreshes.at(1).bytes_before, 21u + 3 + 2 + 2 + refreshes.at(2).bytes_before);
  EXPECT_EQ(table[2][7], "0");
  EXPECT_EQ(table[2][5], std::to_string(refreshes.at(2).bytes_before));
}

// A report line is written once the report can no longer change: when another follows, an
// advisory when its streak ends, the last one at the end.
TEST_F(RunStream, ReportsAreWrittenOnceComplete) {
  fill_ram(0xFF);
  command(0x18, {0x80});
  start();
  auto report_lines = [&] {
    std::vector<std::string> kinds;
    for (const auto &line : lines_of(read_file(dir_ / "reports.txt")))
      if (!line.empty() && line[0] != '#') kinds.push_back(line.substr(line.find(' ') + 1, 20));
    return kinds;
  };
  for (int i = 0; i < 7; ++i) partial_refresh();  // an advisory from the sixth
  reset_pulse();
  send_data({0x00});  // a data byte without a command
  EXPECT_TRUE(report_lines().empty()) << "the advisory's streak runs, the error may repeat";
  command(0x99);  // not modelled
  EXPECT_EQ(report_lines(), std::vector<std::string>({"driver error - data "}));
  full_refresh();  // ends the streak
  EXPECT_EQ(report_lines(),
            std::vector<std::string>({"driver error - data ", "advisory 0x20 refres"}));
  finish();
  EXPECT_EQ(report_lines(),
            std::vector<std::string>(
                {"driver error - data ", "advisory 0x20 refres", "not modelled 0x99 co"}));
  EXPECT_NE(read_file(dir_ / "reports.txt").find("refreshes 1 to 7: 7 fast or partial"),
            std::string::npos)
      << "the advisory's text as its streak ended";
}

TEST_F(RunStream, PicturesOfAnEarlierRunAreRemovedAtTheStart) {
  const fs::path dir = fs::path(EPD213_TEST_OUT) / "run-stream" / "stale";
  fs::remove_all(dir);
  fs::create_directories(dir / "raw");
  // The first six must go, in both directories: numbered pictures and a temporary file. The last
  // three only resemble them, by having no number or another ending, and must stay.
  for (const char *name : {"01-full-0.040s.png", "raw/12-partial-13.379s.png", "0003-partial.png",
                           "raw/0003-partial.png", ".0002-fast.png.tmp", "10000-fast.png",
                           "notes.png", "0003-partial.png.bak", "01-full.txt"})
    std::ofstream(dir / name) << "x";
  // Set by hand because start() would remove the directory together with the files just planted.
  config_.dir = dir.string();
  dir_ = dir;
  ASSERT_EQ(epdsim::start_outputs(config_).message(), "");
  fill_ram(0xFF);
  full_refresh();
  finish();
  // A set, since the directory is walked in no fixed order. The walk is recursive, so raw is
  // listed itself as well as its picture.
  std::set<std::string> names;
  for (const auto &entry : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(entry.path(), dir).string());
  const std::set<std::string> expected = {
      "0001-full.png",        "raw",         "raw/0001-full.png", "notes.png",
      "0003-partial.png.bak", "01-full.txt", "refreshes.tsv",     "timeline.txt",
      "reports.txt",          "summary.txt", "index.html"};
  EXPECT_EQ(names, expected);
}

// The wire trace written as the run goes is the one written from the whole recording
// afterwards, byte for byte: across refreshes, a reset that cuts a refresh short, and a deep
// sleep that a reset ends.
TEST_F(RunStream, StreamedWireTraceEqualsTheOneWrittenFromTheRecording) {
  const fs::path dir = fs::path(EPD213_TEST_OUT) / "run-stream" / "vcd";
  fs::remove_all(dir);
  fs::create_directories(dir);
  config_.vcd_path = (dir / "streamed.vcd").string();
  epdsim::reset();
  // The outputs start before the chip is opened, so the pin claims are in the streamed trace too.
  // The handles go into the fixture's members because command() and reset_pulse() work through
  // them.
  ASSERT_EQ(epdsim::start_outputs(config_).message(), "");  // from the first call on
  chip_ = lgGpiochipOpen(0);
  lgGpioClaimOutput(chip_, 0, epdsim::kPinRst, 1);
  lgGpioClaimOutput(chip_, 0, epdsim::kPinDc, 0);
  lgGpioClaimInput(chip_, LG_SET_PULL_UP, epdsim::kPinBusy);
  spi_ = lgSpiOpen(0, 0, 8'000'000, 0);
  command(0x18, {0x80});
  fill_ram(0xFF);
  full_refresh();
  address({0x03, 2, 3, 10, 19, 2, 10});
  command(0x24, std::vector<uint8_t>(20, 0x00));
  partial_refresh();
  command(0x22, {0xF7});
  command(0x20);
  // One millisecond into a refresh that takes three seconds, and without wait_ready(), so the
  // reset falls inside it.
  epdsim::advance_ns(1'000'000);
  reset_pulse();  // cuts the refresh short (a driver error)
  command(0x10, {0x01});
  lguSleep(0.5);
  reset_pulse();  // wakes it
  usleep(2000);
  ASSERT_EQ(epdsim::finish_outputs().message(), "");
  ASSERT_EQ(errors(), 1u);
  // Written after finish_outputs(), when the streamed file is complete and both cover the same
  // span.
  const std::string replayed = (dir / "replayed.vcd").string();
  ASSERT_EQ(epdsim::write_vcd(replayed).message(), "");
  const std::string streamed = read_file(config_.vcd_path);
  // Two missing or empty files would compare equal, so the size is checked first.
  EXPECT_GT(streamed.size(), 100'000u);
  // EXPECT_TRUE on the comparison keeps a failure from printing both traces in full.
  EXPECT_TRUE(streamed == read_file(replayed));
}

// The trace's RST and DC are the lines the board's panel is wired to, streamed and replayed.
TEST_F(RunStream, TheWireTraceFollowsTheBoardsWiring) {
  const fs::path dir = fs::path(EPD213_TEST_OUT) / "run-stream" / "vcd-wiring";
  fs::remove_all(dir);
  fs::create_directories(dir);
  epdsim::Config wired;
  wired.wiring = {5, 6, 13};
  epdsim::reset(wired);
  config_.vcd_path = (dir / "streamed.vcd").string();
  ASSERT_EQ(epdsim::start_outputs(config_).message(), "");
  const int chip = lgGpiochipOpen(0);
  lgGpioClaimOutput(chip, 0, 5, 0);
  lgGpioClaimOutput(chip, 0, 6, 1);
  lgGpioClaimOutput(chip, 0, epdsim::kPinRst, 1);  // the default wiring's: not the panel's
  lgGpioClaimOutput(chip, 0, epdsim::kPinDc, 0);
  lgGpioWrite(chip, 5, 1);
  lgGpioWrite(chip, 6, 0);
  lgGpioWrite(chip, epdsim::kPinRst, 0);
  ASSERT_EQ(epdsim::finish_outputs().message(), "");
  const std::string replayed = (dir / "replayed.vcd").string();
  ASSERT_EQ(epdsim::write_vcd(replayed).message(), "");
  for (const std::string &path : {config_.vcd_path, replayed}) {
    SCOPED_TRACE(path);
    // The values each wire takes, in order.
    std::string rst, dc;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) {
      if (line.size() != 2) continue;
      if (line[1] == 'r') rst += line[0];
      if (line[1] == 'd') dc += line[0];
    }
    EXPECT_EQ(rst, "x01");
    EXPECT_EQ(dc, "x10");
  }
}

TEST(PictureNames, FourDigitsOrMoreThenTheMode) {
  const struct {
    int number;
    const char *mode;
    const char *name;
  } cases[] = {
      {1, "fast", "0001-fast.png"},
      {18, "full", "0018-full.png"},
      {100, "partial", "0100-partial.png"},
      {9999, "full", "9999-full.png"},
      {10000, "partial", "10000-partial.png"},
  };
  for (const auto &c : cases) EXPECT_EQ(epdsim::picture_name(c.number, c.mode), c.name);
  // Up to 9999 the names sort as the numbers do.
  std::vector<std::string> names;
  // The zeros make it work: 0009 sorts before 0010. The list stops at 9999 because 10000 would
  // sort before it, as text compares the first digit first.
  for (int n : {9, 10, 99, 100, 101, 999, 1000, 9999})
    names.push_back(epdsim::picture_name(n, "full"));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

}  // namespace
