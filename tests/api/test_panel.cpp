// The Panel object on the simulated board: every mode and rectangle shows the right picture
// with no driver error, frames go out in few transfers, sleep and wake, and stopping.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "epd213/canvas.h"
#include "panel_fixture.h"

using epd213::Errc;
using epd213::Frame;
using epd213::Panel;
using epd213::Rect;
using epd213::Refresh;
using epdsim::Op;
using epdsim::ReportKind;
using epdsim::Waveform;

namespace {

// Covers x 0-249 and y 0-121, the full landscape glass, so an area equal to it passes through
// Panel::aligned unchanged.
constexpr Rect kWhole = {0, 0, 250, 122};

// Gives the waveform the simulator should record for a requested mode. The switch has no default,
// so a compiler that warns about unhandled enumerators points here when a mode is added; full
// leaves the switch and reaches the last return.
Waveform waveform_of(Refresh mode) {
  switch (mode) {
    case Refresh::fast: return Waveform::fast;
    case Refresh::partial: return Waveform::partial;
    case Refresh::full: break;
  }
  return Waveform::full;
}

// The 122 rows of the glass do not divide by 8, so the top band holds 2 rows and the others 8,
// starting at y 2, 10, 18 and so on. Clipping and growing both show in {-5, -5, 10, 10}: it clips
// to x 0-4 and y 0-4, touches the bands 0-1 and 2-9, and becomes {0, 0, 5, 10}. Only y grows; x
// keeps its exact pixels.
TEST(Aligned, GrowsYToWholeBandsAndClipsToTheGlass) {
  const struct {
    Rect in, out;
  } cases[] = {
      {{0, 0, 250, 122}, {0, 0, 250, 122}},
      {{10, 0, 5, 1}, {10, 0, 5, 2}},  // band y 0-1 (sources 120-127)
      {{10, 1, 5, 1}, {10, 0, 5, 2}},
      {{10, 2, 5, 1}, {10, 2, 5, 8}},  // band y 2-9
      {{10, 9, 5, 1}, {10, 2, 5, 8}},
      {{10, 9, 5, 2}, {10, 2, 5, 16}},     // straddles two bands
      {{10, 114, 5, 8}, {10, 114, 5, 8}},  // band y 114-121 (sources 0-7)
      {{10, 121, 5, 1}, {10, 114, 5, 8}},
      {{-5, -5, 10, 10}, {0, 0, 5, 10}},       // off the top left
      {{245, 118, 10, 10}, {245, 114, 5, 8}},  // off the bottom right
      {{250, 0, 5, 5}, {}},                    // beside the glass
      {{0, 122, 5, 5}, {}},
      {{3, 3, 0, 5}, {}},  // empty
      {{3, 3, 5, -1}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.in.x << "," << c.in.y << " " << c.in.width << "x" << c.in.height);
    // Areas that miss the glass or have no extent must all come back equal to a default Rect,
    // which is what show() and refresh() treat as nothing to do.
    EXPECT_EQ(Panel::aligned(c.in), c.out);
  }
}

// One step of a sequence: a new random frame shown in `area` with `mode`, or a deep sleep.
struct Step {
  Rect area;
  Refresh mode;
  // Puts the panel to sleep before this step's refresh, which still takes place and has to wake
  // the panel by itself.
  bool sleep_first = false;
};

// Steps run in order on one freshly reset board, so a step's result depends on those before it.
// The name appears in the failure trace.
struct Sequence {
  const char *name;
  std::vector<Step> steps;
};

// The order inside a sequence matters: a partial step is limited to its area only once an earlier
// refresh has shown a whole frame. That is why the edge and alignment sequences begin with a full
// refresh, while one sequence leaves it out on purpose.
std::vector<Sequence> sequences() {
  std::vector<Sequence> out = {
      {"full", {{kWhole, Refresh::full}}},
      {"fast", {{kWhole, Refresh::fast}}},
      {"partial", {{kWhole, Refresh::partial}}},
      {"partial area first shows the whole frame", {{{50, 40, 20, 10}, Refresh::partial}}},
      {"full then partial areas off every edge",
       {{kWhole, Refresh::full},
        {{-10, -10, 30, 30}, Refresh::partial},
        {{240, 100, 30, 40}, Refresh::partial},
        {{-5, 50, 20, 10}, Refresh::partial},
        {{100, -5, 10, 10}, Refresh::partial},
        {{100, 118, 10, 10}, Refresh::partial},
        {{249, 121, 1, 1}, Refresh::partial}}},
      {"after deep sleep",
       {{kWhole, Refresh::full},
        {{20, 20, 60, 30}, Refresh::partial, true},
        {kWhole, Refresh::fast, true},
        {{0, 60, 250, 3}, Refresh::fast, true}}},
      {"modes mixed",
       {{kWhole, Refresh::fast},
        {{30, 30, 40, 40}, Refresh::partial},
        {{100, 0, 50, 122}, Refresh::full},
        {{10, 100, 200, 20}, Refresh::fast},
        {{0, 0, 125, 61}, Refresh::partial},
        {kWhole, Refresh::partial},
        {{200, 5, 49, 100}, Refresh::fast}}},
  };
  // Every alignment of a short area's top and height in y, after a full refresh.
  Sequence bands{"every alignment", {{kWhole, Refresh::full}}};
  // Tops 0 to 9 go through the 2-row top band and one complete 8-row band, and the heights end
  // just short of, at and just past a band's height. With y = 3, height 7 covers rows 3-9 and
  // stays in one band, while height 8 reaches row 10 and needs two.
  for (int y = 0; y < 10; ++y)
    for (int h : {1, 7, 8, 9}) {
      // The x term 24 * y + h gives each pair of y and h its own left edge. The largest, 24 * 9 +
      // 9 = 225, plus the width 13 ends at 238, so these areas stay inside the glass in x.
      bands.steps.push_back({{24 * y + h, y, 13, h}, Refresh::partial});
      // The same heights near the bottom edge: tops run from 112 to 121, so the taller areas hang
      // over row 121 and must be clipped. Both pushes together make 80 partial steps.
      bands.steps.push_back({{24 * y + h, 112 + y, 11, h}, Refresh::partial});
    }
  out.push_back(bands);
  return out;
}

// Drives each sequence through show(), which updates the expected picture, and then checks three
// things: the glass, the agreement of the two RAM planes, and at the end the list of refreshes the
// board recorded.
TEST_F(ApiPanel, EverySequenceShowsItsPictureWithoutADriverError) {
  // A fixed seed makes a failing step reproducible. The generator runs on across the sequences, so
  // a sequence's frames depend on those listed before it.
  std::mt19937 rng(2130);
  for (const Sequence &sequence : sequences()) {
    SCOPED_TRACE(sequence.name);
    epdsim::reset();
    panel_.reset();
    open();
    // The fixture's SetUp runs once for the whole test, so the loop has to restore this state
    // itself. With first_ left false, show() would expect the first partial area of a new board to
    // change just that area, although the panel shows the whole frame.
    first_ = true;
    expected_ = filled(0xFF);
    std::vector<Waveform> modes;
    for (size_t i = 0; i < sequence.steps.size(); ++i) {
      const Step &step = sequence.steps[i];
      SCOPED_TRACE(testing::Message() << "step " << i);
      if (step.sleep_first) {
        ASSERT_TRUE(panel_->sleep().ok());
        EXPECT_TRUE(panel_->asleep());
      }
      show(random_frame(rng), step.area, step.mode);
      modes.push_back(waveform_of(step.mode));
      EXPECT_FALSE(panel_->asleep());
      EXPECT_EQ(glass_mismatches(expected_), 0);
      // A later partial refresh compares against the second plane. Checking it after each step
      // catches a stale plane at the step that left it, not at some later refresh whose pixels
      // come out wrong.
      EXPECT_EQ(plane_mismatches(), 0);
    }
    std::vector<Waveform> shown;
    for (const auto &r : epdsim::refreshes()) shown.push_back(r.mode);
    // Comparing whole vectors checks number, order and mode at once: an added refresh, such as a
    // hidden full one before a partial, fails here even when the glass is right.
    EXPECT_EQ(shown, modes) << "one refresh per step, in the mode asked for";
    EXPECT_EQ(epdsim::report_count(ReportKind::driver_error), 0u);
  }
}

// A long random walk over one panel, in which errors left behind by one step can surface in a
// later one. The whole-frame refresh at the start clears first_, so the random areas are true
// partial areas from the first iteration.
TEST_F(ApiPanel, RandomAreasAndModesKeepTheGlassRight) {
  std::mt19937 rng(213);
  // Both ends of each range are included. Positions reach 20 pixels outside the glass and sizes
  // start at 0, so some areas are clipped and some are empty; for an empty one show() leaves the
  // expected picture as it was.
  std::uniform_int_distribution<int> x(-20, 260), y(-20, 130), size(0, 90), mode(0, 9), pick(0, 19);
  show(random_frame(rng), kWhole, Refresh::full);
  for (int i = 0; i < 250; ++i) {
    // Braces evaluate their elements from left to right, so the draws from rng always happen in
    // the order x, y, width, height. Function arguments would give no such guarantee, and a seed
    // could then mean different areas.
    const Rect area{x(rng), y(rng), size(rng), size(rng)};
    const int m = mode(rng);
    // Of the ten values 0-9, seven choose partial, two fast and one full, so long runs of partial
    // refreshes build on each other.
    const Refresh r = m < 7 ? Refresh::partial : m < 9 ? Refresh::fast : Refresh::full;
    SCOPED_TRACE(testing::Message() << "step " << i << ": " << area.x << "," << area.y << " "
                                    << area.width << "x" << area.height << " mode " << m);
    // About one step in twenty sleeps first. After an empty area the panel may still be asleep, so
    // two sleeps in a row can occur here and must succeed too.
    if (pick(rng) == 0) {
      ASSERT_TRUE(panel_->sleep().ok());
    }
    show(random_frame(rng), area, r);
    // The ASSERT form stops at the first bad step, since the steps after it build on a picture
    // that is already wrong.
    ASSERT_EQ(glass_mismatches(expected_), 0);
    ASSERT_EQ(plane_mismatches(), 0);
  }
  EXPECT_EQ(epdsim::report_count(ReportKind::driver_error), 0u);
}

// An empty area, or one wholly off the glass (or off a canvas), is refused before anything
// goes out; an area with one pixel on the glass or the canvas is refreshed.
TEST_F(ApiPanel, EmptyOrOffGlassAreasAreRefusedAndSendNothing) {
  const struct {
    Rect area;
    const char *message;  // nullptr: refreshed
  } glass_cases[] = {
      {{10, 10, 0, 5}, "the area 10,10 0x5 is empty: its width and height must be above 0"},
      {{10, 10, 5, -1}, "the area 10,10 5x-1 is empty: its width and height must be above 0"},
      {{250, 10, 5, 5}, "the area 250,10 5x5 lies off the glass (250 x 122)"},
      {{0, 122, 5, 5}, "the area 0,122 5x5 lies off the glass (250 x 122)"},
      {{-10, 10, 10, 5}, "the area -10,10 10x5 lies off the glass (250 x 122)"},
      {{10, -5, 5, 5}, "the area 10,-5 5x5 lies off the glass (250 x 122)"},
      {{249, 121, 5, 5}, nullptr},
      {{-10, -5, 11, 6}, nullptr},
  };
  const size_t mark = epdsim::recording().size();
  for (const auto &c : glass_cases) {
    if (c.message == nullptr) continue;
    SCOPED_TRACE(c.message);
    const epd213::Error e = panel_->refresh(filled(0x00), c.area);
    EXPECT_EQ(e.code(), Errc::invalid_argument);
    EXPECT_STREQ(e.message(), c.message);
  }
  const epd213::Canvas portrait(epd213::Rotation::deg90);  // 122 x 250
  const epd213::Error off = panel_->refresh(portrait, Rect{122, 0, 5, 5});
  EXPECT_STREQ(off.message(), "the area 122,0 5x5 lies off the canvas (122 x 250)");
  EXPECT_STREQ(panel_->refresh(portrait, Rect{0, 0, 0, 1}).message(),
               "the area 0,0 0x1 is empty: its width and height must be above 0");
  EXPECT_EQ(epdsim::recording().size(), mark) << "nothing sent";
  EXPECT_TRUE(panel_->asleep()) << "not even woken";
  for (const auto &c : glass_cases) {
    if (c.message == nullptr) {
      EXPECT_TRUE(panel_->refresh(filled(0x00), c.area).ok());
    }
  }
  EXPECT_TRUE(panel_->refresh(portrait, Rect{121, 249, 3, 3}).ok());
  EXPECT_EQ(epdsim::refreshes().size(), 3u);
}

// SPI transfers carrying the data of each RAM write (0x24, 0x26) since `mark`, and their bytes.
struct PlaneWrite {
  uint8_t command;
  int transfers = 0;
  std::vector<uint8_t> bytes;
};
// Separates commands from data by following the DC line: an SPI write with DC low is a command,
// with DC high it is data. For example, DC low, {0x24}, DC high and two writes of 2000 bytes give
// one entry with 2 transfers and 4000 bytes. Failed writes are skipped.
std::vector<PlaneWrite> plane_writes(size_t mark) {
  std::vector<PlaneWrite> out;
  // Starts as low, so `mark` has to lie where the next SPI write is a command or where DC is set
  // before it. Data sent first with no DC change after the mark would be taken for a command.
  int dc = 0;
  bool in_plane = false;
  for (const auto &call : epdsim::recording_since(mark)) {
    if (call.op == Op::line_write && call.arg[0] == epdsim::kPinDc) dc = call.arg[1];
    if (call.op != Op::spi_write || call.result < 0) continue;
    if (dc == 0) {
      // Evaluated for each command, so any other command ends the plane and its data is not added
      // to the entry before it.
      in_plane = call.bytes.size() == 1 && (call.bytes[0] == 0x24 || call.bytes[0] == 0x26);
      if (in_plane) out.push_back({call.bytes[0], 0, {}});
    } else if (in_plane) {
      // out.back() exists here, because in_plane becomes true only together with a new entry.
      ++out.back().transfers;
      out.back().bytes.insert(out.back().bytes.end(), call.bytes.begin(), call.bytes.end());
    }
  }
  return out;
}

// Checks the same traffic in three ways: raw SPI transfers, the decoder's view of them, and the
// RAM contents at the end. Sending byte by byte would fill the RAM correctly as well, but would
// take 4000 transfers a plane and fail the limit.
TEST_F(ApiPanel, WholeFrameGoesOutInAFewTransfersPerPlane) {
  std::mt19937 rng(5);
  const Frame frame = random_frame(rng);
  for (Refresh mode : {Refresh::full, Refresh::fast, Refresh::partial}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const size_t mark = epdsim::recording().size();
    ASSERT_TRUE(panel_->refresh(frame, mode).ok());
    const auto writes = plane_writes(mark);
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(writes.size(), 2u) << "0x24 before the refresh, 0x26 after it";
    EXPECT_EQ(writes[0].command, 0x24);
    EXPECT_EQ(writes[1].command, 0x26);
    for (const auto &w : writes) {
      EXPECT_LE(w.transfers, 4);
      EXPECT_EQ(w.bytes, std::vector<uint8_t>(frame.bytes, frame.bytes + Frame::kBytes));
    }
    // The same bytes as the decoder reads them one at a time.
    const auto items = epdsim::decode(epdsim::recording_since(mark));
    int planes = 0;
    for (const auto &item : items)
      if (item.kind == epdsim::Item::Kind::command &&
          (item.command == 0x24 || item.command == 0x26)) {
        ++planes;
        // writes[0] has been compared with the frame above, so this also ties the decoded data of
        // both planes to the frame.
        EXPECT_EQ(item.data, writes[0].bytes);
      }
    EXPECT_EQ(planes, 2);
  }
  // Reads the RAM the last of the three refreshes left. A RAM row is 16 bytes, so byte b of a row
  // is frame byte row * 16 + b: row 2, byte 3 is byte 35. ASSERT keeps a shifted plane from
  // printing up to 8000 failures.
  for (int plane = 0; plane < 2; ++plane)
    for (int row = 0; row < 250; ++row)
      for (int b = 0; b < 16; ++b)
        ASSERT_EQ(epdsim::ram_byte(plane ? epdsim::Plane::old : epdsim::Plane::black_white, b, row),
                  frame.bytes[row * 16 + b])
            << "plane " << plane << " row " << row << " byte " << b;
}

// The steps share one panel and each starts from the setup the one before left. Partial after fast
// must report normal again, and deep sleep drops the setup to none, so the fast step that follows
// has to load its waveform anew.
TEST_F(ApiPanel, TracksSleepAndTheLoadedWaveform) {
  EXPECT_TRUE(panel_->asleep()) << "held in reset until the first refresh";
  EXPECT_EQ(panel_->setup(), Panel::Setup::none);
  const Frame white = filled(0xFF);
  const struct {
    const char *what;
    Refresh mode;
    bool sleep;
    Panel::Setup after;
  } steps[] = {
      {"full", Refresh::full, false, Panel::Setup::normal},
      {"fast loads the fast waveform", Refresh::fast, false, Panel::Setup::fast},
      {"fast again keeps it", Refresh::fast, false, Panel::Setup::fast},
      {"partial loads its own", Refresh::partial, false, Panel::Setup::normal},
      {"fast after sleep", Refresh::fast, true, Panel::Setup::fast},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.what);
    if (s.sleep) {
      ASSERT_TRUE(panel_->sleep().ok());
      EXPECT_TRUE(panel_->asleep());
      EXPECT_EQ(panel_->setup(), Panel::Setup::none);
      // Taken after the first sleep, so that just the repeated call is measured.
      const size_t mark = epdsim::recording().size();
      EXPECT_TRUE(panel_->sleep().ok());
      EXPECT_EQ(epdsim::recording().size(), mark) << "a second sleep sends nothing";
    }
    ASSERT_TRUE(panel_->refresh(white, s.mode).ok());
    EXPECT_FALSE(panel_->asleep());
    EXPECT_EQ(panel_->setup(), s.after);
  }
  EXPECT_EQ(epdsim::report_count(ReportKind::driver_error), 0u);
}

