// What the epd213 tool's commands share: their error line, the exit status of a picture's
// error, the picture options an invocation asks for, and the stop request of a signal.
#pragma once

#include <csignal>
#include <cstdio>

#include "epd213/error.h"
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

inline PictureOptions picture_options(const Invocation &inv) {
  PictureOptions options;
  const epd213::Canvas view(inv.rotation);  // the picture fills the turned view of the glass
  options.fit_width = view.width();
  options.fit_height = view.height();
  options.dither = inv.dither;
  options.brightness = inv.brightness;
  options.fit = inv.fit;
  options.contrast = inv.contrast;
  return options;
}

// The first SIGINT or SIGTERM since catch_signals(), or 0: it asked the panel to stop
// (epd213::StopSignals); a second one ends the program at once.
int stop_signal();
// The read end of a pipe that becomes readable when a signal came, for poll().
int stop_fd();
// Catches SIGINT and SIGTERM from now on.
void catch_signals();

}  // namespace epd213::cli
