// status_display: a title, the time, a temperature in a TrueType face beside a weather icon from
// an icon font, and a picture on the panel. Every interval the
// time and the temperature are redrawn on the canvas and handed to Panel::show(), which sends
// only what changed, with a partial refresh; its refresh policy makes every sixth update a full
// refresh, which clears the ghosting partial refreshes leave. Between updates the panel sleeps.
// Ctrl-C (SIGINT) or SIGTERM stops it with the panel asleep.
//
//   status_display [--updates N] [--interval SECONDS] [--icon FILE] [--sensor FILE]
//                  [--waveform FILE]
//
// The panel is the one the environment variable EPD213_PANEL names (`epd213 panels` lists
// them), else the default 213-ssd1680; the layout follows its glass. A panel that takes its
// waveform from the host needs --waveform FILE.
//
// On the simulated board (link epd213::sim) time is virtual: the pauses take no real time, so
// `--updates 12 --interval 60` runs in a moment while the simulator's timeline shows the 11 minutes
// and more it spans.
#include <epd213/epd213.h>
#include <unistd.h>  // usleep: the simulated board turns it into virtual time

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#ifndef STATUS_DISPLAY_ICON
#define STATUS_DISPLAY_ICON "icon.png"
#endif

namespace {

// ---- Settings -------------------------------------------------------------------------------
constexpr const char *kTitle = "Greenhouse";
constexpr int kDefaultUpdates = 0;    // 0: until stopped
constexpr int kDefaultInterval = 60;  // seconds from the start of one update to the next
// Updates 1, 7, 13, ... are full refreshes (the policy): five partial refreshes between two full
// ones, as the panel maker advises. More in a row leave ghosting that only many full refreshes
// clear, and wear the glass.
constexpr int kFullEvery = 6;
constexpr bool kSleepBetween = true;  // deep sleep while waiting (the panel maker advises it)
constexpr const char *kDefaultIcon = STATUS_DISPLAY_ICON;
// The temperature: the kernel's first thermal zone (on a Raspberry Pi the CPU's, in
// millidegrees Celsius). Where it is missing (a laptop without one, a container), the display
// shows a made-up value drifting between 20 and 24 degrees, captioned "made up".
constexpr const char *kDefaultSensor = "/sys/class/thermal/thermal_zone0/temp";
constexpr const char *kClockFormat = "%H:%M";  // strftime, local time
// The temperature's face (any family fontconfig knows) and the weather icon: a codepoint of
// Material Design Icons (Debian: fonts-materialdesignicons-webfont), U+F595 weather-partlycloudy.
// Without them the temperature is drawn in font40 and the weather icon is left out.
constexpr const char *kTemperatureFont = "DejaVu Sans:bold";
constexpr int kTemperatureSize = 28;
constexpr const char *kIconFont = "Material Design Icons";
constexpr int kWeatherSize = 32;
constexpr const char *kWeather = "\xEF\x96\x95";

// Layout on the landscape canvas (250 x 122 on the default panel; the right and bottom edges
// follow the panel's glass): the title over a rule, the icon below it on the left; right of the
// icon the area an update redraws, the temperature over its caption and the time. The title and
// the icon never change, so show() never sends them again. On a black/white/red panel the rule
// is red.
constexpr int kMargin = 4;
constexpr int kRuleY = 46;  // a two-pixel line under the title
constexpr epd213::Rect kIcon = {6, 54, 64, 64};
constexpr int kUpdateX = 82, kUpdateY = 50;            // to the glass's right and bottom edges
constexpr int kTemperatureX = 82, kTemperatureY = 52;  // top left of the temperature's line
constexpr int kCaptionX = 84, kCaptionAbove = 18;      // font12, its top above the bottom edge
constexpr int kTimeAbove = 28;                         // font24, right-aligned at the margin
constexpr int kWeatherY = 54;                          // top left, right-aligned at the margin
// ---------------------------------------------------------------------------------------------

constexpr int kUsage = 64, kNoInput = 66, kDataError = 65;  // sysexits.h
constexpr int kBoardFailed = 2, kPanelFailed = 3;

// SIGINT and SIGTERM end a refresh in progress at its next safe point and the updates (set by
// main); a second one ends the program at once.
const epd213::StopSignals *g_signals = nullptr;
int stop_signal() { return g_signals != nullptr ? g_signals->signal() : 0; }

struct Reading {
  char text[16];
  const char *caption;
};

// A reading of the sensor file: millidegrees Celsius, one whole number (as the kernel writes
// it); nothing else counts, nor a value outside -99.9 .. 199.9 degrees.
bool read_sensor(const char *sensor, double &celsius) {
  std::FILE *f = std::fopen(sensor, "r");
  if (!f) return false;
  char line[32] = "";
  const bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!got) return false;
  char *end = nullptr;
  errno = 0;
  const long milli = std::strtol(line, &end, 10);
  if (end == line || errno != 0 || (*end != '\0' && *end != '\n')) return false;
  if (milli < -99'900 || milli > 199'900) return false;
  celsius = static_cast<double>(milli) / 1000.0;
  return true;
}