// Full and fast refreshes drive the border white (0x3C 0x05), partial ones leave it: the
// controller model reports any border setting that does not match the refresh.
TEST_F(ApiPanel, EachRefreshSetsTheBorderItsModeNeeds) {
  // The order makes a partial refresh follow both a fast and a full one, and lets fast and full
  // each follow a partial. A border setting left over from the previous mode would show up at one
  // of these changes.
  for (Refresh mode : {Refresh::full, Refresh::fast, Refresh::partial, Refresh::fast, Refresh::full,
                       Refresh::partial}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ASSERT_TRUE(panel_->refresh(filled(0x0F), mode).ok());
    EXPECT_EQ(epdsim::refreshes().back().mode, waveform_of(mode));
    EXPECT_EQ(epdsim::refreshes().back().border, epdsim::Border::white);
  }
  // Looks through reports of every kind for the border command, while the count below covers
  // driver errors alone.
  for (const epdsim::Report &r : epdsim::reports()) EXPECT_NE(r.command, 0x3C) << r.text;
  EXPECT_EQ(epdsim::report_count(ReportKind::driver_error), 0u);
}

// Random pixels go up first: on a glass that was white already, a clear that did nothing could
// pass. The check uses a white frame and not expected_, because clear() does not go through
// show().
TEST_F(ApiPanel, ClearMakesTheGlassWhite) {
  std::mt19937 rng(9);
  show(random_frame(rng), kWhole, Refresh::partial);
  ASSERT_TRUE(panel_->clear().ok());
  EXPECT_EQ(glass_mismatches(filled(0xFF)), 0);
  EXPECT_EQ(epdsim::refreshes().back().mode, Waveform::full);
}

