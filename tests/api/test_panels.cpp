// Every panel of the family through the Panel object: the bytes each one gets, read back from
// the board's recording (not from the controller model, which knows only the default panel's
// glass), and the refusals that send nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "epd213/canvas.h"
#include "epd213/panel.h"
#include "epd213/panels.h"
#include "panel_fixture.h"

namespace {

using epd213::Canvas;
using epd213::Color;
using epd213::Frame;
using epd213::FrameShape;
using epd213::Panel;
using epd213::PanelConfig;
using epd213::Rect;
using epd213::Refresh;

// A stand-in panel of either busy polarity: busy for 1 ms after each command byte that starts
// work (`starts`), idle otherwise. Enough for the driver to get through its sequences.
class ScriptedPanel : public epdsim::Peer {
 public:
  ScriptedPanel(int busy_level, std::vector<std::uint8_t> starts, bool stuck = false)
      : busy_level_(busy_level), starts_(std::move(starts)), stuck_(stuck) {}
  void line_changed(int gpio, int level, uint64_t) override {
    if (gpio == epdsim::wiring().dc) dc_ = level;
  }
  void spi_opened(int, int) override {}
  void spi_transfer(const uint8_t *bytes, size_t n, uint64_t t_ns, uint64_t) override {
    if (dc_ != 0) return;
    for (size_t i = 0; i < n; ++i)
      for (std::uint8_t s : starts_)
        if (bytes[i] == s) busy_until_ns_ = t_ns + 1'000'000;
  }
  int drive_level(int gpio, uint64_t t_ns) override {
    if (gpio != epdsim::wiring().busy) return -1;
    return stuck_ || t_ns < busy_until_ns_ ? busy_level_ : 1 - busy_level_;
  }

 private:
  int busy_level_;
  std::vector<std::uint8_t> starts_;
  bool stuck_;
  int dc_ = 1;
  uint64_t busy_until_ns_ = 0;
};

std::shared_ptr<ScriptedPanel> scripted_for(const epd213::PanelInfo &info, bool stuck = false) {
  if (std::string(info.controller) == "UC8151D")
    return std::make_shared<ScriptedPanel>(0, std::vector<std::uint8_t>{0x04, 0x12, 0x02}, stuck);
  return std::make_shared<ScriptedPanel>(1, std::vector<std::uint8_t>{0x20}, stuck);
}

// The commands since `mark` with their data bytes: "CC dd dd", joined by " | "; a run of more
// than three equal bytes as "FF*4000", more than 16 mixed ones as "[153 bytes]".
std::string commands(std::size_t mark) {
  std::string out;
  char buf[32];
  for (const epdsim::Item &item : epdsim::decode(epdsim::recording_since(mark))) {
    if (item.kind != epdsim::Item::Kind::command) continue;
    if (!out.empty()) out += " | ";
    std::snprintf(buf, sizeof buf, "%02X", item.command);
    out += buf;
    const std::vector<std::uint8_t> &d = item.data;
    bool all_same = d.size() > 3;
    for (std::uint8_t b : d) all_same = all_same && b == d[0];
    if (all_same) {
      std::snprintf(buf, sizeof buf, " %02X*%zu", d[0], d.size());
      out += buf;
    } else if (d.size() > 16) {
      std::snprintf(buf, sizeof buf, " [%zu bytes]", d.size());
      out += buf;
    } else {
      for (std::uint8_t b : d) {
        std::snprintf(buf, sizeof buf, " %02X", b);
        out += buf;
      }
    }
  }
  return out;
}

// The data bytes of the `n`-th (from 0) command `cmd` since `mark`.
std::vector<std::uint8_t> data_of(std::size_t mark, std::uint8_t cmd, int n = 0) {
  for (const epdsim::Item &item : epdsim::decode(epdsim::recording_since(mark)))
    if (item.kind == epdsim::Item::Kind::command && item.command == cmd && n-- == 0)
      return item.data;
  return {};
}

int spi_writes(std::size_t mark) {
  int n = 0;
  for (const epdsim::Call &c : epdsim::recording_since(mark)) n += c.op == epdsim::Op::spi_write;
  return n;
}

// A DC-balanced 153-byte SSD1680 waveform: LUT 0 group 0 drives VSH1 for 2 frames (phase A),
// then VSL for 2 (phase B), each run once; every other byte 0.
std::vector<std::uint8_t> balanced_153() {
  std::vector<std::uint8_t> w(153, 0);
  w[0] = 0b01'10'00'00;  // LUT 0, group 0: A VSH1, B VSL
  w[60] = 2;             // group 0: TP A
  w[61] = 2;             // TP B
  return w;
}

class Panels : public PanelTest {
 protected:
  void TearDown() override {
    panel_.reset();
    unsetenv("EPD213_PANEL");
    PanelTest::TearDown();
  }
  // A fresh board carrying the scripted panel for `id`, the Panel opened on it, the mark after.
  epd213::Error open(const char *id, PanelConfig config = {}, bool stuck = false) {
    panel_.reset();  // closed on its own board
    fresh({});
    epdsim::attach(scripted_for(*epd213::find_panel(id), stuck));
    if (epd213::find_panel(id)->needs_waveform() && config.waveform.empty()) {
      waveform_ = balanced_153();
      waveform_.resize(static_cast<std::size_t>(epd213::find_panel(id)->waveform_bytes));
      config.waveform = waveform_;
    }
    config.panel = id;
    epd213::Result<Panel> opened = Panel::open(config);
    mark();
    if (!opened.ok()) return opened.error();
    panel_.emplace(std::move(opened).value());
    return {};
  }

