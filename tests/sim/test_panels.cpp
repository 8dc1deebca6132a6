// Every panel of the family on the controller model: a correct stream for each, and each report
// the model makes of a stream that does not fit its panel, on both sides of its boundary.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "2inch13_epd.h"
#include "epdsim/outputs.h"
#include "epdsim/render.h"
#include "golden.h"
#include "link_fixture.h"

namespace {

using epdsim::PanelInfo;
using epdsim::ReportKind;

// A host waveform: group 0 drives phase A for `a` frames and phase B for `b` frames, LUT0 and
// LUT2 (new pixel black) VSL then VSH1, LUT1 and LUT3 (new pixel white) VSH1 then VSL, so each
// pixel ends as its 0x24 bit says; balanced when a == b. LUT2 drives nothing when `lut2_idle`.
std::vector<uint8_t> waveform(size_t bytes, int a, int b, bool lut2_idle = false) {
  const int groups = bytes == 153 ? 12 : bytes == 70 ? 7 : 10;
  std::vector<uint8_t> lut(bytes, 0);
  lut[0 * groups] = 0x90;  // VSL, VSH1
  lut[1 * groups] = 0x60;  // VSH1, VSL
  lut[2 * groups] = lut2_idle ? 0x00 : 0x90;
  lut[3 * groups] = 0x60;
  const size_t timing = 5 * static_cast<size_t>(groups);  // group 0's TP A, TP B
  lut[timing] = static_cast<uint8_t>(a);
  lut[timing + 1] = static_cast<uint8_t>(b);
  // Gen 2's frame rate bytes stay 0: 25 Hz.
  return lut;
}

class Panels : public simtest::Link {
 public:
  void open_panel(const char *id) {
    epdsim::Config config;
    config.panel_id = id;
    open(config);
    ASSERT_STREQ(epdsim::panel().id, id);
  }
  const PanelInfo &info() { return epdsim::panel(); }
  bool busy_low() { return epdsim::controller_info(info().controller).busy_low; }
  // Reads the busy line until the controller is ready (at most 30 virtual seconds).
  bool ready() {
    const int idle = busy_low() ? 1 : 0;
    const uint64_t limit = epdsim::now_ns() + 30'000'000'000ULL;
    while (epdsim::now_ns() < limit)
      if (busy() == idle) return true;
    return false;
  }
  int x_bytes() { return (info().sources + 7) / 8; }
  // A frame of the glass, 1 (white) everywhere but `first` for its first byte.
  std::vector<uint8_t> frame(uint8_t fill, uint8_t first, int rows = -1) {
    std::vector<uint8_t> f(static_cast<size_t>(x_bytes()) * (rows < 0 ? info().gates : rows), fill);
    f[0] = first;
    return f;
  }

  // The SSD16xx set-up of panels.md's init: gates, data entry 03, window and counters at 0.
  void ssd_setup(int rows = -1) {
    reset_pulse();
    command(0x12);
    ASSERT_TRUE(ready());
    const int gates = (rows < 0 ? info().gates : rows) - 1;
    command(0x01, {static_cast<uint8_t>(gates & 0xFF), static_cast<uint8_t>(gates >> 8), 0x00});
    command(0x11, {0x03});
    command(0x44, {0x00, static_cast<uint8_t>(x_bytes() - 1)});
    command(0x45,
            {0x00, 0x00, static_cast<uint8_t>(gates & 0xFF), static_cast<uint8_t>(gates >> 8)});
    command(0x3C, {0x05});
  }
  void counters() {
    command(0x4E, {0x00});
    command(0x4F, {0x00, 0x00});
  }
  void refresh(uint8_t option) {
    command(0x22, {option});
    command(0x20);
    ASSERT_TRUE(ready());
  }