// The last command on the wire and whether any byte followed it, since `mark`.
std::string last_command(size_t mark) {
  const auto items = epdsim::decode(epdsim::recording_since(mark));
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (it->kind == epdsim::Item::Kind::command) return epdsim::to_text({*it});
  return "";
}

// Adds one for each successful call of the kind `op`. A refused call does not count, so a zero for
// an open means that nothing was opened, not that nothing was tried.
int count_of(Op op, size_t mark) {
  int n = 0;
  for (const auto &c : epdsim::recording_since(mark)) n += c.op == op && c.result >= 0;
  return n;
}

// Emptying the optional runs the destructor at a known point, between the mark and the checks. The
// three lines to free are reset, data/command and busy. TearDown empties the optional again, which
// does nothing by then.
TEST_F(ApiPanel, DestructorPutsAnAwakePanelToSleepAndReleasesEverything) {
  ASSERT_TRUE(panel_->refresh(filled(0xFF)).ok());
  const size_t mark = epdsim::recording().size();
  panel_.reset();
  EXPECT_EQ(last_command(mark), "10 01 100ms");
  EXPECT_EQ(count_of(Op::line_free, mark), 3);
  EXPECT_EQ(count_of(Op::spi_close, mark), 1);
  EXPECT_EQ(count_of(Op::chip_close, mark), 1);
  EXPECT_EQ(epdsim::report_count(ReportKind::driver_error), 0u);

  // Asleep, or never woken: nothing is sent, everything is released.
  for (bool wake : {true, false}) {
    SCOPED_TRACE(wake ? "asleep" : "never woken");
    epdsim::reset();
    open();
    if (wake) {
      ASSERT_TRUE(panel_->refresh(filled(0xFF)).ok());
      ASSERT_TRUE(panel_->sleep().ok());
    }
    const size_t before = epdsim::recording().size();
    panel_.reset();
    EXPECT_EQ(count_of(Op::spi_write, before), 0);
    EXPECT_EQ(count_of(Op::line_free, before), 3);
    EXPECT_EQ(count_of(Op::spi_close, before), 1);
    EXPECT_EQ(epdsim::report_count(ReportKind::driver_error), 0u);
  }
}