  std::optional<Panel> panel_;
  std::vector<std::uint8_t> waveform_;
};

// What a clear() sends to each panel from power-up, deep sleep included (the Panel closed).
TEST_F(Panels, EachPanelsFirstRefreshAndSleep) {
  struct Case {
    const char *id;
    const char *expected;
  };
  const Case cases[] = {
      {"213-ssd1680",
       "12 | 01 F9 00 00 | 11 03 | 21 00 80 | 18 80 | 3C 05 | 44 00 0F | 45 00 00 F9 00 | 4E 00 | "
       "4F 00 00 | 24 FF*4000 | 22 F7 | 20 | 44 00 0F | 45 00 00 F9 00 | 4E 00 | 4F 00 00 | "
       "26 FF*4000 | 10 01"},
      {"290-ssd1680",
       "12 | 01 27 01 00 | 11 03 | 18 80 | 3C 05 | 44 00 0F | 45 00 00 27 01 | 4E 00 | 4F 00 00 | "
       "24 FF*4736 | 22 F7 | 20 | 44 00 0F | 45 00 00 27 01 | 4E 00 | 4F 00 00 | 26 FF*4736 | "
       "10 01"},
      {"154-ssd1681",
       "12 | 01 C7 00 00 | 11 03 | 18 80 | 3C 05 | 44 00 18 | 45 00 00 C7 00 | 4E 00 | 4F 00 00 | "
       "24 FF*5000 | 22 F7 | 20 | 44 00 18 | 45 00 00 C7 00 | 4E 00 | 4F 00 00 | 26 FF*5000 | "
       "10 01"},
      {"420-ssd1683",
       "12 | 01 2B 01 00 | 11 03 | 21 40 00 | 18 80 | 3C 05 | 44 00 31 | 45 00 00 2B 01 | 4E 00 | "
       "4F 00 00 | 24 FF*15000 | 22 F7 | 20 | 44 00 31 | 45 00 00 2B 01 | 4E 00 | 4F 00 00 | "
       "26 FF*15000 | 10 01"},
      {"213-ssd1680-bwr",
       "12 | 01 F9 00 00 | 11 03 | 21 00 80 | 18 80 | 3C 05 | 44 00 0F | 45 00 00 F9 00 | 4E 00 | "
       "4F 00 00 | 24 FF*4000 | 44 00 0F | 45 00 00 F9 00 | 4E 00 | 4F 00 00 | 26 00*4000 | "
       "22 F7 | 20 | 10 01"},
      {"213-uc8151d",
       "04 | 00 0F 89 | 61 68 00 D4 | 50 57 | 10 FF*2756 | 13 00*2756 | 12 | 02 | 07 A5"},
      {"213-ssd1680-hostlut",
       "12 | 01 F9 00 00 | 11 03 | 21 00 80 | 18 80 | 32 [153 bytes] | 3F 22 | 03 17 | "
       "04 41 00 32 | 2C 36 | 3C 05 | 44 00 0F | 45 00 00 F9 00 | 4E 00 | 4F 00 00 | 24 FF*4000 | "
       "44 00 0F | 45 00 00 F9 00 | 4E 00 | 4F 00 00 | 26 FF*4000 | 22 C7 | 20 | 10 01"},
      {"213-ssd1675a",
       "12 | 74 54 | 7E 3B | 01 F9 00 00 | 11 03 | 2C 55 | 03 15 | 04 41 A8 32 | 3A 30 | 3B 0A | "
       "32 [70 bytes] | 3C 03 | 44 00 0F | 45 00 00 F9 00 | 4E 00 | 4F 00 00 | 24 FF*4000 | "
       "44 00 0F | 45 00 00 F9 00 | 4E 00 | 4F 00 00 | 26 FF*4000 | 22 C7 | 20 | 10 01"},
      {"213-ssd1675b",
       "12 | 74 54 | 7E 3B | 01 F9 00 00 | 11 03 | 2C 50 | 03 15 | 04 41 A8 32 | 3A 2C | 3B 0B | "
       "32 [100 bytes] | 3C 03 | 44 00 0F | 45 00 00 F9 00 | 4E 00 | 4F 00 00 | 24 FF*4000 | "
       "44 00 0F | 45 00 00 F9 00 | 4E 00 | 4F 00 00 | 26 FF*4000 | 22 C7 | 20 | 10 01"},
  };
  ASSERT_EQ(std::size(cases), epd213::panels().size()) << "a panel without its case";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(open(c.id).ok());
    EXPECT_TRUE(panel_->clear().ok());
    panel_.reset();
    EXPECT_EQ(commands(mark_), c.expected);
  }
}

