// epd213: shows a PNG or JPEG picture or a line of text on the panel, watches a picture file,
// clears the panel or puts it to sleep. Everything that can be wrong with the arguments or the
// file is found before the panel is opened, so a bad input refreshes nothing. After every
// command the panel is in deep sleep.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common.h"
#include "epd213/epd213.h"
#include "options.h"
#include "watch.h"

namespace epd213::cli {
namespace {

// The tool's handlers of SIGINT and SIGTERM, from catch_signals() to the end of the program.
std::optional<StopSignals> g_signals;

}  // namespace

int stop_signal() { return g_signals ? g_signals->signal() : 0; }
int stop_fd() { return StopSignals::wake_fd(); }
void catch_signals() {
  if (!g_signals) g_signals.emplace();
}

}  // namespace epd213::cli

namespace {

using namespace epd213;
using cli::Command;
using cli::fail;
using cli::Invocation;
using cli::picture_status;

// Largest picture read from standard input, as for a file.
constexpr std::size_t kMaxInputBytes = 256u * 1024 * 1024;

// The picture on standard input, read whole, in the panel's colours.
Result<RedBitmap> read_standard_input(const PictureOptions &options,
                                      const cli::PanelChoice &panel) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(65536);
    std::size_t used = 0;
    for (;;) {
      if (used == bytes.size()) {
        if (bytes.size() >= kMaxInputBytes)
          return Error(Errc::picture_too_large,
                       "cannot read standard input: it holds more than %zu MiB",
                       kMaxInputBytes / (1024 * 1024));
        bytes.resize(bytes.size() * 2);
      }
      const ssize_t got = ::read(0, bytes.data() + used, bytes.size() - used);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0)
        return Error(Errc::file_unreadable, "cannot read standard input: %s", std::strerror(errno));
      if (got == 0) break;
      used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
  } catch (const std::bad_alloc &) {
    return Error(Errc::out_of_memory, "cannot read standard input: not enough memory");
  }
  if (panel.info->colors == Colors::black_white_red)
    return decode_picture_red(bytes.data(), bytes.size(), options, "standard input");
  Result<Bitmap> bits = decode_picture(bytes.data(), bytes.size(), options, "standard input");
  if (!bits.ok()) return bits.error();
  return RedBitmap{std::move(*bits), Bitmap()};
}

const char *name_of(Command command) {
  switch (command) {
    case Command::show: return "show";
    case Command::text: return "text";
    case Command::clear: return "clear";
    case Command::sleep: return "sleep";
    case Command::watch: return "watch";
    case Command::panels: return "panels";
    default: return "epd213";
  }
}

int font_status(Errc code) {
  switch (category_of(code)) {
    case ErrorCategory::file: return cli::kNoInput;
    case ErrorCategory::font: return cli::kDataErr;
    case ErrorCategory::argument: return cli::kUsage;
    case ErrorCategory::memory: return cli::kOsErr;
    default: return cli::kSoftware;
  }
}

// The font the text command asks for: a built-in one, a file (PATH, or PATH:N for face N of a
// collection when PATH:N itself is no file) or a family fontconfig knows.
Result<TextFont> text_font(const Invocation &inv) {
  const int size = inv.size.value_or(24);
  if (!inv.font_name.empty()) return TextFont::find(inv.font_name, size);
  if (inv.font_file.empty()) return TextFont(*inv.font);
  const std::string &path = inv.font_file;
  const std::size_t colon = path.rfind(':');
  if (colon != std::string::npos && colon + 1 < path.size() && colon + 6 >= path.size() &&
      path.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
      access(path.c_str(), F_OK) != 0)
    return TextFont::load(path.substr(0, colon), size, std::stoi(path.substr(colon + 1)));
  return TextFont::load(path, size);
}