TEST(ApiOpen, OpensTheWiringOfItsConfig) {
  epd213::clear_stop();
  const struct {
    const char *what;
    epdsim::Board board;
    epd213::PanelConfig config;
    int chip, device, channel;  // what was opened
  } cases[] = {
      {"defaults on a Pi 4", epdsim::Board::pi4, {}, 0, 0, 0},
      {"defaults on a Pi 5 without the symlink", epdsim::Board::pi5_ubuntu, {}, 0, 0, 0},
      {"defaults on a Pi 5, chips moved", epdsim::Board::pi5_moved, {}, 10, 0, 0},
      {"chip 4 on an early Pi 5", epdsim::Board::pi5_early, {4}, 4, 0, 0},
      {"SPI 0.1", epdsim::Board::pi4, {-1, 17, 25, 24, 0, 1}, 0, 0, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    epdsim::Config config;
    config.board = c.board;
    epdsim::reset(config);
    epd213::Result<Panel> panel = Panel::open(c.config);
    ASSERT_TRUE(panel.ok()) << panel.error().message();
    int chip = -1, device = -1, channel = -1, kept = 0;
    for (const auto &call : epdsim::recording()) {
      if (call.op == Op::chip_open && call.result >= 0) chip = call.arg[0], ++kept;
      if (call.op == Op::chip_close) --kept;
      if (call.op == Op::spi_open && call.result >= 0) device = call.arg[0], channel = call.arg[1];
    }
    EXPECT_EQ(chip, c.chip);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(device, c.device);
    EXPECT_EQ(channel, c.channel);
  }
}

// Wiring that cannot work is refused before the board is touched: two roles on one line, a
// role on SPI 0's lines, an SPI clock the Pi or the controller cannot make. Each limit on both
// sides.
TEST(ApiOpen, WiringThatCannotWorkIsRefusedBeforeTheBoardIsTouched) {
  const struct {
    int reset, dc, busy, device, hz;
    const char *message;  // nullptr: opened
  } cases[] = {
      {17, 17, 24, 0, 8'000'000,
       "PanelConfig::reset_pin and dc_pin are both GPIO 17: each needs a line"},
      {17, 25, 17, 0, 8'000'000,
       "PanelConfig::reset_pin and busy_pin are both GPIO 17: each needs a line"},
      {17, 24, 24, 0, 8'000'000,
       "PanelConfig::dc_pin and busy_pin are both GPIO 24: each needs a line"},
      {7, 25, 24, 0, 8'000'000,
       "PanelConfig::reset_pin GPIO 7 is one of SPI 0's lines (GPIO 7-11), which the panel's SPI "
       "uses"},
      {17, 25, 11, 0, 8'000'000,
       "PanelConfig::busy_pin GPIO 11 is one of SPI 0's lines (GPIO 7-11), which the panel's SPI "
       "uses"},
      {17, 6, 24, 0, 8'000'000, nullptr},
      {17, 25, 12, 0, 8'000'000, nullptr},
      {17, 25, 24, 0, 20'000'000, nullptr},
      {17, 25, 24, 0, 20'000'001,
       "PanelConfig::spi_hz 20000001 is outside 10000 .. 20000000 (the Pi's slowest SPI clock, "
       "the controller's fastest)"},
      {17, 25, 24, 0, 10'000, nullptr},
      {17, 25, 24, 0, 9'999,
       "PanelConfig::spi_hz 9999 is outside 10000 .. 20000000 (the Pi's slowest SPI clock, the "
       "controller's fastest)"},
      {17, 25, 24, 0, 0,
       "PanelConfig::spi_hz 0 is outside 10000 .. 20000000 (the Pi's slowest SPI clock, the "
       "controller's fastest)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message ? c.message : "opened");
    epdsim::Config sim;
    sim.wiring = {c.reset, c.dc, c.busy};
    epdsim::reset(sim);
    epd213::PanelConfig config;
    config.reset_pin = c.reset;
    config.dc_pin = c.dc;
    config.busy_pin = c.busy;
    config.spi_device = c.device;
    config.spi_hz = c.hz;
    const epd213::Result<Panel> panel = Panel::open(config);
    ASSERT_EQ(panel.ok(), c.message == nullptr) << (panel.ok() ? "" : panel.error().message());
    if (c.message == nullptr) continue;
    EXPECT_EQ(panel.error().code(), Errc::invalid_argument);
    EXPECT_STREQ(panel.error().message(), c.message);
    EXPECT_TRUE(epdsim::recording().empty()) << "no lgpio call";
  }
  // SPI 0's lines are not refused for a panel on SPI 1: the board is asked (whose answer is its
  // own: the simulated one holds SPI 0's chip selects and has no SPI 1).
  epdsim::Config sim;
  sim.wiring = {7, 25, 24};
  epdsim::reset(sim);
  epd213::PanelConfig spi1;
  spi1.reset_pin = 7;
  spi1.spi_device = 1;
  EXPECT_NE(Panel::open(spi1).error().code(), Errc::invalid_argument);
  EXPECT_FALSE(epdsim::recording().empty());
}

TEST(ApiOpen, FailuresComeBackAsErrorsWithTheirCause) {
  epdsim::Config missing, denied, busy, pull_up, no_spi, spi_denied;
  missing.chip_fails = true;
  denied.chip_denied = true;
  busy.line_held_elsewhere = 25;
  pull_up.pull_up_refused = true;
  no_spi.spi_fails = true;
  spi_denied.spi_denied = true;
  const struct {
    epdsim::Config config;
    epd213::PanelConfig panel;
    Errc code;
    const char *message;
  } cases[] = {
      {missing,
       {},
       Errc::gpiochip_not_found,
       "no GPIO chip to open: /dev/gpiochip0-15 do not exist (looked for pinctrl-bcm2711, "
       "pinctrl-bcm2835 or pinctrl-rp1); is this a Raspberry Pi?"},
      {{},
       {7},
       Errc::gpiochip_not_found,
       "/dev/gpiochip7 does not exist: check the GPIO chip number (gpiodetect lists the chips)"},
      {denied,
       {},
       Errc::gpiochip_denied,
       "permission denied opening /dev/gpiochip0: add your user to the gpio group (sudo usermod "
       "-aG gpio $USER) and log in again"},
      {busy,
       {},
       Errc::line_busy,
       "cannot claim GPIO 25 (panel data/command): GPIO busy; is another program using the line?"},
      {pull_up,
       {},
       Errc::line_flags_refused,
       "cannot claim GPIO 24 (panel busy): the kernel refused the pull-up flag; update the system "
       "(sudo apt full-upgrade), lgpio's pull-up needs Linux 5.5 or later"},
      {no_spi,
       {},
       Errc::spi_not_found,
       "/dev/spidev0.0 does not exist: enable SPI (sudo raspi-config, Interface Options, SPI) and "
       "reboot"},
      {{},
       {-1, 17, 25, 24, 1, 0},
       Errc::spi_not_found,
       "/dev/spidev1.0 does not exist: enable SPI (sudo raspi-config, Interface Options, SPI) and "
       "reboot"},
      {spi_denied,
       {},
       Errc::spi_denied,
       "permission denied opening /dev/spidev0.0: add your user to the spi group (sudo usermod -aG "
       "spi $USER) and log in again"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    epdsim::reset(c.config);
    epd213::Result<Panel> panel = Panel::open(c.panel);
    ASSERT_FALSE(panel.ok());
    EXPECT_EQ(panel.error().code(), c.code);
    EXPECT_STREQ(panel.error().message(), c.message);
    // Whatever was opened on the way is released again.
    int open = 0;
    // A running balance: plus one for a successful open, minus one for a close. A chip opened
    // before SPI is refused gives +1, nothing for the refused open, then -1.
    for (const auto &call : epdsim::recording()) {
      open += (call.op == Op::chip_open || call.op == Op::spi_open) && call.result >= 0;
      open -= call.op == Op::chip_close || call.op == Op::spi_close;
    }
    EXPECT_EQ(open, 0);
  }
}

// An EPD213_SIM_BOARD that names no board is the program's to handle: Panel::open fails with
// board_unknown and the list of boards, and the program goes on.
// A line number past the chip's last is refused by lgpio (the one just past by the kernel, as
// it refuses an unknown flag): the error says so rather than blaming a flag, and the lines
// claimed before it are released.
TEST(ApiOpen, ALinePastTheChipsLastIsNamedSo) {
  const struct {
    epd213::PanelConfig config;
    const char *message;
  } cases[] = {
      {{-1, 58},
       "cannot claim GPIO 58 (panel reset): the GPIO chip has only lines 0 to 57; check the line "
       "number"},
      {{-1, 17, 60},
       "cannot claim GPIO 60 (panel data/command): the GPIO chip has only lines 0 to 57; check "
       "the line number"},
      {{-1, 17, 25, 58},
       "cannot claim GPIO 58 (panel busy): the GPIO chip has only lines 0 to 57; check the line "
       "number"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    epdsim::reset();  // a Pi 4: 58 lines
    const epd213::Result<Panel> panel = Panel::open(c.config);
    ASSERT_FALSE(panel.ok());
    EXPECT_EQ(panel.error().code(), Errc::line_failed);
    EXPECT_STREQ(panel.error().message(), c.message);
    // A reset or data/command line still held from the failed attempt would make this open fail as
    // busy. The panel it opens is a temporary and is released at the end of the statement.
    EXPECT_TRUE(Panel::open().ok()) << "nothing is left claimed";
  }
}

TEST(ApiOpen, AnUnknownSimulatedBoardIsAnError) {
  setenv("EPD213_SIM_BOARD", "pi6", 1);
  const epdsim::Result<epdsim::Config> config = epdsim::config_from_env();
  // Removed before the first assertion, so a failure below cannot leave the variable set for other
  // tests. From here on the bad name reaches the board through `config` alone.
  unsetenv("EPD213_SIM_BOARD");
  ASSERT_TRUE(config.ok()) << config.error().message();
  epdsim::reset(*config);
  // The error has to be the same whether the chip is searched for or named.
  for (int chip : {-1, 0}) {
    SCOPED_TRACE(chip);
    epd213::Result<Panel> panel = Panel::open({chip});
    ASSERT_FALSE(panel.ok());
    EXPECT_EQ(panel.error().code(), Errc::board_unknown);
    EXPECT_STREQ(panel.error().message(),
                 "unknown EPD213_SIM_BOARD 'pi6' (known: pi3, zero, pi4, pi5-2023, pi5, "
                 "pi5-ubuntu, pi5-moved, cm5, other)");
  }
}

TEST(ApiLink, FailuresOfTheLinkComeBackFromTheRefresh) {
  epd213::clear_stop();
  epdsim::Config no_link, stuck, unreadable, write_fails;
  no_link.panel = epdsim::PanelState::no_link;
  stuck.panel = epdsim::PanelState::stuck_busy;
  unreadable.panel = epdsim::PanelState::busy_unreadable;
  write_fails.spi_write_fails_from = 1;
  const struct {
    epdsim::Config config;
    Errc code;
    const char *message;
  } cases[] = {
      {no_link, Errc::no_link,
       "the panel did not start the refresh: busy line (GPIO 24) stayed low; check the wiring of "
       "DIN, CLK, CS and DC"},
      {stuck, Errc::panel_not_ready,
       "panel not ready: busy line (GPIO 24) still high after 10 s; is the panel connected and "
       "powered?"},
      {unreadable, Errc::busy_unreadable,
       "cannot read the panel's busy line (GPIO 24): bad GPIO read; check the wiring of BUSY"},
      {write_fails, Errc::spi_write_failed,
       "SPI write to the panel failed: spi xfer/read/write failed; check that SPI is still "
       "enabled"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    epdsim::reset(c.config);
    epd213::Result<Panel> panel = Panel::open();
    ASSERT_TRUE(panel.ok()) << panel.error().message();
    const epd213::Error e = panel->refresh(filled(0xFF));
    EXPECT_EQ(e.code(), c.code);
    EXPECT_STREQ(e.message(), c.message);
  }
}

// After a refresh that failed on the link the panel may still be busy. The destructor sends
// nothing and releases everything; sleep() waits for the busy line first and fails while it
// is high, so a panel still busy stays awake.
TEST(ApiLink, AfterAFailedLinkNoDeepSleepWhileBusy) {
  epd213::clear_stop();
  const struct {
    const char *what;
    epdsim::PanelState panel;
    Errc sleep_code;  // of sleep() after the failed refresh
  } cases[] = {
      {"busy stuck high", epdsim::PanelState::stuck_busy, Errc::panel_not_ready},
      {"busy unreadable", epdsim::PanelState::busy_unreadable, Errc::busy_unreadable},
      {"no link: busy stays low", epdsim::PanelState::no_link, Errc::ok},
  };
  for (const auto &c : cases) {
    for (bool sleep_first : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (sleep_first ? ", sleep()" : ", destructor"));
      epdsim::Config config;
      config.panel = c.panel;
      epdsim::reset(config);
      std::optional<Panel> panel;
      {
        epd213::Result<Panel> opened = Panel::open();
        ASSERT_TRUE(opened.ok()) << opened.error().message();
        panel.emplace(std::move(opened).value());
      }
      ASSERT_FALSE(panel->refresh(filled(0xFF)).ok());
      const size_t mark = epdsim::recording().size();
      if (sleep_first) {
        const epd213::Error e = panel->sleep();
        EXPECT_EQ(e.code(), c.sleep_code) << e.message();
        const bool slept = c.sleep_code == Errc::ok;
        EXPECT_EQ(panel->asleep(), slept);
        EXPECT_EQ(last_command(mark), slept ? "10 01 100ms" : "");
        if (!slept) {
          EXPECT_EQ(count_of(Op::spi_write, mark), 0);
        }
      }
      const size_t before_destructor = epdsim::recording().size();
      panel.reset();
      EXPECT_EQ(count_of(Op::spi_write, before_destructor), 0);
      EXPECT_EQ(count_of(Op::line_free, before_destructor), 3);
      EXPECT_EQ(count_of(Op::spi_close, before_destructor), 1);
      EXPECT_EQ(count_of(Op::chip_close, before_destructor), 1);
    }
  }
}

// A Panel moved onto an open one releases the open one first, as its destructor would: deep
// sleep, then the lines, SPI and the chip, so that the wiring can be opened again.
TEST_F(ApiPanel, MoveAssignmentOntoAnOpenPanelReleasesIt) {
  ASSERT_TRUE(panel_->refresh(filled(0xFF)).ok());
  Panel open_one = std::move(*panel_);
  const size_t mark = epdsim::recording().size();
  open_one = std::move(*panel_);  // panel_ was moved from: it holds nothing
  EXPECT_EQ(last_command(mark), "10 01 100ms");
  EXPECT_TRUE(epdsim::registers().asleep);
  EXPECT_EQ(count_of(Op::line_free, mark), 3);
  EXPECT_EQ(count_of(Op::spi_close, mark), 1);
  EXPECT_EQ(count_of(Op::chip_close, mark), 1);
  // The assignment handed over the empty state of panel_, so open_one now refuses work just as a
  // moved-from panel does.
  EXPECT_EQ(open_one.refresh(filled(0xFF)).code(), Errc::invalid_argument);
  epd213::Result<Panel> again = Panel::open();
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_EQ(epdsim::report_count(ReportKind::driver_error), 0u);
}

// A second Panel on the wiring of an open one is refused, as the kernel refuses a second claim
// of a line (also through another chip handle of the same process), and the refusal leaves the
// open panel's lines, SPI and chip alone: it goes on refreshing, sleeping and waking.
TEST_F(ApiPanel, ASecondOpenIsLineBusyAndTheFirstPanelKeepsWorking) {
  ASSERT_TRUE(panel_->refresh(filled(0xFF)).ok());
  const size_t mark = epdsim::recording().size();
  epd213::Result<Panel> second = Panel::open();
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code(), Errc::line_busy);
  EXPECT_STREQ(second.error().message(),
               "cannot claim GPIO 17 (panel reset): GPIO busy; is another program using the "
               "line?");
  EXPECT_EQ(count_of(Op::line_free, mark), 0);
  // The claim of the first line, GPIO 17, is refused before SPI is reached, so the second panel
  // has just its chip handle to give back.
  EXPECT_EQ(count_of(Op::spi_open, mark), 0);
  EXPECT_EQ(count_of(Op::chip_close, mark), 1) << "only the second panel's own chip handle";

  std::mt19937 rng(19);
  // The refresh at the top of the test bypassed show(), so first_ is still true here. That does no
  // harm, as the first step covers the whole glass and sets all of expected_. The last step also
  // shows that the first panel can still sleep and wake.
  for (const Step &step : {Step{kWhole, Refresh::full}, Step{{40, 30, 60, 20}, Refresh::partial},
                           Step{kWhole, Refresh::fast, true}}) {
    if (step.sleep_first) {
      ASSERT_TRUE(panel_->sleep().ok());
    }
    show(random_frame(rng), step.area, step.mode);
    EXPECT_EQ(glass_mismatches(expected_), 0);
  }
  EXPECT_EQ(epdsim::report_count(ReportKind::driver_error), 0u);

  panel_.reset();
  EXPECT_TRUE(Panel::open().ok()) << "the wiring opens again once the first panel is closed";
}

// On a Pi 5 /dev/gpiochip4 is a link to gpiochip0: a panel opened through the link holds the
// same lines, so a second one through the other name is refused too.
TEST(ApiOpen, ASecondPanelThroughTheChipsOtherNameIsLineBusy) {
  epdsim::Config config;
  config.board = epdsim::Board::pi5;
  epdsim::reset(config);
  epd213::PanelConfig through_link;
  through_link.gpiochip = 4;
  epd213::Result<Panel> first = Panel::open(through_link);
  ASSERT_TRUE(first.ok()) << first.error().message();
  epd213::Result<Panel> second = Panel::open();
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code(), Errc::line_busy);
  // The refusal through the other name must not have released the lines the first panel holds.
  EXPECT_TRUE(first->clear().ok());
}

// The mark comes after the move, and two refused calls and the destructor follow it, none of which
// may add to the recording. The last check shows that ownership went to the new object and was not
// lost.
TEST_F(ApiPanel, MovedFromPanelOwnsNothing) {
  Panel moved = std::move(*panel_);
  const size_t mark = epdsim::recording().size();
  EXPECT_EQ(panel_->refresh(filled(0xFF)).code(), Errc::invalid_argument);
  EXPECT_EQ(panel_->sleep().code(), Errc::invalid_argument);
  panel_.reset();
  EXPECT_EQ(epdsim::recording().size(), mark) << "the moved-from panel releases nothing";
  EXPECT_TRUE(moved.refresh(filled(0xFF)).ok());
}

// A SIGINT that the simulated board raises at `at_s` virtual seconds asks for a stop.
class StopBySignal : public ApiPanel {
 protected:
  void SetUp() override {
    epd213::clear_stop();
    struct sigaction action {};
    action.sa_handler = [](int) { epd213::request_stop(); };
    sigaction(SIGINT, &action, &previous_);
  }
  void TearDown() override {
    ApiPanel::TearDown();
    sigaction(SIGINT, &previous_, nullptr);
  }
  void start(double at_s) {
    epdsim::Config config;
    config.signals.push_back({SIGINT, static_cast<uint64_t>(at_s * 1e9)});
    epdsim::reset(config);
    open();
  }
  // Whether the signal fell into refresh `n` (from 0) while the panel was busy with it.
  static bool during_refresh(size_t n, double at_s) {
    const auto refreshes = epdsim::refreshes();
    if (refreshes.size() <= n) return false;
    const double start = refreshes[n].start_ns / 1e9, end = start + refreshes[n].duration_ns / 1e9;
    return start < at_s && at_s < end;
  }
  struct sigaction previous_ {};
};

TEST_F(StopBySignal, EndsAfterTheBusyWaitAndTheDestructorLeavesThePanelAsleep) {
  start(4.5);
  std::mt19937 rng(77);
  show(random_frame(rng), kWhole, Refresh::full);
  // The first refresh has to finish untouched, so that the stop belongs to the second one.
  EXPECT_FALSE(epd213::stop_requested());
  const Frame next = random_frame(rng);
  const size_t mark = epdsim::recording().size();
  const epd213::Error e = panel_->refresh(next, Refresh::full);
  EXPECT_EQ(e.code(), Errc::interrupted) << e.message();
  EXPECT_TRUE(during_refresh(1, 4.5));
  EXPECT_EQ(glass_mismatches(next), 0) << "the refresh under way finished";
  EXPECT_EQ(plane_writes(mark).size(), 1u) << "0x26 is not written after a stop";
  panel_.reset();
  const auto items = epdsim::decode(epdsim::recording_since(mark));
  // Fatal, because size() - 2 is unsigned and would wrap round with fewer than two items.
  ASSERT_GE(items.size(), 2u);
  // Deep sleep, then nothing but lgpio's own 100 ms sleep in lgGpiochipClose.
  EXPECT_EQ(epdsim::to_text({items[items.size() - 2]}), "10 01 100ms");
  EXPECT_EQ(epdsim::to_text({items.back()}), "P100ms");
  EXPECT_EQ(count_of(Op::line_free, mark), 3);
  EXPECT_EQ(count_of(Op::spi_close, mark), 1);
  EXPECT_EQ(epdsim::report_count(ReportKind::driver_error), 0u);
}

TEST_F(StopBySignal, AnInterruptedRefreshMakesTheNextOneSendTheWholeFrame) {
  start(3.2);
  std::mt19937 rng(78);
  show(random_frame(rng), kWhole, Refresh::full);
  EXPECT_EQ(panel_->refresh(random_frame(rng), {10, 10, 10, 10}, Refresh::partial).code(),
            Errc::interrupted);
  EXPECT_TRUE(during_refresh(1, 3.2));
  epd213::clear_stop();
  const Frame last = random_frame(rng);
  ASSERT_TRUE(panel_->refresh(last, {10, 10, 10, 10}, Refresh::partial).ok());
  EXPECT_EQ(glass_mismatches(last), 0);
  EXPECT_EQ(epdsim::report_count(ReportKind::driver_error), 0u);
}

// The signal comes almost at once, so the refresh ends with the panel woken but nothing shown. The
// stop request is still set when sleep() is called, and it must not keep the panel from being put
// to sleep.
TEST_F(StopBySignal, SleepStillWorksAfterAStop) {
  start(0.001);
  EXPECT_EQ(panel_->refresh(filled(0xFF)).code(), Errc::interrupted) << "at the first busy wait";
  EXPECT_FALSE(panel_->asleep());
  const size_t mark = epdsim::recording().size();
  ASSERT_TRUE(panel_->sleep().ok());
  // Compares all that was sent since the mark, so a further command before the deep sleep would
  // fail too.
  EXPECT_EQ(epdsim::panel_text(mark), "10 01 100ms");
  EXPECT_TRUE(panel_->asleep());
  EXPECT_EQ(epdsim::report_count(ReportKind::driver_error), 0u);
}

}  // namespace

// A panel untouched since open() may have been left awake by another program: sleep() wakes
// it with a reset pulse and sends deep sleep; a second sleep() sends nothing.
TEST_F(ApiPanel, SleepOfAPanelNeverWokenWakesItAndSendsDeepSleep) {
  const size_t mark = epdsim::recording().size();
  ASSERT_TRUE(panel_->sleep().ok());
  EXPECT_EQ(last_command(mark), "10 01 100ms");
  // The controller model's own state, next to what the Panel believes in the check below.
  EXPECT_TRUE(epdsim::registers().asleep);
  EXPECT_TRUE(panel_->asleep());
  const size_t after = epdsim::recording().size();
  ASSERT_TRUE(panel_->sleep().ok());
  EXPECT_EQ(count_of(Op::spi_write, after), 0);
  EXPECT_EQ(epdsim::report_count(ReportKind::driver_error), 0u);
}

// PanelConfig::rotation turns every canvas, read in its own coordinates, onto the glass: the
// glass then shows what a canvas of that rotation with the same pixels would. deg90 puts the
// canvas's top left at the glass's top right (PIL's transpose(ROTATE_270)). A canvas of the other
// shape is refused and sends nothing; an area is in the canvas's coordinates.
TEST_F(ApiPanel, TheConfigsRotationTurnsEachCanvasOntoTheGlass) {
  using epd213::Canvas;
  using epd213::Color;
  using epd213::Rotation;
  const struct {
    Rotation panel, canvas;
  } cases[] = {
      {Rotation::deg90, Rotation::deg90},   {Rotation::deg90, Rotation::deg270},
      {Rotation::deg270, Rotation::deg90},  {Rotation::deg180, Rotation::deg0},
      {Rotation::deg180, Rotation::deg180}, {Rotation::deg0, Rotation::deg270},
  };
  std::mt19937 rng(90);
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << static_cast<int>(c.panel) << " " << static_cast<int>(c.canvas));
    panel_.reset();
    epdsim::reset();
    epd213::PanelConfig config;
    config.rotation = c.panel;
    open(config);
    Canvas given(c.canvas);
    const Rotation lands = c.panel == Rotation::deg0 ? c.canvas : c.panel;
    Canvas expected(lands);
    for (int y = 0; y < given.height(); ++y)
      for (int x = 0; x < given.width(); ++x)
        if (rng() % 2 != 0) {
          given.set_pixel(x, y, Color::black);
          expected.set_pixel(x, y, Color::black);
        }
    ASSERT_TRUE(panel_->refresh(given).ok());
    EXPECT_EQ(glass_mismatches(expected.frame()), 0);
    const Rect area = {3, 20, 30, 12};
    given.rectangle(area, Color::white, epd213::Fill::solid);
    expected.rectangle(area, Color::white, epd213::Fill::solid);
    ASSERT_TRUE(panel_->refresh(given, area).ok());
    EXPECT_EQ(glass_mismatches(expected.frame()), 0);
    const epdsim::Window w = epdsim::refreshes().back().window;
    EXPECT_EQ((Rect{w.x, w.y, w.w, w.h}), Panel::aligned(expected.to_glass(area)));
    given.rectangle({0, 0, 20, 40}, Color::black, epd213::Fill::solid);  // one corner
    expected.rectangle({0, 0, 20, 40}, Color::black, epd213::Fill::solid);
    ASSERT_TRUE(panel_->show(given).ok());
    EXPECT_EQ(glass_mismatches(expected.frame()), 0);
  }
  // The corner: deg90 puts the canvas's (0, 0) at the glass's top right.
  panel_.reset();
  epdsim::reset();
  epd213::PanelConfig config;
  config.rotation = Rotation::deg90;
  open(config);
  Canvas corner(Rotation::deg270);
  corner.set_pixel(0, 0, Color::black);
  ASSERT_TRUE(panel_->refresh(corner).ok());
  Frame one = filled(0xFF);
  one.set(249, 0, Color::black);
  EXPECT_EQ(glass_mismatches(one), 0);
  // The other shape is refused.
  const size_t mark = epdsim::recording().size();
  const epd213::Error e = panel_->refresh(Canvas());
  EXPECT_EQ(e.code(), Errc::invalid_argument);
  EXPECT_STREQ(e.message(),
               "a 250 x 122 canvas does not fit the panel turned by 90 degrees "
               "(PanelConfig::rotation): give it 122 x 250 pixels");
  EXPECT_EQ(panel_->show(Canvas()).code(), Errc::invalid_argument);
  EXPECT_EQ(panel_->refresh(Canvas(), Rect{0, 0, 5, 5}).code(), Errc::invalid_argument);
  EXPECT_EQ(epdsim::recording().size(), mark);
  epd213::PanelConfig bad;
  bad.rotation = static_cast<Rotation>(4);
  EXPECT_STREQ(Panel::open(bad).error().message(),
               "PanelConfig::rotation 4 is not a Rotation value");
}