TEST_F(Panels, TheListTellsEachPanelsSizeAndKinds) {
  const auto info = [](const char *id) { return *epd213::find_panel(id); };
  EXPECT_STREQ(epd213::panels()[0].id, "213-ssd1680");
  EXPECT_TRUE(epd213::panels()[0].is_default);
  EXPECT_EQ(info("420-ssd1683").shape, (FrameShape{400, 300, false, 1}));
  EXPECT_EQ(info("290-ssd1680").shape, (FrameShape{296, 128, true, 1}));
  EXPECT_EQ(info("213-uc8151d").shape, (FrameShape{212, 104, true, 2}));
  for (const epd213::PanelInfo &p : epd213::panels()) {
    SCOPED_TRACE(p.id);
    EXPECT_GE(p.shape.width, p.shape.height) << "landscape: the longer side across";
    EXPECT_LE(p.shape.bytes(), Frame::kCapacity);
    EXPECT_TRUE(p.refreshes(Refresh::full));
    EXPECT_EQ(p.colors == epd213::Colors::black_white_red, p.shape.planes == 2);
    if (p.colors == epd213::Colors::black_white_red) {
      EXPECT_FALSE(p.refreshes(Refresh::partial));
    }
  }
  EXPECT_EQ(info("213-ssd1680-hostlut").waveform_bytes, 153);
  EXPECT_EQ(info("213-ssd1675a").waveform_bytes, 70);
  EXPECT_EQ(info("213-ssd1675b").waveform_bytes, 100);
  EXPECT_EQ(epd213::find_panel("213-SSD1680"), nullptr);
}

TEST_F(Panels, AnUnknownIdListsTheKnownOnesAndOpensNothing) {
  const epd213::Error e = open("213-ssd1680");  // the board set up
  ASSERT_TRUE(e.ok());
  panel_.reset();
  mark();
  PanelConfig config;
  config.panel = "213-v9";
  epd213::Result<Panel> p = Panel::open(config);
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().code(), epd213::Errc::invalid_argument);
  EXPECT_STREQ(p.error().message(),
               "unknown panel '213-v9' (PanelConfig::panel); known panels: 213-ssd1680, "
               "213-ssd1680-hostlut, 213-ssd1675a, 213-ssd1675b, 213-ssd1680-bwr, 213-uc8151d, "
               "154-ssd1681, 290-ssd1680, 420-ssd1683");
  EXPECT_TRUE(epdsim::recording_since(mark_).empty());
  // The environment's id when the program names none; the program's over it.
  setenv("EPD213_PANEL", "nope", 1);
  p = Panel::open({});
  ASSERT_FALSE(p.ok());
  EXPECT_NE(std::string(p.error().message()).find("unknown panel 'nope' (EPD213_PANEL)"),
            std::string::npos);
  setenv("EPD213_PANEL", "154-ssd1681", 1);
  p = Panel::open({});
  ASSERT_TRUE(p.ok()) << p.error().message();
  EXPECT_STREQ(p->info().id, "154-ssd1681");
  EXPECT_EQ(p->width(), 200);
  p = Panel::open(config);  // config.panel set: the environment is not asked
  EXPECT_FALSE(p.ok());
}

