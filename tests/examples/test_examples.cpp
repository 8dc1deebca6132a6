// The example programs run as programs on the simulated board: status_display's updates, its
// clock in virtual time, its sensor, its options and its stop on a signal; the README's program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "epd213/canvas.h"
#include "epd213/fonts.h"
#include "epd213/picture.h"
#include "epd213/text.h"
#include "golden.h"
#include "panel_table.h"
#include "run_program.h"
#include "vcd_commands.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kNoSensor = "/nonexistent/thermal_zone/temp";

// Pictures are epd213::Bitmap: the glass read back, text drawn, the icon loaded.
using epd213::Bitmap;

struct Event {
  double t = 0;      // virtual seconds
  std::string what;  // "refresh", "deep-sleep", "sleep", "pause", "end", ...
  std::string rest;
};

struct ExampleRun {
  ProgramRun process;
  fs::path dir;

  std::vector<Event> events() const {
    std::ifstream in(dir / "timeline.txt");
    std::vector<Event> out;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      Event e;
      words >> e.t >> e.what;
      std::getline(words, e.rest);
      out.push_back(e);
    }
    return out;
  }
  std::vector<Event> refreshes() const {
    std::vector<Event> out;
    for (const Event &e : events())
      if (e.what == "refresh") out.push_back(e);
    return out;
  }
  // The glass after each refresh, from the run's 1:1 pictures in raw/.
  std::vector<Bitmap> glass() const;
};

std::string waveform(const Event &refresh) {
  const std::size_t at = refresh.rest.find("waveform=");
  if (at == std::string::npos) return "";
  return refresh.rest.substr(at + 9, refresh.rest.find(' ', at) - at - 9);
}

Bitmap read_png(const fs::path &path) {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> grey;
  if (!golden::read_png(path.string(), width, height, grey)) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  Bitmap p(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (grey[static_cast<std::size_t>(y) * width + x] < 128) p.set(x, y, epd213::Color::black);
  return p;
}

std::vector<Bitmap> ExampleRun::glass() const {
  std::vector<fs::path> files;
  if (fs::is_directory(dir / "raw"))
    for (const auto &entry : fs::directory_iterator(dir / "raw")) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<Bitmap> out;
  out.reserve(files.size());
  for (const fs::path &f : files) out.push_back(read_png(f));
  return out;
}

ExampleRun run(const std::string &name, const char *program, const std::vector<std::string> &args,
               const std::vector<std::string> &env = {}) {
  const fs::path dir = fs::path(EPD213_TEST_OUT) / "examples" / name;  // each test its own names
  fs::remove_all(dir);
  std::vector<std::string> vars = {"TZ=UTC", "EPD213_SIM_VCD=" + (dir / "wire.vcd").string()};
  vars.insert(vars.end(), env.begin(), env.end());
  return {run_program(program, args, vars, dir.string()), dir};
}

ExampleRun status_display(const std::string &name, const std::vector<std::string> &args,
                          const std::vector<std::string> &env = {}) {
  return run(name, STATUS_DISPLAY_PATH, args, env);
}

// Text as a canvas draws it on white: its cells, ink black.
Bitmap rendered(const std::string &text, const epd213::Font &font) {
  epd213::Canvas canvas;
  canvas.text(0, 0, text, font, epd213::Color::black, epd213::Color::white);
  const epd213::Size size = epd213::Canvas::measure(text, font);
  Bitmap p(size.width, size.height);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) p.set(x, y, canvas.pixel(x, y));
  return p;
}

// Text as the text engine draws it: the pixels of its ink box.
Bitmap rendered(const std::string &text, const epd213::TextFont &font) {
  epd213::Canvas canvas;
  const epd213::Rect ink = epd213::draw_text(canvas, 0, font.ascent(), text, font).ink;
  Bitmap p(ink.width, ink.height);
  for (int y = ink.y; y < ink.bottom(); ++y)
    for (int x = ink.x; x < ink.right(); ++x) p.set(x - ink.x, y - ink.y, canvas.pixel(x, y));
  return p;
}

// The status display's faces: its temperature's and its weather icon's.
epd213::TextFont face(const char *pattern, int size) {
  epd213::Result<epd213::TextFont> font = epd213::TextFont::find(pattern, size);
  EXPECT_TRUE(font.ok()) << font.error().message();
  return font.ok() ? *font : epd213::TextFont(epd213::font40);
}
epd213::TextFont temperature_face() { return face("DejaVu Sans:bold", 28); }
Bitmap weather_icon() { return rendered("\xEF\x96\x95", face("Material Design Icons", 32)); }