  // A correct stream for the panel: init, a picture with source 0 of gate 0 black (and, on a
  // tri-colour glass, source 0 of gate 1 red), a full refresh, sleep.
  void correct_stream() {
    const PanelInfo &p = info();
    std::vector<uint8_t> red(static_cast<size_t>(x_bytes()) * p.gates, 0x00);
    red[static_cast<size_t>(x_bytes())] = 0x80;
    if (p.controller == epdsim::Controller::uc8151d) {
      reset_pulse();
      command(0x04);
      ASSERT_TRUE(ready());
      command(0x00, {0x0F, 0x89});
      command(0x61, {0x68, 0x00, 0xD4});
      command(0x50, {0x57});
      command(0x10, frame(0xFF, 0x7F));
      command(0x13, red);
      command(0x12);
      ASSERT_TRUE(ready());
      command(0x02);
      ASSERT_TRUE(ready());
      command(0x07, {0xA5});
      return;
    }
    ssd_setup();
    if (p.controller == epdsim::Controller::ssd1675a ||
        p.controller == epdsim::Controller::ssd1675b) {
      command(0x74, {0x54});
      command(0x7E, {0x3B});
      command(0x3A, {0x30});
      command(0x3B, {0x0A});
    }
    if (p.otp) command(0x18, {0x80});
    counters();
    command(0x24, frame(0xFF, 0x7F));
    counters();
    if (p.red)
      command(0x26, red);
    else
      command(0x26, frame(0xFF, 0xFF));
    if (p.otp) {
      refresh(0xF7);
    } else {
      const auto &c = epdsim::controller_info(p.controller);
      command(0x32, waveform(static_cast<size_t>(c.waveform_bytes), 4, 4));
      refresh(0xC7);
    }
    command(0x10, {0x01});
  }
};

// Each panel takes its own stream with no driver error and shows its picture at its size, the
// longer side across; the tri-colour panels show red and take about 15 s.
TEST_F(Panels, EveryPanelShowsACorrectStreamAtItsSize) {
  const struct {
    const char *id;
    int width, height;
    uint64_t duration_ns;
  } cases[] = {
      {"213-ssd1680", 250, 122, 3'000'000'000},
      {"213-ssd1680-hostlut", 250, 122, 320'000'000},  // 8 frames at 25 Hz
      {"213-ssd1675a", 250, 122, 160'000'000},         // 8 frames at 50 Hz
      {"213-ssd1675b", 250, 122, 160'000'000},
      {"213-ssd1680-bwr", 250, 122, 15'000'000'000},
      {"213-uc8151d", 212, 104, 15'000'000'000},
      {"290-ssd1680", 296, 128, 3'000'000'000},
      {"154-ssd1681", 200, 200, 3'000'000'000},
      {"420-ssd1683", 400, 300, 3'000'000'000},
  };
  ASSERT_EQ(std::size(cases), epdsim::panel_infos().size());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    open_panel(c.id);
    correct_stream();
    for (const auto &r : epdsim::reports()) EXPECT_NE(r.kind, ReportKind::driver_error) << r.text;
    ASSERT_EQ(epdsim::refresh_count(), 1u);
    EXPECT_EQ(epdsim::refreshes()[0].duration_ns, c.duration_ns);
    const epdsim::View view = epdsim::glass();
    ASSERT_EQ(view.width, c.width);
    ASSERT_EQ(view.height, c.height);
    // Source 0 of gate 0: bottom left when gates run across, top left when sources do (the
    // 4.2" glass, and the square 1.54" one, shown as its RAM is written).
    const bool gates_across = c.width == info().gates && c.width != c.height;
    const int x0 = 0, y0 = gates_across ? c.height - 1 : 0;
    EXPECT_FALSE(view.is_white(x0, y0));
    EXPECT_FALSE(view.is_red(x0, y0));
    const int x1 = gates_across ? 1 : 0, y1 = gates_across ? y0 : 1;  // source 0 of gate 1
    EXPECT_EQ(view.is_red(x1, y1), info().red);
    EXPECT_EQ(view.is_white(x1, y1), !info().red);
    EXPECT_TRUE(view.is_white(c.width - 1, c.height / 2));
    EXPECT_TRUE(epdsim::registers().asleep);
  }
}

// The run's files at the panel's size: the scaled picture in its margin, raw/ 1:1, the run
// page's glass; red glass in red.
TEST_F(Panels, RunFilesTakeEachGlassAtItsSizeAndShowRed) {
  namespace fs = std::filesystem;
  const struct {
    const char *id;
    int width, height;
    int red_x, red_y;  // -1: none
  } cases[] = {{"420-ssd1683", 400, 300, -1, -1},
               {"213-uc8151d", 212, 104, 1, 103},
               {"213-ssd1675a", 250, 122, -1, -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    open_panel(c.id);
    const fs::path dir = fs::path(EPD213_TEST_OUT) / "panel-files" / c.id;
    fs::remove_all(dir);
    fs::create_directories(dir);
    epdsim::OutputConfig config;
    config.dir = dir.string();
    config.scale = 2;
    config.vcd_path = (dir / "run.vcd").string();
    ASSERT_EQ(epdsim::start_outputs(config).message(), "");
    correct_stream();
    ASSERT_EQ(epdsim::finish_outputs().message(), "");
    // A host waveform's refresh is counted and named as such.
    const std::string name = info().otp ? "0001-full.png" : "0001-host.png";
    EXPECT_NE(
        epdsim::summary_line(config).find(info().otp ? " 0 partial), " : " 0 partial, 1 host), "),
        std::string::npos)
        << epdsim::summary_line(config);
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(golden::read_png((dir / name).string(), width, height, rgb, golden::Samples::rgb));
    EXPECT_EQ(width, (c.width + 2 * epdsim::kBorderMargin) * 2);
    EXPECT_EQ(height, (c.height + 2 * epdsim::kBorderMargin) * 2);
    if (c.red_x >= 0) {
      const size_t at = (static_cast<size_t>(epdsim::kBorderMargin + c.red_y) * 2 * width +
                         (epdsim::kBorderMargin + c.red_x) * 2) *
                        3;
      EXPECT_EQ(rgb[at], epdsim::kRed[0]);
      EXPECT_EQ(rgb[at + 1], epdsim::kRed[1]);
    }
    ASSERT_TRUE(
        golden::read_png((dir / "raw" / name).string(), width, height, rgb, golden::Samples::rgb));
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    if (c.red_x >= 0) {
      const size_t at = (static_cast<size_t>(c.red_y) * width + c.red_x) * 3;
      EXPECT_EQ(rgb[at], 255);
      EXPECT_EQ(rgb[at + 1], 0);
      EXPECT_EQ(rgb[at - 3], 0) << "black beside it";
    }
    std::ifstream page(dir / "index.html");
    std::stringstream html;
    html << page.rdbuf();
    const std::string glass =
        "width:" + std::to_string(c.width + 8) + "px;height:" + std::to_string(c.height + 8) + "px";
    EXPECT_NE(html.str().find(glass), std::string::npos) << glass;
    // The wire trace's busy line (wire b) at its level: the UC8151's is high when idle.
    std::ifstream trace(dir / "run.vcd");
    std::stringstream vcd;
    vcd << trace.rdbuf();
    const bool low = busy_low();
    EXPECT_NE(vcd.str().find(std::string("$dumpvars\nxr\nxd\n") + (low ? "1b" : "0b")),
              std::string::npos);
    EXPECT_NE(vcd.str().find(std::string("\n") + (low ? "0b" : "1b") + "\n"), std::string::npos);
  }
}

// The UC8151's busy line is low while busy; the SSD16xx's high.
TEST_F(Panels, BusyPolarityFollowsTheController) {
  open_panel("213-uc8151d");
  EXPECT_EQ(busy(), 1) << "idle";
  command(0x04);
  EXPECT_EQ(busy(), 0) << "powering on";
  ASSERT_TRUE(ready());
  EXPECT_EQ(busy(), 1);
  open_panel("213-ssd1680");
  EXPECT_EQ(busy(), 0) << "idle";
  command(0x12);
  EXPECT_EQ(busy(), 1) << "resetting";
}

// Each report at its boundary: the gate count (SSD1680 296 vs 297), the RAM shown (written vs
// one row short), DC balance (balanced vs one frame off), the temperature (sensor read vs not).
TEST_F(Panels, ReportsAtTheirBoundaries) {
  const auto count_with = [](ReportKind kind, const std::string &words) {
    size_t n = 0;
    for (const auto &r : epdsim::reports())
      if (r.kind == kind && r.text.find(words) != std::string::npos) ++n;
    return n;
  };
  const struct {
    const char *label;
    void (*stream)(Panels &t, bool over);
    ReportKind kind;
    const char *words;
  } cases[] = {
      {"gate count 296 vs 297",
       [](Panels &t, bool over) {
         t.command(0x01, {static_cast<uint8_t>(over ? 0x28 : 0x27), 0x01, 0x00});
       },
       ReportKind::driver_error, "gate count 297 is beyond the SSD1680's 296"},
      {"RAM written vs one row short at the end",
       [](Panels &t, bool over) {
         t.ssd_setup();
         t.command(0x18, {0x80});
         t.counters();
         t.command(0x24, t.frame(0xFF, 0xFF, over ? 249 : 250));
         t.refresh(0xF7);
       },
       ReportKind::driver_error,
       "RAM never written (power-on noise): the black/white RAM, X bytes 0-15, rows 249-249"},
      {"RAM written vs one row short at the start",
       [](Panels &t, bool over) {
         t.ssd_setup();
         t.command(0x18, {0x80});
         t.command(0x4E, {0x00});
         t.command(0x4F, {static_cast<uint8_t>(over ? 1 : 0), 0x00});
         t.command(0x24, t.frame(0xFF, 0xFF, over ? 249 : 250));
         t.refresh(0xF7);
       },
       ReportKind::driver_error,
       "RAM never written (power-on noise): the black/white RAM, X bytes 0-15, rows 0-0"},
      {"waveform balanced vs one frame off",
       [](Panels &t, bool over) { t.command(0x32, waveform(153, 4, over ? 5 : 4)); },
       ReportKind::advisory, "waveform not DC balanced (frames of VSH over VSL): LUT0 +1, LUT1 -1"},
      {"temperature from the sensor vs none selected",
       [](Panels &t, bool over) {
         t.fill_ram(0xFF);
         if (!over) t.command(0x18, {0x80});
         t.refresh(0xF7);
       },
       ReportKind::advisory, "waveform chosen for 127.9 degC, the temperature register's power-on"},
      {"temperature written vs none selected",
       [](Panels &t, bool over) {
         t.fill_ram(0xFF);
         if (!over) t.command(0x1A, {0x19, 0x00});  // 25 degC
         t.refresh(0xF7);
       },
       ReportKind::advisory, "no temperature source selected"},
  };
  for (const auto &c : cases) {
    for (const bool over : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (over ? ": over" : ": within"));
      open_panel("213-ssd1680");
      c.stream(*this, over);
      EXPECT_EQ(count_with(c.kind, c.words), over ? 1u : 0u);
      EXPECT_EQ(errors(), over && c.kind == ReportKind::driver_error ? 1u : 0u);
    }
  }
}

// 0x01 with fewer gates than the glass's rows: the rows past them keep their picture.
TEST_F(Panels, GatesNotDrivenKeepTheirPicture) {
  open_panel("213-ssd1680");
  fill_ram(0x00);                     // black
  command(0x01, {0x7F, 0x00, 0x00});  // 128 gates
  full_refresh();
  const epdsim::View view = epdsim::glass();
  EXPECT_FALSE(view.is_white(127, 60));
  EXPECT_TRUE(view.is_white(128, 60));
  EXPECT_EQ(epdsim::report_count(ReportKind::advisory), 1u);
  EXPECT_NE(epdsim::reports()[0].text.find("drives 128 of the glass's 250 gate rows"),
            std::string::npos)
      << epdsim::reports()[0].text;
}

// The host's waveform decides where each pixel ends, by its (0x26, 0x24) pair; a LUT that
// drives nothing leaves the pixel as it was. With 0x10 set the OTP's waveform replaces it.
TEST_F(Panels, HostWaveformDrivesEachPixelByItsOldAndNewBits) {
  open_panel("213-ssd1680");
  fill_ram(0x00);
  full_refresh();  // the glass black
  address({0x03, 0x00, 0x15, 0x000, 0x127, 0x00, 0x000});
  std::vector<uint8_t> old_plane(epdsim::kRamXBytes * epdsim::kRamRows, 0xFF);
  old_plane[0] = 0x00;  // sources 0-7 of gate 0: old 0
  command(0x26, old_plane);
  address({0x03, 0x00, 0x15, 0x000, 0x127, 0x00, 0x000});
  std::vector<uint8_t> new_plane(epdsim::kRamXBytes * epdsim::kRamRows, 0xFF);
  new_plane[0] = 0x0F;                   // sources 0-3 of gate 0 black (LUT0), 4-7 white (LUT1)
  new_plane[epdsim::kRamXBytes] = 0x00;  // gate 1: old 1, new 0: LUT2, idle here
  command(0x24, new_plane);
  command(0x32, waveform(153, 4, 4, true));
  command(0x22, {0xC7});
  command(0x20);
  ASSERT_TRUE(wait_ready());
  ASSERT_EQ(epdsim::refreshes().back().mode, epdsim::Waveform::host);
  const epdsim::View view = epdsim::glass();
  EXPECT_FALSE(view.is_white(0, 121)) << "LUT0 ends black";
  EXPECT_TRUE(view.is_white(0, 121 - 4)) << "LUT1 ends white";
  EXPECT_FALSE(view.is_white(1, 121)) << "LUT2 idle: still black";
  EXPECT_TRUE(view.is_white(2, 121)) << "LUT3 ends white";
  EXPECT_EQ(errors(), 0u);
  command(0x22, {0xF7});  // loads the OTP's full waveform over the host's
  command(0x20);
  ASSERT_TRUE(wait_ready());
  EXPECT_EQ(epdsim::refreshes().back().mode, epdsim::Waveform::full);
}

// A command of another controller family is named as such; a byte no family has is not
// modelled.
TEST_F(Panels, OtherFamiliesCommandsAreNamedAsSuch) {
  const struct {
    const char *panel;
    uint8_t command;
    ReportKind kind;
    const char *words;
  } cases[] = {
      {"213-ssd1680", 0x74, ReportKind::driver_error,
       "an SSD1675 command (analog block control), not an SSD1680 one"},
      {"154-ssd1681", 0x3A, ReportKind::driver_error, "an SSD1675 command (dummy line period)"},
      {"213-ssd1680", 0x61, ReportKind::driver_error, "a UC8151 command (resolution setting)"},
      {"213-uc8151d", 0x4E, ReportKind::driver_error,
       "an SSD1680 command (RAM X address counter), not a UC8151D one"},
      {"213-ssd1680", 0x99, ReportKind::not_modelled, "command not modelled"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.words);
    open_panel(c.panel);
    command(c.command);
    ASSERT_EQ(epdsim::reports().size(), 1u);
    EXPECT_EQ(epdsim::reports()[0].kind, c.kind);
    EXPECT_NE(epdsim::reports()[0].text.find(c.words), std::string::npos)
        << epdsim::reports()[0].text;
  }
  open_panel("213-ssd1675a");
  command(0x74, {0x54});
  EXPECT_TRUE(epdsim::reports().empty()) << "its own";
}

// The tri-colour panels take full refreshes only: a partial one is a driver error, not shown;
// 0x20 alone with the power-on option 0xFF is the full one.
TEST_F(Panels, PartialOnATriColourPanelIsADriverError) {
  open_panel("213-ssd1680-bwr");
  fill_ram(0xFF);
  address({0x03, 0x00, 0x15, 0x000, 0x127, 0x00, 0x000});
  command(0x26, std::vector<uint8_t>(epdsim::kRamXBytes * epdsim::kRamRows, 0x00));
  command(0x18, {0x80});
  command(0x20);
  ASSERT_TRUE(ready());
  ASSERT_EQ(epdsim::refresh_count(epdsim::Waveform::full), 1u);
  EXPECT_EQ(epdsim::refreshes()[0].duration_ns, 15'000'000'000u);
  refresh(0xFF);
  EXPECT_EQ(epdsim::refresh_count(), 1u);
  EXPECT_EQ(errors(), 1u);
  EXPECT_NE(epdsim::reports()[0].text.find("a partial refresh (option 0xFF) on a tri-colour"),
            std::string::npos);
  open_panel("213-uc8151d");
  command(0x91);
  EXPECT_EQ(errors(), 1u);
}

// The panel the driver announces as it opens it: taken while the model has taken nothing and
// no panel was chosen; an unknown id changes nothing.
TEST_F(Panels, TheBoardTakesThePanelTheDriverAnnounces) {
  epdsim::reset();
  epdsim::announce_panel("154-ssd1681");
  EXPECT_STREQ(epdsim::panel().id, "154-ssd1681");
  epdsim::announce_panel("no-such-panel");
  EXPECT_STREQ(epdsim::panel().id, "154-ssd1681");
  open_panel("290-ssd1680");
  epdsim::announce_panel("154-ssd1681");
  EXPECT_STREQ(epdsim::panel().id, "290-ssd1680") << "chosen by the config";
  open();
  command(0x12);
  epdsim::announce_panel("154-ssd1681");
  EXPECT_STREQ(epdsim::panel().id, "213-ssd1680") << "the model has taken bytes";
}

// The 213-ssd1680 driver's stream on every other panel's board: reports, never a hang or a
// crash.
TEST_F(Panels, AnotherPanelsDriverGetsReports) {
  epdsim::reset();
  EPD_GPIO_Init();
  EPD_HW_Init();
  std::vector<uint8_t> picture(4000, 0xAA);
  EPD_WhiteScreen_ALL(picture.data());
  EPD_DeepSleep();
  // A copy: each open_panel() below starts a fresh board and its recording.
  const std::vector<epdsim::Call> calls =  // NOLINT(performance-unnecessary-copy-initialization)
      epdsim::recording();
  for (const PanelInfo &other : epdsim::panel_infos()) {
    const char *id = other.id;
    if (&other == &epdsim::default_panel()) continue;
    SCOPED_TRACE(id);
    open_panel(id);
    const uint64_t start = epdsim::now_ns();
    for (const epdsim::Call &c : calls) {
      if (epdsim::now_ns() - start < c.t_ns)
        epdsim::advance_ns(c.t_ns - (epdsim::now_ns() - start));
      if (c.op == epdsim::Op::line_write)
        lgGpioWrite(chip_, c.arg[0], c.arg[1]);
      else if (c.op == epdsim::Op::spi_write)
        lgSpiWrite(spi_, reinterpret_cast<const char *>(c.bytes.data()),
                   static_cast<int>(c.bytes.size()));
    }
    epdsim::finish_panel();
    // A driver error, or (the 2.9" glass, whose controller takes the 2.13" stream) the advisory
    // of the gate rows it leaves undriven.
    EXPECT_GT(errors() + epdsim::report_count(ReportKind::advisory), 0u);
    EXPECT_EQ(errors() == 0,
              other.controller == epdsim::Controller::ssd1680 && !other.red && other.otp);
    const epdsim::View view = epdsim::glass();
    EXPECT_EQ(view.width * view.height, info().sources * info().gates);
  }
}

}  // namespace