// Lays the text out as asked: in the box, at the point, or centred on the glass. What does not
// fit, and characters no face has, are warnings.
int draw_text_command(const Invocation &inv, Canvas &canvas) {
  Result<TextFont> font = text_font(inv);
  if (!font.ok()) return fail("text", font.error(), font_status(font.error().code()));
  TextLayout layout;
  layout.align = inv.align;
  layout.wrap = inv.wrap;
  layout.ink = inv.ink;
  TextMetrics drawn;
  if (inv.box) {
    drawn = draw_text(canvas, *inv.box, inv.input, *font, layout);
  } else {
    layout.anchor = Anchor::top_left;
    const TextMetrics size = measure_text(inv.input, *font, layout);
    const int x = inv.at_x.value_or((canvas.width() - size.advance.width) / 2);
    const int y = inv.at_y.value_or((canvas.height() - size.advance.height) / 2);
    drawn = draw_text(canvas, x, y, inv.input, *font, layout);
  }
  if (!drawn.fits)
    std::fprintf(stderr, "epd213: text: warning: the text does not fit %s; it is cut off\n",
                 inv.box ? "the box" : "the glass");
  if (drawn.missing > 0)
    std::fprintf(stderr,
                 "epd213: text: warning: %d character%s no installed font has, drawn as boxes\n",
                 drawn.missing, drawn.missing == 1 ? "" : "s");
  return cli::kOk;
}

// Draws what `inv` asks for on `canvas`. Only a picture or a font can fail here.
int draw(const Invocation &inv, const cli::PanelChoice &panel, Canvas &canvas) {
  if (inv.command == Command::show) {
    const PictureOptions options = cli::picture_options(inv, panel.info->shape);
    Result<RedBitmap> picture = inv.input == "-"
                                    ? read_standard_input(options, panel)
                                    : cli::in_colours(inv.input.c_str(), options, panel);
    if (!picture.ok()) return fail("show", picture.error(), picture_status(picture.error().code()));
    if (inv.no_fit)
      if (const int status = cli::fits_glass("show", picture->black, panel, canvas);
          status != cli::kOk)
        return status;
    if (!inv.region) {
      cli::draw_picture(canvas, *picture);
    } else {
      const Rect area = intersect(*inv.region, {0, 0, canvas.width(), canvas.height()});
      for (int y = area.y; y < area.bottom(); ++y)
        for (int x = area.x; x < area.right(); ++x)
          canvas.set_pixel(x, y, cli::colour_at(*picture, x, y));
    }
  } else if (inv.command == Command::text) {
    return draw_text_command(inv, canvas);
  }
  return cli::kOk;
}

// Opens the panel, runs the command on it and puts it to sleep.
int run(const Invocation &inv, const cli::PanelChoice &choice, const Canvas &canvas) {
  const char *command = name_of(inv.command);
  cli::catch_signals();
  Result<Panel> panel = Panel::open(choice.config);
  if (!panel.ok()) return fail(command, panel.error(), cli::open_status(panel.error()));
  // A region is refreshed partially where the panel can.
  const Refresh region_refresh =
      choice.info->refreshes(Refresh::partial) ? Refresh::partial : Refresh::full;

  Error done;
  switch (inv.command) {
    case Command::show:
      done = inv.region ? panel->refresh(canvas, *inv.region, inv.refresh.value_or(region_refresh))
                        : panel->refresh(canvas, inv.refresh.value_or(Refresh::full));
      break;
    case Command::text: done = panel->refresh(canvas, inv.refresh.value_or(Refresh::full)); break;
    case Command::clear: done = panel->clear(); break;
    default: break;
  }
  const Error asleep = panel->sleep();
  const int stopped = cli::stop_signal() != 0 ? 128 + cli::stop_signal() : 0;
  if (!done.ok()) return fail(command, done, stopped ? stopped : cli::kPanel);
  if (!asleep.ok()) return fail(command, asleep, stopped ? stopped : cli::kPanel);
  return stopped;
}

}  // namespace

int main(int argc, char **argv) {
  Result<Invocation> parsed = cli::parse(argc - 1, argv + 1);
  if (!parsed.ok()) {
    std::fprintf(stderr, "epd213: %s\n", parsed.error().message());
    return cli::kUsage;
  }
  const Invocation &inv = *parsed;
  if (inv.command == Command::help) {
    std::fputs(cli::help_text(inv.help_topic), stdout);
    return cli::kOk;
  }
  if (inv.command == Command::version) {
    std::printf("epd213 %s\n", EPD213_VERSION);
    return cli::kOk;
  }
  if (inv.command == Command::panels) {
    cli::print_panels();
    return cli::kOk;
  }
  cli::PanelChoice panel;
  if (const int status = cli::choose_panel(inv, name_of(inv.command), panel); status != cli::kOk)
    return status;
  if (inv.command == Command::watch) {
    cli::catch_signals();
    return cli::watch(inv, panel);
  }
  Canvas canvas(panel.info->shape, inv.rotation);
  if (const int status = draw(inv, panel, canvas); status != cli::kOk) return status;
  return run(inv, panel, canvas);
}
