// status_display: a title, the time, the CPU temperature and an icon on the panel, updated every
// interval with a partial refresh and every tenth time with a full one. Ctrl-C (or SIGTERM)
// stops it at the next safe point with the panel in deep sleep.
//
//   status_display [--updates N] [--interval SECONDS] [--icon FILE.png]
//
// --updates 0 (the default) runs until stopped. On the simulated board time is virtual, so a
// run of any length takes a moment.
#include <epd213/epd213.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Settings.
constexpr const char *kTitle = "Status";
constexpr int kDefaultInterval = 60;       // seconds between updates
constexpr int kFullEvery = 10;             // every tenth update is a full refresh
constexpr epd213::Rect kIconAt = {182, 4, 64, 64};
constexpr epd213::Rect kChanging = {0, 46, 180, 76};  // the time and the temperature
constexpr const char *kTemperatureFile = "/sys/class/thermal/thermal_zone0/temp";

volatile std::sig_atomic_t g_signal = 0;

void on_signal(int signal) {
  g_signal = signal;
  epd213::request_stop();
}

// "47.2°C" from the kernel's thermal zone (millidegrees), "--.-°C" where there is none.
std::string temperature() {
  char text[32] = "--.-\xC2\xB0" "C";
  if (std::FILE *f = std::fopen(kTemperatureFile, "r")) {
    long milli = 0;
    if (std::fscanf(f, "%ld", &milli) == 1)
      std::snprintf(text, sizeof text, "%ld.%ld\xC2\xB0" "C", milli / 1000, (milli % 1000 + 50) / 100 % 10);
    std::fclose(f);
  }
  return text;
}

std::string clock_time() {
  const std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M", std::localtime(&now));
  return text;
}

bool whole_number(const char *text, int &out) {
  char *end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 1'000'000) return false;
  out = static_cast<int>(value);
  return true;
}

int usage(const char *problem) {
  std::fprintf(stderr, "status_display: %s\nusage: status_display [--updates N] [--interval SECONDS] [--icon FILE.png]\n",
               problem);
  return 64;
}

}  // namespace

int main(int argc, char **argv) {
  int updates = 0;
  int interval = kDefaultInterval;
  const char *icon_path = STATUS_DISPLAY_ICON;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--updates") == 0 && has_value) {
      if (!whole_number(argv[++i], updates)) return usage("--updates needs a whole number");
    } else if (std::strcmp(argv[i], "--interval") == 0 && has_value) {
      if (!whole_number(argv[++i], interval)) return usage("--interval needs a whole number of seconds");
    } else if (std::strcmp(argv[i], "--icon") == 0 && has_value) {
      icon_path = argv[++i];
    } else {
      return usage("unknown or incomplete option");
    }
  }

  epd213::PictureOptions icon_options;
  icon_options.fit_width = kIconAt.width;
  icon_options.fit_height = kIconAt.height;
  icon_options.dither = epd213::Dither::threshold;
  epd213::Result<epd213::Bitmap> icon = epd213::load_png(icon_path, icon_options);
  if (!icon.ok()) {
    std::fprintf(stderr, "status_display: %s\n", icon.error().message());
    return 66;
  }

  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  epd213::Result<epd213::Panel> panel = epd213::Panel::open();
  if (!panel.ok()) {
    std::fprintf(stderr, "status_display: %s\n", panel.error().message());
    return 2;
  }

  epd213::Canvas canvas;
  canvas.text(4, 2, kTitle, epd213::font40);
  canvas.draw(kIconAt.x, kIconAt.y, *icon);
  int status = 0;
  for (int n = 0; (updates == 0 || n < updates) && g_signal == 0; ++n) {
    canvas.rectangle(kChanging, epd213::Color::white, epd213::Fill::solid);
    canvas.text(4, kChanging.y + 2, clock_time(), epd213::font24);
    canvas.text(4, kChanging.y + 32, temperature(), epd213::font40);
    const epd213::Error e = n % kFullEvery == 0 ? panel->show(canvas.frame(), epd213::Refresh::full)
                                                : panel->show(canvas.frame(), kChanging, epd213::Refresh::partial);
    if (!e.ok()) {
      if (g_signal == 0) std::fprintf(stderr, "status_display: %s\n", e.message());
      status = 3;
      break;
    }
    if (updates != 0 && n + 1 == updates) break;
    // Sleeps in steps of a second, so a stop is seen soon; the panel sleeps meanwhile only on
    // long intervals, where waking it costs little against the wait.
    if (interval >= 3 * kFullEvery) (void)panel->sleep();
    for (int s = 0; s < interval && g_signal == 0; ++s) usleep(1'000'000);
  }
  const epd213::Error asleep = panel->sleep();
  if (g_signal != 0) return 128 + g_signal;
  if (!asleep.ok()) {
    std::fprintf(stderr, "status_display: %s\n", asleep.message());
    return 3;
  }
  return status;
}