TEST_F(Panels, AWaveformMustHaveTheControllersLength) {
  for (std::size_t size : {152u, 153u, 154u}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> w = balanced_153();
    w.resize(size);
    PanelConfig config;
    config.waveform = w;
    const epd213::Error e = open("213-ssd1680-hostlut", config);
    if (size == 153) {
      EXPECT_TRUE(e.ok()) << e.message();
      continue;
    }
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(std::string(e.message()),
              "waveform of " + std::to_string(size) +
                  " bytes for panel 213-ssd1680-hostlut, whose controller takes exactly 153: "
                  "check the file is this controller's");
    EXPECT_TRUE(epdsim::recording().empty()) << "refused before the board is touched";
  }
  // None given to a panel that needs one, one given to a panel that holds its own.
  std::vector<std::uint8_t> none;
  PanelConfig config;
  config.waveform = none;
  panel_.reset();
  config.panel = "213-ssd1675a";
  epd213::Result<Panel> p = Panel::open(config);
  ASSERT_FALSE(p.ok());
  EXPECT_STREQ(p.error().message(),
               "panel 213-ssd1675a needs a waveform of 70 bytes from its maker "
               "(PanelConfig::waveform); epd213 ships none");
  std::vector<std::uint8_t> w = balanced_153();
  config.waveform = w;
  config.panel = "213-ssd1680";
  p = Panel::open(config);
  ASSERT_FALSE(p.ok());
  EXPECT_STREQ(p.error().message(),
               "panel 213-ssd1680 holds its own waveform: leave PanelConfig::waveform empty");
}

