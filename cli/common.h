// What the epd213 tool's commands share: their error line, the exit status of a picture's
// error, the picture options an invocation asks for, and the stop request of a signal.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "epd213/canvas.h"
#include "epd213/error.h"
#include "epd213/panel.h"
#include "epd213/panels.h"
#include "epd213/picture.h"
#include "options.h"

namespace epd213::cli {

// One line on standard error, "epd213: COMMAND: MESSAGE"; returns `status`.
inline int fail(const char *command, const Error &error, int status) {
  std::fprintf(stderr, "epd213: %s: %s\n", command, error.message());
  return status;
}

// The exit status of a picture's error.
inline int picture_status(Errc code) {
  switch (category_of(code)) {
    case ErrorCategory::file: return kNoInput;
    case ErrorCategory::picture: return kDataErr;
    case ErrorCategory::memory: return kOsErr;
    default: return kSoftware;
  }
}

// The panel an invocation drives, with its waveform read and its settings checked.
struct PanelChoice {
  const PanelInfo *info = nullptr;
  std::vector<std::uint8_t> waveform;
  PanelConfig config;  // its panel and waveform point into `info` and `waveform`

  int width() const { return info->shape.width; }
  int height() const { return info->shape.height; }
};

// Chooses the panel `inv` asks for and reads its waveform file, before anything is drawn or
// opened: an unknown id, a waveform missing or not needed, a refresh or red the panel does not
// have, or a region off its glass are usage errors, a waveform file that cannot be read or of
// the wrong length bad input. kOk, or the status after the error's line.
int choose_panel(const Invocation &inv, const char *command, PanelChoice &out);

// The exit status of Panel::open()'s error: a refused setting is the invocation's (a waveform
// not DC balanced is bad data), anything else the board's.
int open_status(const Error &error);

// The lines of epd213 panels.
void print_panels();

// The picture options of `inv` for a glass of `shape`: fitted to it, or with --no-fit at the
// picture's own size (which must then be the glass's: fits_glass()).
inline PictureOptions picture_options(const Invocation &inv, const FrameShape &shape) {
  PictureOptions options;
  const epd213::Canvas view(shape, inv.rotation);  // the picture fills the turned view of the glass
  options.fit_width = inv.no_fit ? 0 : view.width();
  options.fit_height = inv.no_fit ? 0 : view.height();
  options.dither = inv.dither;
  options.brightness = inv.brightness;
  options.fit = inv.fit;
  options.contrast = inv.contrast;
  return options;
}

// A picture in the panel's colours: with a red bitmap on a tri-colour panel, else an empty one.
inline Result<RedBitmap> in_colours(const char *path, const PictureOptions &options,
                                    const PanelChoice &panel) {
  if (panel.info->colors == Colors::black_white_red) return load_picture_red(path, options);
  Result<Bitmap> bits = load_picture(path, options);
  if (!bits.ok()) return bits.error();
  return RedBitmap{std::move(*bits), Bitmap()};
}

// Draws `picture` on `canvas` at its top left, red where its red bitmap is set.
inline void draw_picture(Canvas &canvas, const RedBitmap &picture) {
  canvas.draw(0, 0, picture.black);
  if (picture.red.width > 0) canvas.draw(0, 0, picture.red, Color::red, std::nullopt);
}

// The colour of pixel (x, y) of `picture`, which must lie on it.
inline Color colour_at(const RedBitmap &picture, int x, int y) {
  if (picture.red.width > 0 && picture.red.black(x, y)) return Color::red;
  return picture.black.black(x, y) ? Color::black : Color::white;
}

// A picture read with --no-fit that is not the glass's size: its error line; kOk when it is.
// `view` is the canvas of the panel's glass, turned as asked.
inline int fits_glass(const char *command, const Bitmap &picture, const PanelChoice &panel,
                      const Canvas &view) {
  if (picture.width == view.width() && picture.height == view.height()) return kOk;
  return fail(command,
              Error(Errc::invalid_argument,
                    "the picture is %d x %d, panel %s's glass %d x %d: --no-fit takes a picture "
                    "of the glass's size",
                    picture.width, picture.height, panel.info->id, view.width(), view.height()),
              kDataErr);
}

// The first SIGINT or SIGTERM since catch_signals(), or 0: it asked the panel to stop
// (epd213::StopSignals); a second one ends the program at once.
int stop_signal();
// The read end of a pipe that becomes readable when a signal came, for poll().
int stop_fd();
// Catches SIGINT and SIGTERM from now on.
void catch_signals();

}  // namespace epd213::cli