// Whether `part` appears pixel for pixel somewhere in `glass`.
bool shows(const Bitmap &glass, const Bitmap &part) {
  for (int y0 = 0; y0 + part.height <= glass.height; ++y0)
    for (int x0 = 0; x0 + part.width <= glass.width; ++x0) {
      bool same = true;
      for (int y = 0; y < part.height && same; ++y)
        for (int x = 0; x < part.width && same; ++x)
          same = glass.pixel(x0 + x, y0 + y) == part.pixel(x, y);
      if (same) return true;
    }
  return false;
}

Bitmap icon() {
  epd213::PictureOptions fit;
  fit.fit_width = fit.fit_height = 64;
  fit.dither = epd213::Dither::threshold;
  const epd213::Result<epd213::Bitmap> icon = epd213::load_png(STATUS_DISPLAY_ICON, fit);
  EXPECT_TRUE(icon.ok()) << icon.error().message();
  return icon.ok() ? *icon : Bitmap(64, 64);
}

std::string utc_minute(std::chrono::system_clock::time_point t) {
  const std::time_t s = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&s, &tm);
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", &tm);
  return text;
}

// What the wire trace (EPD213_SIM_VCD) shows after the last command byte sent to the panel.
struct LastCommand {
  int command = -1;                // -1: none was sent
  std::vector<std::uint8_t> data;  // the data bytes after it
  bool reset_after = false;        // the reset line went low after it
};

// Decodes the SPI bytes of a VCD trace of RST (r), DC (d), CS (c), SCLK (k) and MOSI (m): a
// bit on each rising clock edge while CS is low, most significant first; DC low marks a command.
LastCommand last_command(const fs::path &vcd) {
  std::ifstream in(vcd);
  EXPECT_TRUE(in.good()) << "no wire trace " << vcd;
  LastCommand last;
  std::string level(128, 'x');  // the level of each wire by its identifier
  auto at = [&level](char id) -> char & { return level[static_cast<unsigned char>(id) & 127u]; };
  int bits = 0, value = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.size() != 2 || (line[0] != '0' && line[0] != '1')) continue;
    const char id = line[1], v = line[0];
    if (at(id) == v) continue;
    at(id) = v;
    if (id == 'c' && v == '1') bits = value = 0;
    if (id == 'r' && v == '0' && last.command >= 0) last.reset_after = true;
    if (id == 'k' && v == '1' && at('c') == '0') {
      value = value << 1 | (at('m') == '1' ? 1 : 0);
      if (++bits == 8) {
        if (at('d') == '0') {
          last = {value, {}, false};
        } else {
          last.data.push_back(static_cast<std::uint8_t>(value));
        }
        bits = value = 0;
      }
    }
  }
  return last;
}

// Deep sleep was the last thing the panel was told: on the wire the last command is 0x10 with
// its one data byte and no reset pulse follows (a reset would wake it); the model saw no driver
// error (a byte to a sleeping panel is one) and had no advice either: a shipped example keeps to
// what the panel maker advises (such as five partial refreshes at most between full ones).
void expect_asleep_at_end(const ExampleRun &r) {
  const fs::path trace = r.dir / "wire.vcd";
  const LastCommand last = last_command(trace);
  EXPECT_EQ(last.command, 0x10);
  EXPECT_EQ(last.data, std::vector<std::uint8_t>{0x01});
  EXPECT_FALSE(last.reset_after);
  if (last.command == 0x10 && !last.reset_after) fs::remove(trace);  // megabytes; kept on a failure
  const std::vector<Event> events = r.events();
  ASSERT_FALSE(events.empty());
  EXPECT_NE(std::find_if(events.begin(), events.end(),
                         [](const Event &e) { return e.what == "deep-sleep"; }),
            events.end());
  EXPECT_NE(r.process.err.find(" 0 driver errors"), std::string::npos) << r.process.err;
  EXPECT_NE(r.process.err.find(" 0 advisories"), std::string::npos) << r.process.err;
  std::ifstream reports(r.dir / "reports.txt");
  for (std::string line; std::getline(reports, line);) {
    std::istringstream words(line);
    std::string t, kind;
    words >> t >> kind;
    EXPECT_TRUE(t == "#" || kind != "advisory") << line;
  }
}

