/*
 * Turns an argument list into one Invocation, or into the first usage error met, and holds the
 * help texts. parse finds the command's row in kCommands and walks the remaining arguments from
 * left to right: takes decides whether the command knows an option, is_flag whether it stands
 * without a value, and apply converts the value and stores it. Checks that involve two options
 * wait until the walk is over, so they do not depend on the order of the options. What depends on
 * the panel is left to choose_panel.
 */
#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "epd213/canvas.h"
#include "epd213/names.h"

namespace epd213::cli {
namespace {

// Also what help_text falls back to for a topic that names no command. The numbers in the help
// texts are typed by hand, not derived from the checks, so a changed limit, option or exit status
// has to be edited here as well.
constexpr const char *kToolHelp =
    "usage: epd213 COMMAND [options]\n"
    "\n"
    "Shows pictures and text on a small e-paper panel (by default the 2.13-inch 213-ssd1680,\n"
    "250 x 122, landscape). After every command the panel is in deep sleep.\n"
    "\n"
    "commands:\n"
    "  panels          list the panels epd213 knows: id, size, controller, colours, refreshes\n"
    "                  and how to recognise the board\n"
    "  show FILE       show a PNG or JPEG picture (FILE - reads standard input)\n"
    "  watch FILE      show FILE again each time it changes, until Ctrl-C or SIGTERM\n"
    "  text TEXT       show a line of text on white\n"
    "  clear           make the glass white (full refresh)\n"
    "  sleep           put the panel into deep sleep\n"
    "\n"
    "\n"
    "options of every command but panels:\n"
    "  --panel ID       the panel (epd213 panels lists the ids); default: the environment\n"
    "                   variable EPD213_PANEL, else 213-ssd1680. Coordinates, sizes and the\n"
    "                   fitted picture follow its glass (W x H, landscape, the longer side\n"
    "                   across)\n"
    "  --waveform FILE  the waveform of a panel that takes it from the host (213-ssd1680-hostlut\n"
    "                   153 bytes, 213-ssd1675a 70, 213-ssd1675b 100), as its maker gives it; it\n"
    "                   must have that length and be DC balanced. epd213 ships none: none has\n"
    "                   been seen on glass, and a wrong waveform can harm a panel\n"
    "  --x-offset 0|8   move the picture by 8 sources, for board revisions that need it\n"
    "  --vcom N         the VCOM register byte, 0 .. 255, in place of the panel's own\n"
    "\n"
    "  epd213 COMMAND --help   the command's options\n"
    "  epd213 --version        the version\n"
    "\n"
    "exit status:\n"
    "  0    done\n"
    "  2    the board could not be opened (GPIO chip, panel lines, SPI)\n"
    "  3    the panel failed (not ready, busy line unreadable, no link)\n"
    "  64   usage: unknown command, option or panel, a bad value, region or font, red or a\n"
    "       refresh the panel does not have, a waveform missing or not needed\n"
    "  65   the file is not a usable picture, font or waveform (not PNG or JPEG, truncated,\n"
    "       damaged, too large; a picture not of the glass's size with --no-fit; a waveform of\n"
    "       the wrong length or not DC balanced)\n"
    "  66   the file does not exist or cannot be read (missing, a directory, no permission)\n"
    "  70   internal error;  71  out of memory\n"
    "  130, 143  stopped by SIGINT or SIGTERM (the panel is put to sleep first)\n"
    "Every error is one line on standard error; a bad argument or file refreshes nothing.\n";

// The default refresh is only described here: parse leaves Invocation::refresh empty when the
// option is absent, so the command itself can choose, for example partial when there is a region.
constexpr const char *kShowHelp =
    "usage: epd213 show FILE [--refresh full|fast|partial] [--region X,Y,W,H] [--no-fit]\n"
    "                        [--fit contain|cover|none] [--rotate 0|90|180|270]\n"
    "                        [--dither floyd_steinberg|atkinson|ordered|threshold]\n"
    "                        [--brightness N] [--contrast PERCENT] [--panel ID ...]\n"
    "\n"
    "Shows a PNG or JPEG picture (told apart by its first bytes; FILE - reads it from standard\n"
    "input). A picture of the glass's size (250 x 122 on the default panel) is kept 1:1 (x\n"
    "across, y down); any other size is fitted and centred on white; a JPEG's EXIF orientation\n"
    "is applied. Colours become grey levels, then black and white; on a black/white/red panel\n"
    "black, white and red: red where the red exceeds the green and blue by about half or more\n"
    "(dithered as grey is), the rest black and white by its grey level.\n"
    "\n"
    "  --refresh MODE   full (default), fast, or partial (default with --region)\n"
    "  --rotate DEG     0 (default), 90, 180 or 270: the panel is mounted turned clockwise by\n"
    "                   that much; the picture and the coordinates are the turned view's (90\n"
    "                   and 270: 122 across, 250 down, so a 122 x 250 picture lands 1:1)\n"
    "  --fit HOW        contain (default: all of the picture, white margins), cover (fills\n"
    "                   the glass, the rest cut off) or none (its own size, centred, cut off\n"
    "                   where larger; a black-and-white picture lands pixel for pixel)\n"
    "  --dither METHOD  floyd_steinberg (default: error diffusion, for photos), atkinson\n"
    "                   (diffusion with more contrast), ordered (Bayer 8 x 8 pattern) or\n"
    "                   threshold (black below mid grey: a black-and-white picture lands pixel\n"
    "                   for pixel)\n"
    "  --brightness N   -255 .. 255 added to every grey level before dithering (default 0)\n"
    "  --contrast P     0 .. 1000 percent around mid grey before dithering (default 100)\n"
    "  --region X,Y,W,H only that rectangle of the picture, in glass pixels, is drawn (the rest\n"
    "                   of the frame is white) and refreshed; X, Y from 0, W, H above 0, partly\n"
    "                   off the glass is cut to it. The panel refreshes whole 8-pixel bands in\n"
    "                   y (default partial; full on a panel without partial refresh)\n"
    "  --no-fit         the picture must be the glass's size (epd213 panels); another size is\n"
    "                   refused (status 65) instead of fitted\n"
    "  --panel ID, --waveform FILE, --x-offset 0|8, --vcom N  the panel (epd213 --help)\n";

// The limits 0.1 and 86400 repeat the test on --every in apply. --refresh and --region are not
// mentioned because the watch row of kCommands does not list them, so takes refuses them.
constexpr const char *kWatchHelp =
    "usage: epd213 watch FILE [--every SECONDS] [--fit contain|cover|none] [--rotate DEG]\n"
    "                         [--dither floyd_steinberg|atkinson|ordered|threshold]\n"
    "                         [--brightness N] [--contrast PERCENT] [--panel ID ...]\n"
    "\n"
    "Shows the PNG or JPEG picture FILE, then again each time it changes: when it is written\n"
    "and closed, or when another file is renamed over it (write a new file beside it, then\n"
    "rename it: the panel never sees half a picture). Only the changed area is refreshed,\n"
    "partially, with a full refresh after every 5 partial ones, when more than half the glass\n"
    "changed, and first. One line on standard output for each picture shown. A file that\n"
    "cannot be read or is damaged is reported in one line on standard error and the glass\n"
    "keeps the last good picture; a FILE that does not exist yet is waited for. The panel\n"
    "sleeps between pictures. Runs until Ctrl-C (status 130) or SIGTERM (143), which leave\n"
    "the panel asleep.\n"
    "\n"
    "  --every SECONDS  also read FILE this often (0.1 .. 86400), for file systems that do not\n"
    "                   report changes (network shares); an unchanged picture sends nothing\n"
    "  --fit, --rotate, --dither, --brightness, --contrast  as for show\n"
    "  --panel ID, --waveform FILE, --x-offset 0|8, --vcom N  the panel (epd213 --help)\n";

// The advice to use -- is needed because parse reads an argument that starts with '-' as an
// option; a lone '-' is the exception and is taken as the text. The size limits are tested against
// kMinTextSize and kMaxTextSize, so changing those constants means changing this text too.
constexpr const char *kTextHelp =
    "usage: epd213 text TEXT [--font 8|12|16|20|24|40 | --font FAMILY[:STYLE] | --font-file PATH]\n"
    "                        [--size PX] [--at X,Y | --box X,Y,W,H] [--align left|center|right]\n"
    "                        [--wrap] [--refresh full|fast|partial] [--rotate 0|90|180|270]\n"
    "                        [--color black|red] [--panel ID ...]\n"
    "\n"
    "Shows text in black (or red) on white, in a built-in font or any font FreeType opens, in any\n"
    "language (UTF-8; \"\\n\" in TEXT as a real newline starts a line). Use -- before a TEXT that\n"
    "starts with '-'. Text that does not fit the glass or the box, or characters no font has\n"
    "(drawn as boxes), give a warning on standard error; the text is still shown.\n"
    "\n"
    "  --font SIZE      a built-in font by its cell height: 8, 12, 16, 20, 24 (default) or 40\n"
    "                   (also 'large'); each has Latin-1 (accents, the degree sign)\n"
    "  --font NAME      a font family and style fontconfig knows, e.g. 'DejaVu Sans:bold'\n"
    "                   (fc-list lists them); characters it lacks come from other fonts\n"
    "  --font-file PATH a font file (.ttf, .otf, .ttc ...); PATH:N takes face N of a collection\n"
    "  --size PX        pixels per em for --font NAME and --font-file, 6 to 300 (default 24)\n"
    "  --at X,Y         top left of the text in glass pixels (default: centred)\n"
    "  --box X,Y,W,H    lay the text out in this rectangle of the glass (top first)\n"
    "  --align MODE     left (default), center or right, within the box or the widest line\n"
    "  --wrap           break lines at word boundaries to the box's width (needs --box)\n"
    "  --refresh MODE   full (default), fast or partial\n"
    "  --rotate DEG     as for show: --at and --box are then the turned view's coordinates\n"
    "  --color INK      black (default) or red (a black/white/red panel only)\n"
    "  --panel ID, --waveform FILE, --x-offset 0|8, --vcom N  the panel (epd213 --help)\n"
    "\n"
    "A font file that is missing or a directory exits 66, one that is empty, truncated or not a\n"
    "font 65, a size outside 6..300 64.\n";

// The row of clear in kCommands is empty; the options it accepts all come from kPanelOptions,
// apart from --help.
constexpr const char *kClearHelp =
    "usage: epd213 clear [--panel ID ...]\n"
    "\n"
    "Makes the whole glass white with a full refresh.\n";

constexpr const char *kSleepHelp =
    "usage: epd213 sleep [--panel ID ...]\n"
    "\n"
    "Puts the panel into deep sleep (it keeps its picture); the next command wakes it.\n";

// The fields described are the ones print_panels writes, so the two have to change together.
constexpr const char *kPanelsHelp =
    "usage: epd213 panels\n"
    "\n"
    "Lists the panels epd213 knows, one line each: the id (for --panel and EPD213_PANEL), the\n"
    "glass's size as WxH (landscape, the longer side across), the controller, the colours\n"
    "(bw or bwr), the refreshes it makes, whether it needs --waveform, and how to recognise\n"
    "the board (size, label). The panels cannot be told apart from the host.\n";

// Values beyond this are refused, so rectangle arithmetic cannot overflow.
constexpr long kMaxValue = 100000;

// Hands three strings to the format whatever it uses: printf-style formatting ignores surplus
// arguments, and the empty defaults fill the places a caller leaves out. A format may therefore
// hold at most three %s and no other conversion.
Error usage(const char *format, const char *a, const char *b = "", const char *c = "") {
  return Error(Errc::invalid_argument, format, a, b, c);
}

// Comma-separated whole numbers, exactly `count` of them.
bool numbers(std::string_view text, long *out, int count) {
  // Each round cuts one number off the front of text. On false, out may already hold the numbers
  // before the bad one, so callers read it only after true.
  for (int i = 0; i < count; ++i) {
    const std::size_t comma = text.find(',');
    // A comma must follow each number except the last. With count 4, "1,2,3" fails in the third
    // round, where the comma is missing too early, and "1,2,3,4,5" in the fourth, where one is
    // left over.
    if ((comma == std::string_view::npos) != (i == count - 1)) return false;
    // strtol needs a terminated string, which a string_view does not promise, hence the copy. For
    // the last number comma is npos and substr takes all that is left.
    const std::string part(text.substr(0, comma));
    // strtol skips leading white space by itself, so " 5" would pass without this test. A
    // misplaced sign as in "5-3" gets through here, but strtol then stops at the '-' and the test
    // of *end refuses it.
    if (part.empty() || part.find_first_not_of("+-0123456789") != std::string::npos) return false;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a leftover error would
    // refuse a good number.
    errno = 0;
    out[i] = std::strtol(part.c_str(), &end, 10);
    // A lone sign converts nothing and leaves end on the sign, so it is refused too. The limits
    // are inclusive: 100000 passes, 100001 does not. They also let callers cast from long to int
    // without loss.
    if (errno != 0 || *end != '\0' || out[i] < -kMaxValue || out[i] > kMaxValue) return false;
    if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
  }
  return true;
}

// Compares exact spellings, so "08" is not a built-in font. Null says only that no built-in font
// has this name; apply then decides between a family name and an error.
const Font *font_named(std::string_view name) {
  if (name == "8") return &font8;
  if (name == "12") return &font12;
  if (name == "16") return &font16;
  if (name == "20") return &font20;
  if (name == "24") return &font24;
  if (name == "40" || name == "large") return &font40;
  return nullptr;
}

// input_name is read only when a required input is missing, so it may be null where takes_input is
// false. options has 12 fixed places; those a row does not fill are null, and takes skips them.
struct CommandInfo {
  const char *name;
  Command command;
  bool takes_input;         // one positional argument
  const char *input_name;   // for the message when it is missing
  const char *options[12];  // the options it takes, besides --help and kPanelOptions
};

// A new option with a value needs its name here and a branch in apply; a new flag needs is_flag
// and the assignment in parse instead. help and version have no row because parse handles them
// before the lookup. The names are also the topics help_text compares.
constexpr CommandInfo kCommands[] = {
    {"show",
     Command::show,
     true,
     "FILE",
     {"--refresh", "--fit", "--rotate", "--dither", "--region", "--brightness", "--contrast",
      "--no-fit", nullptr}},
    {"watch",
     Command::watch,
     true,
     "FILE",
     {"--every", "--fit", "--rotate", "--dither", "--brightness", "--contrast", nullptr}},
    {"text",
     Command::text,
     true,
     "TEXT",
     {"--font", "--font-file", "--size", "--at", "--box", "--align", "--wrap", "--refresh",
      "--rotate", "--color", nullptr}},
    {"clear", Command::clear, false, nullptr, {nullptr}},
    {"sleep", Command::sleep, false, nullptr, {nullptr}},
    {"panels", Command::panels, false, nullptr, {nullptr}},
};

// Returns a pointer into kCommands, or null for a name without a row. The match is exact and case
// sensitive; abbreviations are not accepted.
const CommandInfo *command_named(std::string_view name) {
  for (const CommandInfo &info : kCommands)
    if (name == info.name) return &info;
  return nullptr;
}

// Compares whole names, so parse has to cut off "=value" first. --help is not known here either:
// parse must deal with it before asking.
bool takes(const CommandInfo &info, std::string_view option) {
  for (const char *name : info.options)
    if (name && option == name) return true;
  if (info.command != Command::panels)
    for (const char *name : kPanelOptions)
      if (option == name) return true;
  return false;
}

// parse has to ask this before it reaches for a value, or --wrap would swallow the TEXT behind it.
// parse stores --wrap in wrap and every other flag in no_fit, so a third flag needs a change there
// too.
bool is_flag(std::string_view option) { return option == "--wrap" || option == "--no-fit"; }

// Applies option `name` with `value` to `inv`.
Error apply(const CommandInfo &info, std::string_view name, const std::string &value,
            Invocation &inv) {
  // parse has already made sure that the command takes this option, so only the value is judged
  // here. A repeated option overwrites its field, so the last one given counts. On an error inv
  // may be partly changed, but parse then returns the error and drops it.
  const char *cmd = info.name;
  if (name == "--refresh") {
    // The epd213:: is needed: inside this namespace a plain parse would find the command-line
    // parse, which hides the outer template. An unknown word gives an empty optional, which serves
    // as the failure mark.
    inv.refresh = epd213::parse<Refresh>(value);
    if (!inv.refresh)
      return usage("%s: bad refresh mode '%s' (%s)", cmd, value.c_str(),
                   epd213::choices<Refresh>().c_str());
  } else if (name == "--rotate") {
    long degrees = -1;
    // Only whole quarter turns pass: 45 fails on the remainder, 360 on the upper limit, and -90,
    // whose remainder is 0, on the lower one.
    if (!numbers(value, &degrees, 1) || degrees % 90 != 0 || degrees < 0 || degrees > 270)
      return usage("%s: bad rotation '%s' (0, 90, 180 or 270 degrees)", cmd, value.c_str());
    // 270 / 90 gives 3, so the cast relies on Rotation numbering the quarter turns 0 to 3 in
    // ascending order.
    inv.rotation = static_cast<epd213::Rotation>(degrees / 90);
  } else if (name == "--fit") {
    // Parsed into a local first because inv.fit is a plain value with a default and cannot show a
    // failure, unlike the optional refresh.
    const std::optional<epd213::Fit> fit = epd213::parse<epd213::Fit>(value);
    if (!fit)
      return usage("%s: bad fit '%s' (%s)", cmd, value.c_str(),
                   epd213::choices<epd213::Fit>().c_str());
    inv.fit = *fit;
  } else if (name == "--dither") {
    const std::optional<Dither> dither = epd213::parse<Dither>(value);
    if (!dither)
      return usage("%s: bad dither method '%s' (%s)", cmd, value.c_str(),
                   epd213::choices<Dither>().c_str());
    inv.dither = *dither;
  } else if (name == "--brightness" || name == "--contrast") {
    long v = 0;
    const bool brightness = name == "--brightness";
    // The limits follow the option's name, so -20 is a valid brightness but a refused contrast,
    // and 300 the other way round.
    if (!numbers(value, &v, 1) || v < (brightness ? -255 : 0) || v > (brightness ? 255 : 1000))
      return usage(brightness ? "%s: bad brightness '%s' (a whole number, -255 .. 255)"
                              : "%s: bad contrast '%s' (a whole percentage, 0 .. 1000)",
                   cmd, value.c_str());
    (brightness ? inv.brightness : inv.contrast) = static_cast<int>(v);
  } else if (name == "--every") {
    char *end = nullptr;
    errno = 0;
    const double seconds = std::strtod(value.c_str(), &end);
    // The range is a negated "inside" test so that NaN is refused as well: strtod accepts the word
    // nan, and comparisons with it are false. An empty value needs its own test because strtod
    // then converts nothing and still leaves *end at the terminator.
    if (value.empty() || errno != 0 || *end != '\0' || !(seconds >= 0.1 && seconds <= 86400))
      return usage("%s: bad interval '%s' (seconds, 0.1 .. 86400)", cmd, value.c_str());
    inv.every = seconds;
  } else if (name == "--font") {
    // --font and --font-file replace each other: this branch clears both names and the other
    // clears the family, so the last one given decides.
    inv.font = font_named(value);
    inv.font_name.clear();
    inv.font_file.clear();
    if (!inv.font) {
      // A number that is no built-in size, such as 18, is an error here and not looked up as a
      // family name.
      if (value.empty() || value.find_first_not_of("0123456789") == std::string::npos)
        return usage("%s: unknown font '%s' (8, 12, 16, 20, 24, 40 or a family name)", cmd,
                     value.c_str());
      // Puts the default back in place of the null from font_named, so font points at a font
      // whenever parse succeeds; font_name carries the actual request.
      inv.font = &font24;
      inv.font_name = value;
    }
  } else if (name == "--font-file") {
    if (value.empty()) return usage("%s: empty font file name", cmd);
    inv.font_file = value;
    inv.font_name.clear();
  } else if (name == "--size") {
    long v[1];
    // Whether a size makes sense with the chosen font is tested at the end of parse, so --size may
    // come before --font.
    if (!numbers(value, v, 1) || v[0] < kMinTextSize || v[0] > kMaxTextSize)
      return usage("%s: bad size '%s' (6 to 300 pixels)", cmd, value.c_str());
    inv.size = static_cast<int>(v[0]);
  } else if (name == "--align") {
    if (value == "left")
      inv.align = Align::left;
    else if (value == "center" || value == "centre")
      inv.align = Align::center;
    else if (value == "right")
      inv.align = Align::right;
    else
      return usage("%s: bad alignment '%s' (left, center or right)", cmd, value.c_str());
  } else if (name == "--box") {
    long v[4];
    const char *text = value.c_str();
    if (!numbers(value, v, 4))
      return usage("%s: bad box '%s' (X,Y,W,H in whole pixels)", cmd, text);
    // X and Y may be negative here, unlike in --region, so a box can begin left of the glass or
    // above it; only an empty box is refused.
    if (v[2] <= 0 || v[3] <= 0)
      return usage("%s: bad box '%s': width and height must be above 0", cmd, text);
    inv.box = Rect{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                   static_cast<int>(v[3])};
  } else if (name == "--at") {
    long v[2];
    if (!numbers(value, v, 2))
      return usage("%s: bad position '%s' (X,Y in whole pixels)", cmd, value.c_str());
    // Both halves are set together, which is why parse can test at_x alone for the clash with
    // --box.
    inv.at_x = static_cast<int>(v[0]);
    inv.at_y = static_cast<int>(v[1]);
  } else if (name == "--region") {
    long v[4];
    const char *text = value.c_str();
    if (!numbers(value, v, 4))
      return usage("%s: bad region '%s' (X,Y,W,H in whole pixels)", cmd, text);
    // Only lower bounds can be tested here, since the size of the view depends on the panel and
    // --rotate. choose_panel relies on these two tests and needs to compare only X and Y with the
    // view.
    if (v[0] < 0 || v[1] < 0)
      return usage("%s: bad region '%s': X and Y must not be negative", cmd, text);
    if (v[2] <= 0 || v[3] <= 0)
      return usage("%s: bad region '%s': width and height must be above 0", cmd, text);
    inv.region = Rect{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                      static_cast<int>(v[3])};
  } else if (name == "--color") {
    if (value == "black")
      inv.ink = Color::black;
    else if (value == "red")
      inv.ink = Color::red;
    else
      return usage("%s: bad colour '%s' (black or red)", cmd, value.c_str());
  } else if (name == "--panel") {
    // An empty id is how Invocation says that --panel was not given, so letting one through would
    // silently select EPD213_PANEL or the default.
    if (value.empty()) return usage("%s: empty panel id (epd213 panels lists them)", cmd);
    inv.panel = value;
  } else if (name == "--waveform") {
    if (value.empty()) return usage("%s: empty waveform file name", cmd);
    inv.waveform_file = value;
  } else if (name == "--x-offset") {
    long v[1];
    // 0 is a setting of its own, distinct from the -1 in Invocation that keeps the panel's own
    // value.
    if (!numbers(value, v, 1) || (v[0] != 0 && v[0] != 8))
      return usage("%s: bad x offset '%s' (0 or 8 sources)", cmd, value.c_str());
    inv.x_offset = static_cast<int>(v[0]);
  } else if (name == "--vcom") {
    long v[1];
    if (!numbers(value, v, 1) || v[0] < 0 || v[0] > 255)
      return usage("%s: bad VCOM '%s' (a whole number, 0 .. 255)", cmd, value.c_str());
    inv.vcom = static_cast<int>(v[0]);
  }
  // A name without a branch would also end here and be accepted without effect. Each option in
  // kCommands and kPanelOptions that takes a value has its branch above.
  return {};
}

}  // namespace

// parse only sets topics it found in kCommands, so a new row there without a line here would show
// the tool's general help.
const char *help_text(const std::string &topic) {
  if (topic == "show") return kShowHelp;
  if (topic == "watch") return kWatchHelp;
  if (topic == "text") return kTextHelp;
  if (topic == "clear") return kClearHelp;
  if (topic == "sleep") return kSleepHelp;
  if (topic == "panels") return kPanelsHelp;
  return kToolHelp;
}

// The caller has to step past the program's name, as argv[0] is the command here. inv starts out
// as Command::help, so the returns for general help need not set it.
Result<Invocation> parse(int argc, const char *const *argv) {
  Invocation inv;
  if (argc < 1) return usage("missing command; see '%s'", "epd213 --help");
  const std::string_view first = argv[0];
  if (first == "--help" || first == "-h" || first == "help") {
    // Only the word help takes a topic; what follows --help or -h is not looked at. A misspelt
    // topic is reported instead of falling back to the general help.
    if (argc > 1 && first == "help") {
      if (!command_named(argv[1])) return usage("help: unknown command '%s'", argv[1]);
      inv.help_topic = argv[1];
    }
    return inv;
  }
  if (first == "--version") {
    inv.command = Command::version;
    return inv;
  }
  const CommandInfo *info = command_named(first);
  if (!info) {
    // The command must come first, so an option placed before it, such as --panel, is reported
    // here as unknown.
    if (first.starts_with("-")) return usage("unknown option '%s'; see 'epd213 --help'", argv[0]);
    return usage("unknown command '%s'; see 'epd213 --help'", argv[0]);
  }
  inv.command = info->command;

  // Kept apart from inv.input because an empty argument is a valid input: TEXT given as "" counts
  // as present.
  bool have_input = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Only the first -- is special. Whatever follows it is input, so even a second -- can be the
    // TEXT.
    if (!options_done && arg == "--") {
      options_done = true;
      continue;
    }
    if (!options_done && arg.starts_with("-") && arg.size() > 1) {
      // Returns at once, so a missing FILE or a bad option further on does not hide the help; an
      // error in an earlier argument has already been returned.
      if (arg == "--help" || arg == "-h") {
        inv.command = Command::help;
        inv.help_topic = info->name;
        return inv;
      }
      // Splits at the first '=', so --font-file=a=b has the value a=b. Without one, equals is npos
      // and substr yields the whole argument.
      const std::size_t equals = arg.find('=');
      const std::string name(arg.substr(0, equals));
      if (!takes(*info, name))
        return usage("%s: unknown option '%s'", info->name, std::string(arg).c_str());
      if (is_flag(name)) {  // without a value
        if (equals != std::string_view::npos)
          return usage("%s: option '%s' takes no value", info->name, name.c_str());
        (name == "--wrap" ? inv.wrap : inv.no_fit) = true;
        continue;
      }
      std::string value;
      if (equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < argc) {
        // The next argument is the value whatever it looks like, so --brightness -20 and --at -5,3
        // work without '='. Advancing i keeps the loop from reading it again as an option or
        // input.
        value = argv[++i];
      } else {
        return usage("%s: option '%s' needs a value", info->name, name.c_str());
      }
      if (Error e = apply(*info, name, value, inv); !e.ok()) return e;
      continue;
    }
    // An unquoted TEXT of several words ends here at its second word, as does an argument for a
    // command that takes none.
    if (!info->takes_input || have_input)
      return usage("%s: unexpected argument '%s'", info->name, argv[i]);
    inv.input = arg;
    have_input = true;
  }
  if (info->takes_input && !have_input)
    return usage("%s: missing %s", info->name, info->input_name);
  // Whether a region lies on the glass is checked with the panel's (choose_panel).
  if (inv.wrap && !inv.box) return usage("%s: --wrap needs --box", info->name);
  if (inv.box && inv.at_x) return usage("%s: --at and --box exclude each other", info->name);
  // Both names are empty only while a built-in font is selected, so --size 30 is refused with
  // --font 16 and also with no font option at all.
  if (inv.size && inv.font_file.empty() && inv.font_name.empty())
    return usage("%s: --size is for --font NAME and --font-file; a built-in font has its own",
                 info->name);
  return inv;
}

}  // namespace epd213::cli