Reading read_temperature(const char *sensor, long long update) {
  Reading r{};
  double celsius = 0;
  const bool measured = read_sensor(sensor, celsius);
  if (!measured) celsius = 22.0 + 2.0 * std::sin(static_cast<double>(update % 1000) * 0.7);
  r.caption = measured ? "measured" : "made up";
  std::snprintf(r.text, sizeof r.text,
                "%.1f\xC2\xB0"
                "C",
                celsius);
  return r;
}

// The faces the update draws with.
struct Faces {
  epd213::TextFont temperature = epd213::font40;
  epd213::TextFont weather = epd213::font40;
  bool has_weather = false;
};

Faces find_faces() {
  Faces faces;
  if (epd213::Result<epd213::TextFont> f =
          epd213::TextFont::find(kTemperatureFont, kTemperatureSize);
      f.ok())
    faces.temperature = *f;
  if (epd213::Result<epd213::TextFont> f = epd213::TextFont::find(kIconFont, kWeatherSize);
      f.ok()) {
    faces.weather = *f;
    faces.has_weather = true;
  }
  return faces;
}

// The clock the display shows. On a board it is the wall clock; on the simulated board, where
// pauses take no real time, the time slept moves it on, so each picture shows its own minute.
struct DisplayClock {
  std::chrono::system_clock::time_point start = std::chrono::system_clock::now();
  std::chrono::milliseconds slept{0};

  std::chrono::system_clock::time_point now() const {
    return std::max(std::chrono::system_clock::now(), start + slept);
  }
  // Sleeps until `until` in steps of at most a second; returns early on a signal.
  void sleep_until(std::chrono::system_clock::time_point until) {
    using namespace std::chrono;
    while (stop_signal() == 0) {
      const auto left = ceil<milliseconds>(until - now());
      if (left <= milliseconds(0)) return;
      const milliseconds step = std::min(left, milliseconds(1000));
      usleep(static_cast<useconds_t>(step.count() * 1000));
      slept += step;
    }
  }
};

void draw_update(epd213::Canvas &canvas, const Faces &faces,
                 std::chrono::system_clock::time_point when, const Reading &reading) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char time[16];
  std::strftime(time, sizeof time, kClockFormat, &local);
  const int width = canvas.width(), height = canvas.height();
  canvas.rectangle({kUpdateX, kUpdateY, width - kUpdateX, height - kUpdateY}, epd213::Color::white,
                   epd213::Fill::solid);
  epd213::TextLayout top_left;
  top_left.anchor = epd213::Anchor::top_left;
  epd213::draw_text(canvas, kTemperatureX, kTemperatureY, reading.text, faces.temperature,
                    top_left);
  if (faces.has_weather) {
    const int icon_width = epd213::measure_text(kWeather, faces.weather).advance.width;
    epd213::draw_text(canvas, width - kMargin - icon_width, kWeatherY, kWeather, faces.weather,
                      top_left);
  }
  canvas.text(kCaptionX, height - kCaptionAbove, reading.caption, epd213::font12);
  const int time_x = width - kMargin - epd213::Canvas::measure(time, epd213::font24).width;
  canvas.text(time_x, height - kTimeAbove, time, epd213::font24);
}