TEST_F(Panels, AWaveformMustBeDcBalanced) {
  struct Edit {
    int byte;
    std::uint8_t value;
  };
  struct Case {
    const char *what;
    std::vector<Edit> edits;
    const char *refusal;  // nullptr: accepted
  };
  // Against balanced_153(): LUT 0 group 0 VSH1 x 2 frames (A), then VSL x 2 (B). Group 0's
  // timing: 60 TP A, 61 TP B, 62 SR AB, 63 TP C, 64 TP D, 65 SR CD, 66 RP.
  const Case cases[] = {
      {"balanced", {}, nullptr},
      {"VSH2 counts as VSH1", {{0, 0b11'10'00'00}}, nullptr},
      {"phase B one frame short", {{61, 1}}, "LUT 0 sums to 1"},
      {"phase A one frame short", {{60, 1}}, "LUT 0 sums to -1"},
      {"the pair repeated: still balanced", {{62, 4}}, nullptr},
      {"the group repeated: still balanced", {{66, 2}}, nullptr},
      {"VSL in phase C, outside the repeated A-B pair",
       {{0, 0b01'00'10'00}, {62, 1}, {63, 2}},
       "LUT 0 sums to 2"},
      {"LUT 4 unbalanced", {{48, 0b01'00'00'00}}, "LUT 4 sums to 2"},
      {"the XON bytes are not voltages", {{152, 0xFF}}, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> w = balanced_153();
    for (const Edit &e : c.edits) w[static_cast<std::size_t>(e.byte)] = e.value;
    PanelConfig config;
    config.waveform = w;
    const epd213::Error e = open("213-ssd1680-hostlut", config);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(e.ok()) << e.message();
    } else {
      ASSERT_FALSE(e.ok());
      EXPECT_EQ(std::string(e.message()),
                std::string("waveform not DC balanced: ") + c.refusal +
                    " (voltage x frames); refused, as it would harm the panel");
    }
  }
  // The 70-byte layout: 7 groups of 5 timing bytes after 35 voltage bytes.
  std::vector<std::uint8_t> w(70, 0);
  w[0] = 0b01'10'00'00;
  w[35] = 3, w[36] = 3;
  PanelConfig config;
  config.waveform = w;
  EXPECT_TRUE(open("213-ssd1675a", config).ok());
  w[36] = 2;
  w[39] = 1;  // group 0 run twice (RP 1): 2 x (3 - 2)
  EXPECT_STREQ(open("213-ssd1675a", config).message(),
               "waveform not DC balanced: LUT 0 sums to 2 (voltage x frames); refused, as it would "
               "harm the panel");
}

TEST_F(Panels, RedIsForTriColourPanelsOnly) {
  ASSERT_TRUE(open("213-ssd1680").ok());
  Canvas bw(panel_->shape());
  bw.set_pixel(3, 4, Color::red);
  EXPECT_EQ(bw.pixel(3, 4), Color::black);
  const epd213::Error e = panel_->refresh(bw);
  ASSERT_FALSE(e.ok());
  EXPECT_STREQ(e.message(),
               "red asked of panel 213-ssd1680, which shows black and white only: draw in black "
               "or white");
  EXPECT_EQ(spi_writes(mark_), 0);
  bw.clear();
  EXPECT_TRUE(panel_->refresh(bw).ok()) << "clear() forgets the red asked";

  ASSERT_TRUE(open("213-ssd1680-bwr").ok());
  Canvas red(panel_->shape());
  red.rectangle({10, 0, 8, 8}, Color::red, epd213::Fill::solid);
  red.set_pixel(12, 2, Color::black);  // black over red clears the red
  EXPECT_EQ(red.pixel(10, 0), Color::red);
  EXPECT_EQ(red.pixel(12, 2), Color::black);
  ASSERT_TRUE(panel_->refresh(red).ok());
  // Landscape (10..17, 0..7) is gates 10..17, sources 114..121: byte 14 bits 0x3F and byte 15
  // bits 0xC0 of each of those rows, in the red plane (0x26); the black/white plane is white
  // there but for the black pixel.
  const std::vector<std::uint8_t> red_plane = data_of(mark_, 0x26);
  const std::vector<std::uint8_t> bw_plane = data_of(mark_, 0x24);
  ASSERT_EQ(red_plane.size(), 4000u);
  int red_bits = 0;
  for (std::uint8_t b : red_plane) red_bits += __builtin_popcount(b);
  EXPECT_EQ(red_bits, 63);
  EXPECT_EQ(red_plane[10 * 16 + 14], 0x3F);
  EXPECT_EQ(red_plane[10 * 16 + 15], 0xC0);
  EXPECT_EQ(red_plane[12 * 16 + 14], 0x3E);  // row 2 is source 119: bit 0x01
  EXPECT_EQ(bw_plane[12 * 16 + 14], 0xFE);
  // A black/white canvas of the same size shows there without red.
  EXPECT_TRUE(panel_->refresh(Canvas{}).ok());
}

TEST_F(Panels, ARefreshThePanelHasNoneOfIsRefused) {
  struct Case {
    const char *id;
    Refresh mode;
    const char *refusal;  // nullptr: made
  };
  const Case cases[] = {
      {"213-ssd1680-bwr", Refresh::partial,
       "panel 213-ssd1680-bwr has no partial refresh (tri-colour panels have none): use "
       "Refresh::full"},
      {"213-uc8151d", Refresh::partial,
       "panel 213-uc8151d has no partial refresh (tri-colour panels have none): use "
       "Refresh::full"},
      {"290-ssd1680", Refresh::fast, "panel 290-ssd1680 has no fast refresh: use Refresh::full"},
      {"213-ssd1680-hostlut", Refresh::partial,
       "panel 213-ssd1680-hostlut has no partial refresh: use Refresh::full"},
      {"290-ssd1680", Refresh::partial, nullptr},
      {"213-ssd1680-bwr", Refresh::full, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(open(c.id).ok());
    const Canvas canvas(panel_->shape());
    const epd213::Error e = panel_->refresh(canvas, c.mode);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(e.ok()) << e.message();
      continue;
    }
    EXPECT_STREQ(e.message(), c.refusal);
    EXPECT_EQ(spi_writes(mark_), 0);
  }
  // show() on a panel without partial refresh makes full ones.
  ASSERT_TRUE(open("213-ssd1680-bwr").ok());
  Canvas canvas(panel_->shape());
  ASSERT_TRUE(panel_->show(canvas).ok());
  canvas.set_pixel(0, 0, Color::red);
  ASSERT_TRUE(panel_->show(canvas).ok());
  EXPECT_EQ(panel_->counts().full, 2u);
  EXPECT_EQ(panel_->counts().partial, 0u);
  EXPECT_EQ(panel_->counts().last_area, (Rect{0, 0, 1, 2}));  // the band y 0-1
  // Without RAM windows the whole glass goes out, and show() says so.
  ASSERT_TRUE(open("213-uc8151d").ok());
  Canvas uc(panel_->shape());
  ASSERT_TRUE(panel_->show(uc).ok());
  uc.set_pixel(0, 0, Color::black);
  mark();
  ASSERT_TRUE(panel_->show(uc).ok());
  EXPECT_EQ(panel_->counts().last_area, (Rect{0, 0, 212, 104}));
  EXPECT_EQ(data_of(mark_, 0x10).size(), 2756u);
}

TEST_F(Panels, APictureOfAnotherSizeIsRefused) {
  ASSERT_TRUE(open("154-ssd1681").ok());
  const epd213::Error e = panel_->show(Canvas{});
  ASSERT_FALSE(e.ok());
  EXPECT_STREQ(e.message(),
               "a picture of 250 x 122 for panel 154-ssd1681, whose glass is 200 x 200: make the "
               "frame or canvas with the panel's shape (Canvas(panel.shape()))");
  EXPECT_EQ(spi_writes(mark_), 0);
  EXPECT_FALSE(panel_->refresh(Canvas(epd213::find_panel("290-ssd1680")->shape)).ok());
  EXPECT_TRUE(panel_->refresh(Canvas(panel_->shape())).ok());
  ASSERT_TRUE(open("213-ssd1680").ok());
  EXPECT_FALSE(panel_->refresh(Canvas(epd213::find_panel("154-ssd1681")->shape)).ok());
}

// The 4.2" frame is 15,000 bytes: a small change sends only its bands.
TEST_F(Panels, ShowSendsOnlyTheChangedBandsOfALargeFrame) {
  ASSERT_TRUE(open("420-ssd1683").ok());
  Canvas canvas(panel_->shape());
  ASSERT_TRUE(panel_->show(canvas).ok());
  canvas.rectangle({100, 200, 12, 3}, Color::black, epd213::Fill::solid);  // x 100..111
  mark();
  ASSERT_TRUE(panel_->show(canvas).ok());
  EXPECT_EQ(panel_->counts().last_area, (Rect{96, 200, 16, 3}));
  EXPECT_EQ(commands(mark_),
            "3C 80 | 44 0C 0D | 45 C8 00 CA 00 | 4E 0C | 4F C8 00 | 24 F0 00 F0 00 F0 00 | 22 FF | "
            "20 | 44 0C 0D | 45 C8 00 CA 00 | 4E 0C | 4F C8 00 | 26 F0 00 F0 00 F0 00");
  mark();
  ASSERT_TRUE(panel_->show(canvas).ok());
  EXPECT_EQ(spi_writes(mark_), 0) << "unchanged: nothing sent";
  EXPECT_EQ(Panel::aligned({1, 1, 1, 1}, panel_->shape()), (Rect{0, 1, 8, 1}));
  EXPECT_EQ(Panel::aligned({1, 1, 1, 1}, epd213::find_panel("290-ssd1680")->shape),
            (Rect{1, 0, 1, 8}));
}

TEST_F(Panels, RevisionSettingsOverrideThePanels) {
  PanelConfig config;
  config.x_offset = 8;
  ASSERT_TRUE(open("290-ssd1680", config).ok());
  ASSERT_TRUE(panel_->clear().ok());
  EXPECT_EQ(data_of(mark_, 0x44), (std::vector<std::uint8_t>{0x01, 0x10}));
  EXPECT_EQ(data_of(mark_, 0x4E), (std::vector<std::uint8_t>{0x01}));
  config = {};
  config.vcom = 0x28;
  ASSERT_TRUE(open("213-ssd1680-hostlut", config).ok());
  ASSERT_TRUE(panel_->clear().ok());
  EXPECT_EQ(data_of(mark_, 0x2C), (std::vector<std::uint8_t>{0x28}));
  EXPECT_TRUE(data_of(mark_, 0x2C, 1).empty()) << "in place of the panel's own, not beside it";
  ASSERT_TRUE(open("154-ssd1681", config).ok());  // no VCOM step of its own: one after the wake
  ASSERT_TRUE(panel_->clear().ok());
  EXPECT_EQ(commands(mark_).substr(0, 40), "12 | 01 C7 00 00 | 11 03 | 18 80 | 2C 28");
  const struct {
    const char *id;
    int x_offset, vcom;
    const char *refusal;
  } bad[] = {
      {"213-ssd1680", 7, -1, "PanelConfig::x_offset 7 is not 0 or 8 (-1: the panel's)"},
      {"154-ssd1681", 8, -1,
       "panel 154-ssd1681 has no revision that moves the picture (PanelConfig::x_offset 8 is "
       "for the 2.13\" and 2.9\" SSD1680 glass)"},
      {"213-ssd1680", -1, 256, "PanelConfig::vcom 256 is outside 0 .. 255 (-1: the panel's)"},
      {"213-uc8151d", -1, 0, "panel 213-uc8151d takes no VCOM byte (PanelConfig::vcom)"},
  };
  for (const auto &b : bad) {
    SCOPED_TRACE(b.refusal);
    config = {};
    config.x_offset = b.x_offset;
    config.vcom = b.vcom;
    const epd213::Error e = open(b.id, config);
    EXPECT_STREQ(e.message(), b.refusal);
  }
  config = {};
  config.x_offset = 0;
  config.vcom = 255;
  EXPECT_TRUE(open("213-ssd1680", config).ok());
}

// UC8151: busy is low. The limit's message names the level it waited to see go, and the
// tri-colour panel's 15 s refresh stretches the default limit.
TEST_F(Panels, BusyPolarityComesFromTheController) {
  ASSERT_TRUE(open("213-uc8151d", {}, true).ok());
  const epd213::Error e = panel_->clear();
  EXPECT_EQ(e.code(), epd213::Errc::panel_not_ready);
  EXPECT_STREQ(e.message(),
               "panel not ready: busy line (GPIO 24) still low after 30 s; is the panel connected "
               "and powered?");
  PanelConfig config;
  config.busy_timeout_ms = 40'000;
  ASSERT_TRUE(open("213-uc8151d", config, true).ok());
  EXPECT_NE(std::string(panel_->clear().message()).find("still low after 40 s"), std::string::npos);
  ASSERT_TRUE(open("290-ssd1680", {}, true).ok());
  EXPECT_NE(std::string(panel_->clear().message()).find("still high after 10 s"),
            std::string::npos);
}

// Frames and canvases lie on each panel's RAM as the panel takes it.
TEST(PanelFrames, EachShapesPixelsLieWhereItsRamHasThem) {
  const FrameShape s420 = epd213::find_panel("420-ssd1683")->shape;
  const FrameShape s290 = epd213::find_panel("290-ssd1680")->shape;
  Canvas c420(s420);
  c420.set_pixel(9, 2, Color::black);  // row 2, source 9: byte 2 * 50 + 1, bit 0x40
  EXPECT_EQ(c420.frame().bytes[101], 0xBF);
  EXPECT_EQ(c420.width(), 400);
  Canvas turned(s420, epd213::Rotation::deg90);
  EXPECT_EQ(turned.width(), 300);
  EXPECT_EQ(turned.height(), 400);
  turned.set_pixel(0, 0, Color::black);  // the canvas's top left: the glass's top right
  EXPECT_EQ(turned.frame().pixel(399, 0), Color::black);
  EXPECT_EQ(turned.to_glass({0, 0, 1, 1}), (Rect{399, 0, 1, 1}));
  Canvas c290(s290);
  c290.set_pixel(5, 0, Color::black);  // gate 5, source 127: byte 5 * 16 + 15, bit 0x01
  EXPECT_EQ(c290.frame().bytes[95], 0xFE);
  // to_frame() of a bitmap equals its pixels set one by one, on every shape.
  std::mt19937 rng(7);
  for (const epd213::PanelInfo &p : epd213::panels()) {
    SCOPED_TRACE(p.id);
    epd213::Bitmap bitmap(p.shape.width - 3, p.shape.height + 2);
    for (auto &b : bitmap.bits) b = static_cast<std::uint8_t>(rng());
    const Frame got = epd213::to_frame(bitmap, p.shape);
    Frame want = epd213::white_frame(p.shape);
    for (int y = 0; y < p.shape.height; ++y)
      for (int x = 0; x < bitmap.width; ++x) want.set(x, y, bitmap.pixel(x, y));
    int wrong = 0;
    for (int y = 0; y < p.shape.height; ++y)
      for (int x = 0; x < p.shape.width; ++x) wrong += got.pixel(x, y) != want.pixel(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