TEST(StatusDisplay, TwelveUpdatesAMinuteApartInVirtualTimePartialWithAFullOneEverySixth) {
  const auto before = std::chrono::system_clock::now();
  const ExampleRun r =
      status_display("twelve", {"--updates", "12", "--interval", "60", "--sensor", kNoSensor});
  const auto after = std::chrono::system_clock::now();
  ASSERT_EQ(r.process.status, 0) << r.process.err;
  EXPECT_EQ(r.process.out, "");

  const std::vector<Event> refreshes = r.refreshes();
  ASSERT_EQ(refreshes.size(), 12u);
  const std::vector<Bitmap> glass = r.glass();
  ASSERT_EQ(glass.size(), 12u);
  const Bitmap title = rendered("Greenhouse", epd213::font40);
  const Bitmap caption = rendered("made up", epd213::font12);
  const Bitmap thermometer = icon();
  const Bitmap weather = weather_icon();
  EXPECT_GT(weather.width, 20);
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE("update " + std::to_string(k + 1));
    EXPECT_EQ(waveform(refreshes[k]), k % 6 == 0 ? "full" : "partial");
    // A minute of virtual time apart, plus what the previous refresh and the wake took (3 s
    // for a full refresh) while the program's own clock stood still.
    if (k > 0) {
      const double gap = refreshes[k].t - refreshes[k - 1].t;
      EXPECT_GT(gap, 60.0);
      EXPECT_LT(gap, k == 1 || k == 7 ? 64.0 : 61.0);
    }
    EXPECT_TRUE(shows(glass[k], title));
    EXPECT_TRUE(shows(glass[k], thermometer));
    EXPECT_TRUE(shows(glass[k], weather));
    EXPECT_TRUE(shows(glass[k], caption));
    // The clock shows the run's start plus k minutes (the start lies between before and after).
    const std::string early = utc_minute(before + std::chrono::minutes(k));
    const std::string late = utc_minute(after + std::chrono::minutes(k));
    EXPECT_TRUE(shows(glass[k], rendered(early, epd213::font24)) ||
                shows(glass[k], rendered(late, epd213::font24)))
        << "expected " << early << " or " << late;
  }
  // show() sends only what changed: after the first refresh every window lies in the area the
  // updates redraw (x from 82, y from 50), the title and the icon are never sent again.
  std::ifstream table(r.dir / "refreshes.tsv");
  std::string row;
  std::getline(table, row);  // the header
  for (int k = 0; std::getline(table, row); ++k) {
    std::istringstream fields(row);
    std::string number, mode, start, duration, window;
    fields >> number >> mode >> start >> duration >> window;
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(window.c_str(), "%d,%d,%d,%d", &x, &y, &w, &h), 4) << row;
    if (k == 0) continue;
    EXPECT_GE(x, 82) << row;
    EXPECT_GE(y, 50) << row;
    EXPECT_LE(x + w, 250) << row;
    EXPECT_LE(y + h, 122) << row;
  }
  // Between updates the panel sleeps: one deep sleep after every refresh.
  int sleeps_between = 0;
  bool refreshed = false;
  for (const Event &e : r.events()) {
    if (e.what == "refresh") refreshed = true;
    if (e.what == "deep-sleep" && refreshed) ++sleeps_between, refreshed = false;
  }
  EXPECT_EQ(sleeps_between, 12);
  expect_asleep_at_end(r);
}

// EPD213_PANEL chooses the panel: the first update goes out at its size, the title, its rule and
// the icon where the default panel has them, the rule red on the tri-colour panels, with no
// driver error. Read from the wire.
TEST(StatusDisplay, TakesThePanelFromTheEnvironmentAndDrawsAtItsSize) {
  const fs::path dir = fs::path(EPD213_TEST_OUT) / "examples" / "panels-files";
  fs::create_directories(dir);
  for (const panel_table::Row &p : panel_table::kPanels) {
    SCOPED_TRACE(p.id);
    std::vector<std::string> args = {"--updates", "1", "--sensor", kNoSensor};
    if (p.waveform_bytes > 0) {
      const fs::path wave = dir / (std::string(p.id) + ".wf");
      std::ofstream(wave, std::ios::binary) << p.waveform();
      args.insert(args.end(), {"--waveform", wave.string()});
    }
    const ExampleRun r =
        status_display(std::string("panel-") + p.id, args, {std::string("EPD213_PANEL=") + p.id});
    const bool uc8151 = p.uc8151();
    ASSERT_EQ(r.process.status, 0) << r.process.err;
    EXPECT_NE(r.process.err.find(" 0 driver errors"), std::string::npos) << r.process.err;
    epd213::Canvas frame(p.shape);
    frame.text(4, 2, "Greenhouse", epd213::font40);
    const bool red = p.red();
    frame.rectangle({0, 46, p.shape.width, 2}, red ? epd213::Color::red : epd213::Color::black,
                    epd213::Fill::solid);
    const std::vector<vcd_commands::Sent> sent = vcd_commands::wire(r.dir / "wire.vcd");
    const auto n = static_cast<std::size_t>(p.shape.plane_bytes());
    const std::vector<std::uint8_t> black = vcd_commands::last_write(sent, uc8151 ? 0x10 : 0x24, n);
    ASSERT_EQ(black.size(), n);
    // The title's and the rule's rows match the canvas drawn here (the rest holds the update).
    epd213::Frame got = frame.frame();
    std::copy(black.begin(), black.end(), got.bytes);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < p.shape.width; ++x)
        ASSERT_EQ(got.pixel(x, y) == epd213::Color::black,
                  frame.frame().pixel(x, y) == epd213::Color::black)
            << x << "," << y;
    if (red) {
      const std::vector<std::uint8_t> red_plane =
          vcd_commands::last_write(sent, uc8151 ? 0x13 : 0x26, n);
      const std::uint8_t *want = frame.frame().bytes + n;
      EXPECT_EQ(red_plane, std::vector<std::uint8_t>(want, want + n));  // the rule alone is red
    }
  }
}