// A canvas's area is in the canvas's own coordinates, whatever its rotation: the partial
// refresh covers where that area lies on the glass, and the glass then equals the canvas.
TEST_F(ApiPanel, CanvasAreasAreInTheCanvassOwnCoordinates) {
  using epd213::Canvas;
  using epd213::Rotation;
  for (Rotation r : {Rotation::deg0, Rotation::deg90, Rotation::deg180, Rotation::deg270}) {
    SCOPED_TRACE(static_cast<int>(r));
    panel_.reset();  // before the board it holds goes
    epdsim::reset();
    open();
    Canvas canvas(r);
    // Shows the whole canvas first; otherwise the refresh of the area would be the first one and
    // cover the entire glass.
    ASSERT_TRUE(panel_->refresh(canvas).ok());
    // Width and height differ and the area lies off centre, so a wrong rotation puts it elsewhere.
    // It ends at x 35 and y 32, inside the glass's shorter side of 122, and so fits the canvas in
    // either orientation.
    const Rect area = {5, 20, 30, 12};
    canvas.rectangle(area, epd213::Color::black, epd213::Fill::solid);
    ASSERT_TRUE(panel_->refresh(canvas, area).ok());
    EXPECT_EQ(glass_mismatches(canvas.frame()), 0);
    const auto refreshes = epdsim::refreshes();
    ASSERT_EQ(refreshes.size(), 2u);
    EXPECT_EQ(refreshes.back().mode, Waveform::partial);
    // Rotation comes first and alignment second, because the bands are rows of the glass and not
    // of the canvas. An area that lies at {5, 20, 30, 12} on the glass touches the bands 18-25 and
    // 26-33 and becomes {5, 18, 30, 16}.
    const Rect covered = Panel::aligned(canvas.to_glass(area));
    const epdsim::Window w = refreshes.back().window;
    // The parentheses round the Rect are needed: the preprocessor would otherwise split the
    // macro's arguments at the commas inside the braces.
    EXPECT_EQ((Rect{w.x, w.y, w.w, w.h}), covered);
    EXPECT_EQ(epdsim::report_count(ReportKind::driver_error), 0u);
  }
}