void draw_frame(epd213::Canvas &canvas, const epd213::Bitmap &icon) {
  canvas.clear();
  canvas.text(kMargin, 2, kTitle, epd213::font40);
  const bool red = canvas.shape().planes > 1;
  canvas.rectangle({0, kRuleY, canvas.width(), 2}, red ? epd213::Color::red : epd213::Color::black,
                   epd213::Fill::solid);
  canvas.draw(kIcon.x, kIcon.y, icon);
}

bool parse_count(const char *text, int low, int high, int &out) {
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

void print_usage(std::FILE *to) {
  std::fprintf(
      to,
      "usage: status_display [--updates N] [--interval SECONDS] [--icon FILE] [--sensor FILE]\n"
      "                      [--waveform FILE]\n"
      "  --updates N         stop after N updates (default %d: until Ctrl-C)\n"
      "  --interval SECONDS  time from one update to the next, 1..86400 (default %d)\n"
      "  --icon FILE         a PNG or JPEG picture left of the temperature, fitted into 64 x 64\n"
      "  --sensor FILE       a millidegree Celsius reading (default %s)\n"
      "  --waveform FILE     the waveform of a panel that takes it from the host\n"
      "The panel: EPD213_PANEL (epd213 panels lists them), else 213-ssd1680.\n",
      kDefaultUpdates, kDefaultInterval, kDefaultSensor);
}

int usage_error(const char *problem) {
  std::fprintf(stderr, "status_display: %s\n", problem);
  print_usage(stderr);
  return kUsage;
}

struct Options {
  int updates = kDefaultUpdates;
  int interval = kDefaultInterval;
  const char *icon = kDefaultIcon;
  const char *sensor = kDefaultSensor;
  const char *waveform = nullptr;
};

// Reads the command line into `options`; -1 to go on, else the status to end with (0 after
// --help).
int parse_options(int argc, char **argv, Options &options) {
  for (int i = 1; i < argc; ++i) {
    const char *option = argv[i];
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
      print_usage(stdout);
      return 0;
    }
    if (i + 1 == argc) return usage_error("an option is missing its value, or is unknown");
    const char *value = argv[++i];
    if (std::strcmp(option, "--updates") == 0) {
      if (!parse_count(value, 0, 1'000'000'000, options.updates))
        return usage_error("--updates takes a whole number, 0 or more");
    } else if (std::strcmp(option, "--interval") == 0) {
      if (!parse_count(value, 1, 86'400, options.interval))
        return usage_error("--interval takes whole seconds, 1 to 86400");
    } else if (std::strcmp(option, "--icon") == 0) {
      options.icon = value;
    } else if (std::strcmp(option, "--sensor") == 0) {
      options.sensor = value;
    } else if (std::strcmp(option, "--waveform") == 0) {
      options.waveform = value;
    } else {
      return usage_error("unknown option");
    }
  }
  return -1;
}

// The icon fitted into its box, in black and white; a status to end with when it cannot be read.
epd213::Result<epd213::Bitmap> load_icon(const char *path) {
  epd213::PictureOptions fit;
  fit.fit_width = kIcon.width;
  fit.fit_height = kIcon.height;
  fit.dither = epd213::Dither::threshold;
  return epd213::load_picture(path, fit);
}

int icon_status(const epd213::Error &e) {
  std::fprintf(stderr, "status_display: %s\n", e.message());
  return e.code() == epd213::Errc::file_not_found || e.code() == epd213::Errc::file_unreadable
             ? kNoInput
             : kDataError;
}

// A waveform file's bytes (at most 4 KiB: every controller's is far shorter); false when it
// cannot be read.
bool read_waveform(const char *path, std::vector<std::uint8_t> &out) {
  std::FILE *f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  out.resize(4097);
  out.resize(std::fread(out.data(), 1, out.size(), f));
  const bool read = std::ferror(f) == 0;
  std::fclose(f);
  return read;
}

// The panel EPD213_PANEL names with the display's refresh policy: show() makes the first update
// and every sixth a full refresh, the others partial ones of what changed (full ones on a panel
// without partial refresh). `waveform` must outlive the panel.
epd213::Result<epd213::Panel> open_panel(const std::vector<std::uint8_t> &waveform) {
  epd213::PanelConfig config;
  config.policy.full_every = kFullEvery - 1;  // partial refreshes between two full ones
  config.waveform = waveform;
  return epd213::Panel::open(config);
}

// One update: the time and the temperature drawn, then shown. 0, or kPanelFailed.
int update(epd213::Panel &panel, epd213::Canvas &canvas, const Faces &faces,
           const DisplayClock &clock, const Options &options, long long n) {
  draw_update(canvas, faces, clock.now(), read_temperature(options.sensor, n));
  if (epd213::Error e = panel.show(canvas); !e.ok()) {
    if (e.code() != epd213::Errc::interrupted)
      std::fprintf(stderr, "status_display: %s\n", e.message());
    return kPanelFailed;
  }
  return 0;
}

// Updates every interval until the count is reached, a signal comes or the panel fails; the
// panel sleeps between updates. 0, or kPanelFailed.
int run_updates(epd213::Panel &panel, const epd213::Bitmap &icon, const Options &options) {
  epd213::Canvas canvas(panel.shape());  // landscape: 250 across, 122 down on the default panel
  draw_frame(canvas, icon);
  const Faces faces = find_faces();
  DisplayClock clock;
  for (long long n = 0; (options.updates == 0 || n < options.updates) && stop_signal() == 0; ++n) {
    if (n > 0) {
      clock.sleep_until(clock.start + n * std::chrono::seconds(options.interval));
      if (stop_signal() != 0) break;
    }
    if (const int status = update(panel, canvas, faces, clock, options, n); status != 0)
      return status;
    const bool last = options.updates != 0 && n + 1 == options.updates;
    if (kSleepBetween && !last) {
      if (epd213::Error s = panel.sleep(); !s.ok()) {
        std::fprintf(stderr, "status_display: %s\n", s.message());
        return kPanelFailed;
      }
    }
  }
  return 0;
}

// Asleep at the end, however the updates ended (the Panel's destructor would do it too, but
// silently); the program's status. After a failure of the panel this fails the same way,
// already said.
int finish(epd213::Panel &panel, int status) {
  const epd213::Error asleep = panel.sleep();
  if (!asleep.ok() && status == 0) {
    std::fprintf(stderr, "status_display: %s\n", asleep.message());
    status = kPanelFailed;
  }
  if (stop_signal() != 0) {
    std::fprintf(stderr, "status_display: stopped by signal %d%s\n", stop_signal(),
                 asleep.ok() ? ", the panel is asleep" : "");
    return 128 + stop_signal();
  }
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  if (const int status = parse_options(argc, argv, options); status >= 0) return status;
  const epd213::Result<epd213::Bitmap> icon = load_icon(options.icon);
  if (!icon.ok()) return icon_status(icon.error());
  std::vector<std::uint8_t> waveform;
  if (options.waveform != nullptr && !read_waveform(options.waveform, waveform)) {
    std::fprintf(stderr, "status_display: cannot read waveform '%s': %s\n", options.waveform,
                 std::strerror(errno));
    return kNoInput;
  }
  const epd213::StopSignals signals;
  g_signals = &signals;
  epd213::Result<epd213::Panel> panel = open_panel(waveform);
  if (!panel.ok()) {
    std::fprintf(stderr, "status_display: %s\n", panel.error().message());
    return kBoardFailed;
  }
  return finish(*panel, run_updates(*panel, *icon, options));
}