TEST(StatusDisplay, ShowsTheSensorsReadingOrSaysTheValueIsMadeUp) {
  struct Row {
    const char *name;
    const char *content;      // of the sensor file; nullptr: no such file
    const char *temperature;  // nullptr: a made-up value
  };
  const Row rows[] = {
      {"warm", "48500\n",
       "48.5\xC2\xB0"
       "C"},
      {"frost", "-7125\n",
       "-7.1\xC2\xB0"
       "C"},
      {"zero", "0",
       "0.0\xC2\xB0"
       "C"},
      {"hottest-shown", "199900\n",
       "199.9\xC2\xB0"
       "C"},
      {"out-of-range", "200000\n", nullptr},
      {"overflowing", "99999999999999999999999\n", nullptr},
      {"trailing-text", "48500 mC\n", nullptr},
      {"garbage", "hot\n", nullptr},
      {"empty", "", nullptr},
      {"missing", nullptr, nullptr},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path sensor = fs::path(EPD213_TEST_OUT) / "examples" / "sensors" / row.name;
    fs::create_directories(sensor.parent_path());
    fs::remove(sensor);
    if (row.content) std::ofstream(sensor) << row.content;
    const ExampleRun r = status_display(std::string("sensor-") + row.name,
                                        {"--updates", "1", "--sensor", sensor.string()});
    ASSERT_EQ(r.process.status, 0) << r.process.err;
    const std::vector<Bitmap> glass = r.glass();
    ASSERT_EQ(glass.size(), 1u);
    EXPECT_EQ(shows(glass[0], rendered("measured", epd213::font12)), row.temperature != nullptr);
    EXPECT_EQ(shows(glass[0], rendered("made up", epd213::font12)), row.temperature == nullptr);
    if (row.temperature) {
      EXPECT_TRUE(shows(glass[0], rendered(row.temperature, temperature_face())));
    }
    expect_asleep_at_end(r);
  }
}

TEST(StatusDisplay, ASignalStopsAnEndlessRunWithThePanelAsleep) {
  struct Row {
    const char *name;
    const char *signal;  // raised by the simulated board at that virtual time
    int status;
    std::size_t refreshes;  // pictures on the glass by then
  };
  const Row rows[] = {
      {"while the panel wakes for the first picture", "INT@0.005", 130, 0},
      {"during the first refresh", "INT@1.5", 130, 1},
      {"while the panel sleeps between updates", "INT@30", 130, 1},
      {"during a partial refresh", "INT@63.3", 130, 2},
      {"after many updates", "INT@1000", 130, 17},
      {"terminated", "TERM@200", 143, 4},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const ExampleRun r = status_display(std::string("signal-") + row.signal,
                                        {"--interval", "60", "--sensor", kNoSensor},
                                        {std::string("EPD213_SIM_SIGNAL=") + row.signal});
    EXPECT_EQ(r.process.status, row.status) << r.process.err;
    EXPECT_NE(r.process.err.find("status_display: stopped by signal " +
                                 std::to_string(row.status - 128) + ", the panel is asleep\n"),
              std::string::npos)
        << r.process.err;
    EXPECT_EQ(r.refreshes().size(), row.refreshes);
    expect_asleep_at_end(r);
  }
}

