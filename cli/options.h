// The epd213 tool's command line: what to do, read from argv without touching the panel or any
// file, so that a usage error is reported before anything else happens.
#pragma once

#include <optional>
#include <string>

#include "epd213/canvas.h"
#include "epd213/error.h"
#include "epd213/fonts.h"
#include "epd213/geometry.h"
#include "epd213/panel.h"
#include "epd213/picture.h"
#include "epd213/text.h"

namespace epd213::cli {

// Exit statuses. Board and panel failures are the demo's; usage and input follow sysexits.h.
enum Status : int {
  kOk = 0,
  kBoard = 2,      // the board could not be opened (GPIO chip, lines, SPI)
  kPanel = 3,      // the panel failed during a refresh or deep sleep
  kUsage = 64,     // EX_USAGE: unknown command or option, a bad value
  kDataErr = 65,   // EX_DATAERR: the file is not a usable PNG or JPEG picture, or font
  kNoInput = 66,   // EX_NOINPUT: the file does not exist or cannot be read
  kSoftware = 70,  // EX_SOFTWARE: an internal error
  kOsErr = 71,     // EX_OSERR: out of memory
};

enum class Command { help, version, panels, show, text, clear, sleep, watch };

struct Invocation {
  Command command = Command::help;
  std::string help_topic;          // help: "" for the tool, else a command's name
  std::string input;               // show, watch: the picture file ("-": standard input); text
  std::optional<Refresh> refresh;  // as given; each command has its default
  epd213::Fit fit = epd213::Fit::contain;  // show, watch: PictureOptions::fit
  // show, watch, text: how the panel is mounted; the canvas drawn is of this rotation
  epd213::Rotation rotation = epd213::Rotation::deg0;
  Dither dither = Dither::floyd_steinberg;
  int brightness = 0;  // show, watch: PictureOptions::brightness and contrast
  int contrast = 100;
  std::optional<double> every;    // watch: also look at the file this often, in seconds
  std::optional<Rect> region;     // show: the part of the picture to show, on the glass
  const Font *font = &font24;     // text: a built-in font, unless one of the next two is given
  std::string font_file;          // text: --font-file PATH
  std::string font_name;          // text: --font FAMILY[:STYLE], looked up through fontconfig
  std::optional<int> size;        // text: pixels per em of a font file or family (6..300)
  std::optional<int> at_x, at_y;  // text: top left of the text; centred when not given
  std::optional<Rect> box;        // text: the box the text is laid out in
  Align align = Align::left;
  bool wrap = false;
  Color ink = Color::black;  // text: --color
  bool no_fit = false;       // show: --no-fit, the picture must be the glass's size

  // Every command but panels: the panel (--panel; empty: EPD213_PANEL, else the default), its
  // waveform file (--waveform) and the board revision's settings (-1: the panel's own).
  std::string panel;
  std::string waveform_file;
  int x_offset = -1;
  int vcom = -1;
};

// The options every command but panels takes: the panel and its board revision.
inline constexpr const char *kPanelOptions[] = {"--panel", "--waveform", "--x-offset", "--vcom"};

// Reads the arguments after the program's name. A usage error comes back as an Error with
// Errc::invalid_argument and a message of the form "show: unknown option '--x'".
Result<Invocation> parse(int argc, const char *const *argv);

// The help text of the tool ("") or of one command, ending in a newline.
const char *help_text(const std::string &topic);

}  // namespace epd213::cli