TEST(StatusDisplay, OptionsAndBadInput) {
  struct Row {
    const char *name;
    std::vector<std::string> args;
    int status;
    const char *err;  // the first line on standard error, whole ("" for none)
  };
  const Row rows[] = {
      {"help", {"--help"}, 0, ""},
      {"unknown option", {"--colour", "red"}, 64, "status_display: unknown option"},
      {"missing value",
       {"--updates"},
       64,
       "status_display: an option is missing its value, or is unknown"},
      {"negative updates",
       {"--updates", "-1"},
       64,
       "status_display: --updates takes a whole number, 0 or more"},
      {"updates not a number",
       {"--updates", "12x"},
       64,
       "status_display: --updates takes a whole number, 0 or more"},
      {"interval 0",
       {"--interval", "0"},
       64,
       "status_display: --interval takes whole seconds, 1 to 86400"},
      {"interval past a day",
       {"--interval", "86401"},
       64,
       "status_display: --interval takes whole seconds, 1 to 86400"},
      {"interval overflowing",
       {"--interval", "99999999999999999999"},
       64,
       "status_display: --interval takes whole seconds, 1 to 86400"},
      {"icon missing", {"--icon", "/nonexistent/icon.png"}, 66, nullptr},
      {"icon not a PNG", {"--icon", EPD213_SOURCE_DIR "/README.md"}, 65, nullptr},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const ExampleRun r =
        status_display(std::string("options-") + std::to_string(&row - rows), row.args);
    EXPECT_EQ(r.process.status, row.status) << r.process.err;
    const std::string first_line = r.process.err.substr(0, r.process.err.find('\n'));
    if (row.err) {
      // The simulator names its folder only once the board is opened: none of these opens it.
      EXPECT_EQ(first_line, row.err) << r.process.err;
    } else {
      EXPECT_EQ(first_line.rfind("status_display: cannot read '", 0), 0u) << r.process.err;
    }
    if (row.status == 0) {
      EXPECT_EQ(r.process.out.rfind("usage: status_display [--updates N]", 0), 0u) << r.process.out;
    }
    if (row.status == 64) {
      EXPECT_NE(r.process.err.find("\nusage: status_display "), std::string::npos);
    }
    EXPECT_TRUE(r.refreshes().empty());
  }
}

TEST(StatusDisplay, ABoardOrPanelFailureIsOneLineAndItsStatus) {
  struct Row {
    const char *fault;  // the simulated board's
    int status;         // 2: the board did not open; 3: the panel failed
  };
  const Row rows[] = {
      {"no-spi", 2}, {"line-busy", 2}, {"no-gpiochip", 2}, {"no-panel", 3}, {"busy-stuck", 3}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.fault);
    const ExampleRun r =
        status_display(std::string("fault-") + row.fault, {"--updates", "3", "--sensor", kNoSensor},
                       {std::string("EPD213_SIM_FAULT=") + row.fault});
    EXPECT_EQ(r.process.status, row.status) << r.process.err;
    int ours = 0;
    std::istringstream err(r.process.err);
    for (std::string line; std::getline(err, line);)
      if (line.rfind("status_display: ", 0) == 0) ++ours;
    EXPECT_EQ(ours, 1) << r.process.err;
    EXPECT_TRUE(r.refreshes().empty());
  }
}

TEST(YourOwnProgram, AFullRefreshThenFivePartialOnesAndAsleepAtTheEnd) {
  const ExampleRun r = run("your-own-program", YOUR_OWN_PROGRAM_PATH, {});
  ASSERT_EQ(r.process.status, 0) << r.process.err;
  const std::vector<Event> refreshes = r.refreshes();
  ASSERT_EQ(refreshes.size(), 6u);
  for (std::size_t k = 0; k < refreshes.size(); ++k)
    EXPECT_EQ(waveform(refreshes[k]), k == 0 ? "full" : "partial");
  const std::vector<Bitmap> glass = r.glass();
  ASSERT_EQ(glass.size(), 6u);
  epd213::Result<epd213::TextFont> sans = epd213::TextFont::find("DejaVu Sans:bold", 32);
  ASSERT_TRUE(sans.ok()) << sans.error().message();
  const Bitmap greeting = rendered("Grüß dich!", *sans);
  EXPECT_GT(greeting.width, 150);
  EXPECT_TRUE(shows(glass.back(), greeting));
  EXPECT_TRUE(shows(glass.back(), rendered("Count 5", epd213::font40)));
  EXPECT_FALSE(shows(glass.back(), rendered("Count 4", epd213::font40)));
  expect_asleep_at_end(r);
}

}  // namespace
