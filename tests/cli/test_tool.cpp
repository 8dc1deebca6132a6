// The epd213 tool run as a program on the simulated board: pictures, text, regions, clear and
// sleep land on the glass as asked, and every bad input gets one line on standard error, its
// documented exit status and no refresh at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../picture_load/hostile_files.h"
#include "../picture_load/png_files.h"
#include "bits.h"
#include "epd213/canvas.h"
#include "epd213/fonts.h"
#include "epd213/picture.h"
#include "epd213/text.h"
#include "golden.h"
#include "jpeg_files.h"
#include "run_program.h"
#include "tool_files.h"

namespace {

namespace fs = std::filesystem;
using png_files::Bytes;
using tool_files::black_and_white_png;
using tool_files::Glass;
using tool_files::kH;
using tool_files::kW;
using tool_files::random_glass;
using tool_files::read_glass;
using tool_files::test_dir;
using tool_files::write_file;

// One finished run. The two methods read the output directory anew at each call, so they describe
// what is on disk then, not a copy taken when the run ended.
struct ToolRun {
  ProgramRun process;
  fs::path dir;
  std::vector<fs::path> pictures() const { return tool_files::raw_pictures(dir); }
  std::vector<std::string> events() const { return tool_files::timeline_events(dir); }
};

// Runs the tool with its output in a directory named after the run. The caller's environment
// settings are passed on as they are; no wire trace is asked for, since these tests look at the
// glass.
ToolRun run_tool(const std::string &name, const std::vector<std::string> &args,
                 const std::vector<std::string> &env = {}) {
  const fs::path dir = test_dir(name);
  return {run_program(EPD213_TOOL_PATH, args, env, dir.string()), dir};
}

// The first differing pixel, for a readable failure.
std::string first_difference(const Glass &actual, const Glass &expected) {
  // Compared first because the loop indexes both pictures up to kW * kH. It also covers a run that
  // showed nothing: glass_after then gives an empty picture, which ends up here instead of being
  // read out of bounds.
  if (actual.size() != expected.size()) return "sizes differ";
  // Rows from the top, columns from the left, so the pixel reported is the topmost one that
  // differs. Equal pictures give an empty string, which is what the tests compare with.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (actual[y * kW + x] != expected[y * kW + x]) {
        // The longest text on this glass, "(249, 121) is black", has 19 characters and fits with
        // room to spare.
        char text[48];  // formatted, not concatenated: g++ 12 -O3 warns falsely on the latter
        std::snprintf(text, sizeof text, "(%d, %d) is %s", x, y,
                      actual[y * kW + x] ? "black" : "white");
        return text;
      }
  return "";
}

// Exactly one line on standard error.
int lines(const std::string &text) {
  // Counts newlines, so a last line without one is not counted: "x" gives 0 and "x\n" gives 1.
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// ---------------------------------------------------------------------------------------------
// Bad input: one line naming the problem, the documented status, no refresh (the board is not
// even opened, so the simulated run writes no files).

using tool_files::BadCase;

// Damaged and odd files the rows below refer to, made in `dir`.
void make_files(const fs::path &dir) {
  // The base for the damaged PNG files. Noise hardly compresses, so most of the file is image data
  // and a cut in the middle falls inside it.
  const Bytes good = black_and_white_png(kW, kH, random_glass(1));
  write_file(dir / "empty.png", {});
  write_file(dir / "text.png", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  Bytes truncated = good;
  truncated.resize(good.size() / 2);
  write_file(dir / "truncated.png", truncated);
  Bytes bad_crc = good;
  // Flips one bit of the stored checksum and leaves the data alone, so the checksum is the sole
  // thing wrong with the file.
  bad_crc[png_files::find(bad_crc, "IDAT").crc()] ^= 0x01;
  write_file(dir / "bad-crc.png", bad_crc);
  Bytes huge = good;
  // The header chunk starts with the width and, four bytes on, the height, both big-endian. 100000
  // x 100000 is ten thousand million pixels, far over the limit of 16777216. The offsets stay
  // valid because the bytes are overwritten in place.
  const png_files::Chunk ihdr = png_files::find(huge, "IHDR");
  png_files::put_be32(huge, ihdr.data(), 100000);
  png_files::put_be32(huge, ihdr.data() + 4, 100000);
  // Without a matching checksum the file would be refused as damaged before its size was looked
  // at.
  png_files::fix_crc(huge, ihdr);
  write_file(dir / "huge.png", huge);
  write_file(dir / "good.png", good);
  fs::create_directories(dir / "folder.png");
  // JPEG: a photo-like picture, cut, with a header claiming 65535 x 65535, and with a sample
  // precision libjpeg-turbo does not decode.
  jpeg_files::Picture photo = jpeg_files::uniform(64, 48, jpeg_files::Kind::ycbcr, {90, 160, 40});
  // Adds a different amount to each sample, wrapping at 256 (sample 20 gets 260, so 4). A flat
  // picture would compress to little more than its headers, and the cut below might not reach the
  // image data.
  for (std::size_t i = 0; i < photo.samples.size(); ++i)
    photo.samples[i] = static_cast<std::uint8_t>(photo.samples[i] + i * 13);
  const Bytes jpeg = jpeg_files::write(photo);
  Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
  write_file(dir / "cut.jpg", cut);
  Bytes huge_jpeg = jpeg;
  // The frame header holds the sample precision, then the height and the width in two bytes each.
  // Filling those four bytes with 0xFF makes both 0xFFFF = 65535.
  const std::size_t size_at = jpeg_files::frame_size_at(huge_jpeg);
  for (std::size_t i = 0; i < 4; ++i) huge_jpeg[size_at + i] = 0xFF;
  write_file(dir / "huge.jpg", huge_jpeg);
  Bytes precision = jpeg;
  // The byte just before the height is the precision. The offset was found in huge_jpeg, but it
  // holds here too because both are copies of the same file and none of the edits moves a byte.
  precision[size_at - 1] = 12;
  write_file(dir / "precision.jpg", precision);
  // Fonts: empty, not one, and DejaVu Sans cut in half.
  write_file(dir / "empty.ttf", {});
  write_file(dir / "text.ttf", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  // These cases need DejaVu Sans installed at this path. If it is missing nothing is read,
  // truncated.ttf comes out empty, and font_file_truncated fails with the message for an empty
  // file.
  std::ifstream sans("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  Bytes font((std::istreambuf_iterator<char>(sans)), std::istreambuf_iterator<char>());
  // The list of tables at the start of the font survives the cut, but it still points to tables
  // beyond the new end; that is what the refusal reports.
  font.resize(font.size() / 2);
  write_file(dir / "truncated.ttf", font);
  fs::create_directories(dir / "folder.ttf");
}

class BadInput : public testing::TestWithParam<BadCase> {};

// Makes the files, runs the tool on one row of kBadCases and compares everything it printed. "@/"
// is replaced by the same directory in the arguments and in the expected message, so both name the
// same path.
TEST_P(BadInput, OneLineItsStatusAndNoRefresh) {
  const BadCase &c = GetParam();
  // The prefix separates the input files from the run's output directory, which has the plain name
  // of the case.
  const fs::path files = test_dir(std::string("files-") + c.name);
  make_files(files);
  const std::vector<std::string> args = tool_files::with_files(c.args, files);

  // The machine's own fonts would decide which family is the nearest to an unknown one.
  const ToolRun run = run_tool(c.name, args, {"FONTCONFIG_FILE=" EPD213_TEST_FONTS_CONF});
  EXPECT_EQ(run.process.status, c.status);
  EXPECT_EQ(run.process.err, tool_files::with_files(c.message, files) + "\n");
  // Equality with the table alone would let through a message that itself has a line break; this
  // keeps the table to one line per case.
  EXPECT_EQ(lines(run.process.err), 1);
  EXPECT_EQ(run.process.out, "");
  EXPECT_TRUE(run.pictures().empty());
  EXPECT_FALSE(fs::exists(run.dir / "timeline.txt"));
}

// Files made to exhaust the decoder's memory (tests/picture_load/hostile_files.h): a broken one
// is one line and status 65 with no refresh, a picture that only carries a bomb is shown.
TEST(HostileFiles, OneLineAndStatus65OrThePicture) {
  const fs::path files = test_dir("hostile-files");
  // Each file brings its own expected status and cause, so a new one added to the list is tested
  // here without a change.
  for (const png_files::Hostile &h : png_files::hostile_files()) {
    SCOPED_TRACE(h.name);
    const fs::path path = files / (h.name + ".png");
    write_file(path, h.bytes);
    const ToolRun run = run_tool("hostile-" + h.name, {"show", path.string()});
    EXPECT_EQ(run.process.status, h.status) << run.process.err;
    // A refused file must leave no picture, while an accepted one must leave exactly one.
    if (h.status != 0) {
      EXPECT_EQ(run.process.err,
                "epd213: show: cannot read '" + path.string() + "': " + h.cause + "\n");
      EXPECT_TRUE(run.pictures().empty());
    } else {
      EXPECT_EQ(run.pictures().size(), 1u);
    }
  }
}

// Each row is a name, the arguments, the exit status and the message. Some rows also fix the order
// of the checks: size_too_large names a font file that doesn't exist, yet expects 64 and not 66,
// so the size is judged before the file is opened. region_off_the_turned_glass is refused because
// a quarter turn makes the glass 122 wide, with columns 0 to 121. Names must be unique and hold
// just letters, digits and underscores.
const BadCase kBadCases[] = {
    // files
    {"missing_file",
     {"show", "@/none.png"},
     66,
     "epd213: show: cannot read '@/none.png': no such file"},
    {"directory",
     {"show", "@/folder.png"},
     66,
     "epd213: show: cannot read '@/folder.png': it is a directory, not a file"},
    {"empty_file",
     {"show", "@/empty.png"},
     65,
     "epd213: show: cannot read '@/empty.png': the file is empty"},
    {"not_png",
     {"show", "@/text.png"},
     65,
     "epd213: show: cannot read '@/text.png': neither a PNG nor a JPEG file"},
    {"truncated",
     {"show", "@/truncated.png"},
     65,
     "epd213: show: cannot read '@/truncated.png': the PNG file is truncated"},
    {"bad_crc",
     {"show", "@/bad-crc.png"},
     65,
     "epd213: show: cannot read '@/bad-crc.png': damaged PNG data (IDAT: CRC error)"},
    {"huge_header",
     {"show", "@/huge.png"},
     65,
     "epd213: show: cannot read '@/huge.png': 100000 x 100000 pixels is more than the 16777216 a "
     "picture may have"},
    {"jpeg_missing",
     {"show", "@/none.jpg"},
     66,
     "epd213: show: cannot read '@/none.jpg': no such file"},
    {"jpeg_truncated",
     {"show", "@/cut.jpg"},
     65,
     "epd213: show: cannot read '@/cut.jpg': the JPEG file is truncated"},
    {"jpeg_huge_header",
     {"show", "@/huge.jpg"},
     65,
     "epd213: show: cannot read '@/huge.jpg': 65535 x 65535 pixels is more than the 16777216 a "
     "picture may have"},
    {"jpeg_damaged",
     {"show", "@/precision.jpg"},
     65,
     "epd213: show: cannot read '@/precision.jpg': damaged JPEG data (Unsupported JPEG data "
     "precision 12)"},
    // commands and options
    {"no_command", {}, 64, "epd213: missing command; see 'epd213 --help'"},
    {"unknown_command", {"paint"}, 64, "epd213: unknown command 'paint'; see 'epd213 --help'"},
    {"unknown_tool_option",
     {"--colour"},
     64,
     "epd213: unknown option '--colour'; see 'epd213 --help'"},
    {"unknown_option",
     {"show", "@/good.png", "--invert"},
     64,
     "epd213: show: unknown option '--invert'"},
    {"option_of_other_command",
     {"text", "hi", "--dither", "threshold"},
     64,
     "epd213: text: unknown option '--dither'"},
    {"option_without_value",
     {"show", "@/good.png", "--refresh"},
     64,
     "epd213: show: option '--refresh' needs a value"},
    {"bad_refresh",
     {"show", "@/good.png", "--refresh=slow"},
     64,
     "epd213: show: bad refresh mode 'slow' (full, fast or partial)"},
    {"bad_dither",
     {"show", "@/good.png", "--dither", "random"},
     64,
     "epd213: show: bad dither method 'random' (floyd_steinberg, atkinson, ordered or threshold)"},
    {"bad_fit",
     {"show", "@/good.png", "--fit", "stretch"},
     64,
     "epd213: show: bad fit 'stretch' (contain, cover or none)"},
    {"bad_rotation",
     {"show", "@/good.png", "--rotate", "45"},
     64,
     "epd213: show: bad rotation '45' (0, 90, 180 or 270 degrees)"},
    {"rotation_past_270",
     {"text", "hi", "--rotate", "360"},
     64,
     "epd213: text: bad rotation '360' (0, 90, 180 or 270 degrees)"},
    {"region_off_the_turned_glass",
     {"show", "@/good.png", "--region", "122,0,5,5", "--rotate", "90"},
     64,
     "epd213: show: bad region '122,0,5,5': it lies wholly off the glass (122 x 250)"},
    {"missing_file_argument", {"show"}, 64, "epd213: show: missing FILE"},
    {"bad_brightness",
     {"show", "@/good.png", "--brightness", "300"},
     64,
     "epd213: show: bad brightness '300' (a whole number, -255 .. 255)"},
    {"bad_contrast",
     {"show", "@/good.png", "--contrast=-5"},
     64,
     "epd213: show: bad contrast '-5' (a whole percentage, 0 .. 1000)"},
    {"watch_bad_interval",
     {"watch", "@/good.png", "--every", "0"},
     64,
     "epd213: watch: bad interval '0' (seconds, 0.1 .. 86400)"},
    {"watch_refresh_option",
     {"watch", "@/good.png", "--refresh", "full"},
     64,
     "epd213: watch: unknown option '--refresh'"},
    {"watch_missing_file_argument", {"watch"}, 64, "epd213: watch: missing FILE"},
    {"watch_a_folder",
     {"watch", "@/"},
     64,
     "epd213: watch: '@/' names a folder: give a picture file"},
    {"watch_in_a_missing_folder",
     {"watch", "@/none/x.png"},
     66,
     "epd213: watch: cannot watch the folder of '@/none/x.png': No such file or "
     "directory"},
    {"two_files",
     {"show", "@/good.png", "@/good.png"},
     64,
     "epd213: show: unexpected argument '@/good.png'"},
    {"argument_to_clear", {"clear", "now"}, 64, "epd213: clear: unexpected argument 'now'"},
    // regions
    {"region_negative_x",
     {"show", "@/good.png", "--region", "-1,0,10,10"},
     64,
     "epd213: show: bad region '-1,0,10,10': X and Y must not be negative"},
    {"region_negative_size",
     {"show", "@/good.png", "--region", "0,0,10,-5"},
     64,
     "epd213: show: bad region '0,0,10,-5': width and height must be above 0"},
    {"region_zero_width",
     {"show", "@/good.png", "--region", "5,5,0,10"},
     64,
     "epd213: show: bad region '5,5,0,10': width and height must be above 0"},
    {"region_off_right",
     {"show", "@/good.png", "--region", "250,0,10,10"},
     64,
     "epd213: show: bad region '250,0,10,10': it lies wholly off the glass (250 x 122)"},
    {"region_off_bottom",
     {"show", "@/good.png", "--region", "0,122,10,10"},
     64,
     "epd213: show: bad region '0,122,10,10': it lies wholly off the glass (250 x 122)"},
    {"region_three_numbers",
     {"show", "@/good.png", "--region", "1,2,3"},
     64,
     "epd213: show: bad region '1,2,3' (X,Y,W,H in whole pixels)"},
    {"region_not_numbers",
     {"show", "@/good.png", "--region", "a,b,c,d"},
     64,
     "epd213: show: bad region 'a,b,c,d' (X,Y,W,H in whole pixels)"},
    {"region_too_large_number",
     {"show", "@/good.png", "--region", "0,0,99999999999,10"},
     64,
     "epd213: show: bad region '0,0,99999999999,10' (X,Y,W,H in whole pixels)"},
    // text
    {"unknown_font",
     {"text", "hi", "--font", "13"},
     64,
     "epd213: text: unknown font '13' (8, 12, 16, 20, 24, 40 or a family name)"},
    {"bad_position",
     {"text", "hi", "--at", "3"},
     64,
     "epd213: text: bad position '3' (X,Y in whole pixels)"},
    {"missing_text", {"text"}, 64, "epd213: text: missing TEXT"},
    // fonts
    {"font_file_missing",
     {"text", "hi", "--font-file", "@/none.ttf"},
     66,
     "epd213: text: cannot read font '@/none.ttf': no such file"},
    {"font_file_directory",
     {"text", "hi", "--font-file", "@/folder.ttf"},
     66,
     "epd213: text: cannot read font '@/folder.ttf': it is a directory, not a font file"},
    {"font_file_empty",
     {"text", "hi", "--font-file", "@/empty.ttf"},
     65,
     "epd213: text: cannot read font '@/empty.ttf': the file is empty"},
    {"font_file_truncated",
     {"text", "hi", "--font-file", "@/truncated.ttf"},
     65,
     "epd213: text: cannot read font '@/truncated.ttf': the file is truncated (its tables end "
     "past it)"},
    {"font_file_not_a_font",
     {"text", "hi", "--font-file", "@/text.ttf"},
     65,
     "epd213: text: cannot read font '@/text.ttf': not a font file FreeType knows"},
    {"font_family_unknown",
     {"text", "hi", "--font", "No Such Family"},
     66,
     "epd213: text: no font family 'No Such Family' is installed (the nearest is 'DejaVu Sans'); "
     "fc-list lists them"},
    {"size_too_small",
     {"text", "hi", "--font", "DejaVu Sans", "--size", "5"},
     64,
     "epd213: text: bad size '5' (6 to 300 pixels)"},
    {"size_too_large",
     {"text", "hi", "--font-file", "@/none.ttf", "--size", "301"},
     64,
     "epd213: text: bad size '301' (6 to 300 pixels)"},
    {"size_not_a_number",
     {"text", "hi", "--font", "DejaVu Sans", "--size", "big"},
     64,
     "epd213: text: bad size 'big' (6 to 300 pixels)"},
    {"size_with_a_built_in_font",
     {"text", "hi", "--font", "16", "--size", "20"},
     64,
     "epd213: text: --size is for --font NAME and --font-file; a built-in font has its own"},
    {"wrap_without_box", {"text", "hi", "--wrap"}, 64, "epd213: text: --wrap needs --box"},
    {"bad_box",
     {"text", "hi", "--box", "0,0,0,10"},
     64,
     "epd213: text: bad box '0,0,0,10': width and height must be above 0"},
    {"bad_align",
     {"text", "hi", "--align", "justify"},
     64,
     "epd213: text: bad alignment 'justify' (left, center or right)"},
};

// Names each test after its row, so a failure shows "truncated" instead of a number, and a single
// row can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Tool, BadInput, testing::ValuesIn(kBadCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Commands that reach the panel: the glass after the run, and the panel asleep at the end.

void expect_asleep_at_end(const ToolRun &run) {
  // Checks the order of events at the end of a run. The assertions in here end this helper, not
  // the test that called it, which goes on after a failure.
  const std::vector<std::string> events = run.events();
  // Searching from the back finds the last event of each kind.
  const auto last_refresh = std::find(events.rbegin(), events.rend(), "refresh");
  const auto last_sleep = std::find(events.rbegin(), events.rend(), "deep-sleep");
  ASSERT_NE(last_sleep, events.rend()) << "no deep sleep";
  // With reverse iterators the smaller one is later in time. For refresh, deep-sleep, end the
  // distances from the back are 2, 1 and 0, so deep sleep compares less than refresh. With no
  // refresh at all last_refresh is the end marker, and the check still holds.
  EXPECT_LT(last_sleep, last_refresh) << "deep sleep before the last refresh";
  // The blank before the 0 matters: without it "10 driver errors" would match as well.
  EXPECT_NE(run.process.err.find(" 0 driver errors"), std::string::npos) << run.process.err;
}

// The glass as the last refresh left it, since a run may leave several pictures. With none it
// returns an empty glass, which first_difference reports as a difference in size.
Glass glass_after(const ToolRun &run) {
  const auto pictures = run.pictures();
  if (pictures.empty()) return {};
  return read_glass(pictures.back());
}

// `show -` reads the picture from standard input, as `renderer | epd213 show -` gives it.
TEST(Show, StandardInputIsReadLikeAFile) {
  const fs::path files = test_dir("stdin-files");
  const Glass picture = random_glass(11);
  write_file(files / "p.png", black_and_white_png(kW, kH, picture));
  write_file(files / "text", Bytes{'h', 'i', '\n'});
  // A shell is needed to connect the file to standard input. The tool's path and the input's path
  // are passed as $0 and $1 and quoted there, so blanks in them do no harm. exec puts the tool in
  // the shell's place, so the status is the tool's own.
  const auto show_stdin = [&](const std::string &name, const fs::path &input) {
    const fs::path dir = test_dir(name);
    return ToolRun{run_program("/bin/sh",
                               {"-c", "exec \"$0\" show - --dither threshold < \"$1\"",
                                EPD213_TOOL_PATH, input.string()},
                               {}, dir.string()),
                   dir};
  };
  const ToolRun good = show_stdin("stdin-good", files / "p.png");
  ASSERT_EQ(good.process.status, 0) << good.process.err;
  ASSERT_EQ(good.pictures().size(), 1u);
  EXPECT_EQ(first_difference(glass_after(good), picture), "");

  // The messages say "standard input" where a file's path would stand. /dev/null gives an input
  // that ends at once and is reported as an empty file.
  const struct {
    const char *name;
    fs::path input;
    const char *line;
  } bad[] = {
      {"stdin-text", files / "text",
       "epd213: show: cannot read standard input: neither a PNG nor a JPEG file\n"},
      {"stdin-empty", "/dev/null", "epd213: show: cannot read standard input: the file is empty\n"},
  };
  for (const auto &b : bad) {
    SCOPED_TRACE(b.name);
    const ToolRun run = show_stdin(b.name, b.input);
    EXPECT_EQ(run.process.status, 65);
    EXPECT_EQ(run.process.err, b.line);
    EXPECT_TRUE(run.pictures().empty());
  }
}

// A JPEG lands as the library decodes it; the new dithers and the adjustments reach it.
TEST(Show, JpegPhotoWithEveryDither) {
  const fs::path files = test_dir("jpeg-files");
  jpeg_files::Picture photo = jpeg_files::uniform(200, 100, jpeg_files::Kind::ycbcr, {0, 0, 0});
  // A grey slope: the three channels are equal and run from 0 at the top left to 199 + 49 = 248 at
  // the bottom right, so no value wraps. The many mid greys make each dither method leave a
  // pattern of its own.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      for (int c = 0; c < 3; ++c)
        photo.samples[(static_cast<std::size_t>(y) * 200 + x) * 3 + c] =
            static_cast<std::uint8_t>(x + y / 2);
  const Bytes jpeg = jpeg_files::write(photo);
  write_file(files / "photo.jpg", jpeg);
  // Brightness 0 and contrast 100 change nothing, so one row alone tests the adjustments. The last
  // two rows show that the name is taken with a hyphen as well as with an underscore.
  const struct {
    const char *dither;
    epd213::Dither value;
    int brightness, contrast;
  } rows[] = {
      {"atkinson", epd213::Dither::atkinson, 0, 100},
      {"ordered", epd213::Dither::ordered, 0, 100},
      {"floyd-steinberg", epd213::Dither::floyd_steinberg, 40, 150},
      {"floyd_steinberg", epd213::Dither::floyd_steinberg, 0, 100},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.dither);
    const ToolRun run =
        run_tool(std::string("jpeg-") + row.dither,
                 {"show", (files / "photo.jpg").string(), "--dither", row.dither, "--brightness",
                  std::to_string(row.brightness), "--contrast", std::to_string(row.contrast)});
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    epd213::PictureOptions options;
    options.dither = row.value;
    options.brightness = row.brightness;
    options.contrast = row.contrast;
    // The library decodes the same bytes with the same options, so a mismatch means that the tool
    // passed an option on wrongly or not at all.
    auto bitmap = epd213::decode_jpeg(jpeg.data(), jpeg.size(), options);
    ASSERT_TRUE(bitmap.ok());
    Glass expected(kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) expected[y * kW + x] = bitmap->black(x, y);
    EXPECT_EQ(first_difference(glass_after(run), expected), "");
  }
}

// Noise of exactly the glass's size would show a shift by a single pixel or any resampling. Pure
// black and white leaves no rounding error to spread, so error diffusion must give the same result
// as the threshold.
TEST(Show, BlackAndWhiteGlassSizedPictureLandsPixelForPixel) {
  const fs::path files = test_dir("show-files");
  const Glass picture = random_glass(7);
  write_file(files / "p.png", black_and_white_png(kW, kH, picture));
  for (const char *dither : {"threshold", "floyd-steinberg"}) {
    SCOPED_TRACE(dither);
    const ToolRun run = run_tool(std::string("show-") + dither,
                                 {"show", (files / "p.png").string(), "--dither", dither});
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    ASSERT_EQ(run.pictures().size(), 1u);
    // The picture's file name carries the refresh mode. Without --region the default is a full
    // refresh; ShowRegion expects partial.
    EXPECT_NE(run.pictures()[0].filename().string().find("full"), std::string::npos);
    EXPECT_EQ(first_difference(glass_after(run), picture), "");
    expect_asleep_at_end(run);
  }
}

TEST(Show, OtherSizesAreFittedAndCentredOnWhite) {
  const fs::path files = test_dir("fit-files");
  // Solid black, so the growth from 50 to 122 pixels has no inner edges to blur and the expected
  // columns are exact.
  write_file(files / "square.png", black_and_white_png(50, 50, Glass(50 * 50, true)));
  const ToolRun run =
      run_tool("fit", {"show", (files / "square.png").string(), "--dither", "threshold"});
  ASSERT_EQ(run.process.status, 0) << run.process.err;
  Glass expected(kW * kH, false);  // 122 x 122, centred: columns 64 .. 185
  for (int y = 0; y < kH; ++y)
    for (int x = 64; x < 64 + kH; ++x) expected[y * kW + x] = true;
  EXPECT_EQ(first_difference(glass_after(run), expected), "");
  expect_asleep_at_end(run);
}

// --fit none keeps a smaller black-and-white picture pixel for pixel, centred; --fit cover
// fills the glass with a square (cut top and bottom).
TEST(Show, FitNoneKeepsThePixelsAndCoverFillsTheGlass) {
  const fs::path files = test_dir("fit-mode-files");
  // The seed is fixed and the generator's sequence is set by the C++ standard, so the picture is
  // the same in each run and a failure can be repeated.
  std::mt19937 random(3);
  Glass small(100 * 50);
  for (std::size_t i = 0; i < small.size(); ++i) small[i] = random() % 2 != 0;
  write_file(files / "small.png", black_and_white_png(100, 50, small));
  write_file(files / "square.png", black_and_white_png(50, 50, Glass(50 * 50, true)));
  const ToolRun none =
      run_tool("fit-none", {"show", (files / "small.png").string(), "--fit", "none"});
  ASSERT_EQ(none.process.status, 0) << none.process.err;
  Glass expected(kW * kH, false);
  // The margins are (250 - 100) / 2 = 75 columns and (122 - 50) / 2 = 36 rows. No --dither is
  // given: pure black and white comes through the default method unchanged.
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) expected[(y + 36) * kW + x + 75] = small[y * 100 + x];
  EXPECT_EQ(first_difference(glass_after(none), expected), "");
  // To cover the glass the square grows by 250 / 50 = 5 to 250 x 250, and 128 of its rows are cut
  // off. This run also uses the --fit=cover form, the one above the form with a blank.
  const ToolRun cover =
      run_tool("fit-cover", {"show", (files / "square.png").string(), "--fit=cover"});
  ASSERT_EQ(cover.process.status, 0) << cover.process.err;
  EXPECT_EQ(first_difference(glass_after(cover), Glass(kW * kH, true)), "");
}

// --rotate 90: a 122 x 250 picture lands pixel for pixel, a quarter turn clockwise (its top
// left at the glass's top right); 180 turns a glass-sized one upside down, and a region is in
// the turned view's coordinates.
TEST(Show, RotateTurnsThePictureOntoTheGlass) {
  const fs::path files = test_dir("rotate-files");
  std::mt19937 random(4);
  // 122 wide and 250 high, so its rows are kH pixels long and it is indexed with kH where the
  // glass uses kW.
  Glass portrait(kH * kW);
  for (std::size_t i = 0; i < portrait.size(); ++i) portrait[i] = random() % 2 != 0;
  write_file(files / "portrait.png", black_and_white_png(kH, kW, portrait));
  const ToolRun quarter =
      run_tool("rotate-90", {"show", (files / "portrait.png").string(), "--rotate", "90"});
  ASSERT_EQ(quarter.process.status, 0) << quarter.process.err;
  Glass expected(kW * kH);
  // Row y of the picture becomes column 249 - y of the glass, and column x becomes row x. The
  // picture's (0, 0) lands on (249, 0) and its (121, 0) on (249, 121).
  for (int y = 0; y < kW; ++y)  // the picture's rows: 250 of 122 pixels
    for (int x = 0; x < kH; ++x) expected[x * kW + (kW - 1 - y)] = portrait[y * kH + x];
  EXPECT_EQ(first_difference(glass_after(quarter), expected), "");

  const Glass picture = random_glass(5);
  write_file(files / "p.png", black_and_white_png(kW, kH, picture));
  // A region alone would make the refresh partial, so full is asked for explicitly to show that
  // the two options work together.
  const ToolRun half = run_tool("rotate-180", {"show", (files / "p.png").string(), "--rotate=180",
                                               "--region", "0,0,10,10", "--refresh", "full"});
  ASSERT_EQ(half.process.status, 0) << half.process.err;
  Glass upside_down(kW * kH, false);  // only the region: the picture's top left, 10 x 10
  // A half turn sends (x, y) to (249 - x, 121 - y), so the region at the view's top left lands on
  // columns 240 to 249 and rows 112 to 121 of the glass.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      upside_down[(kH - 1 - y) * kW + (kW - 1 - x)] = picture[y * kW + x];
  EXPECT_EQ(first_difference(glass_after(half), upside_down), "");
}

// region is the text given to the tool; the four numbers are what should be left of it after
// clipping to the glass, so the two differ when the region runs over an edge.
struct RegionCase {
  const char *name;
  const char *region;
  int x, y, w, h;  // the part of the glass that shows the picture
};

// GoogleTest finds this by its name and prints the region for a failed case. Without it the raw
// bytes would be printed, pointers included.
void PrintTo(const RegionCase &c, std::ostream *os) { *os << c.region; }

class ShowRegion : public testing::TestWithParam<RegionCase> {};

TEST_P(ShowRegion, OnlyThatRectangleOfThePicture) {
  const RegionCase &c = GetParam();
  const fs::path files = test_dir(std::string("region-files-") + c.name);
  const Glass picture = random_glass(11);
  write_file(files / "p.png", black_and_white_png(kW, kH, picture));
  const ToolRun run =
      run_tool(std::string("region-") + c.name,
               {"show", (files / "p.png").string(), "--dither", "threshold", "--region", c.region});
  ASSERT_EQ(run.process.status, 0) << run.process.err;
  // The number of pictures is left open here; what counts is that the last one is a partial
  // refresh and shows the right glass.
  ASSERT_FALSE(run.pictures().empty());
  EXPECT_NE(run.pictures().back().filename().string().find("partial"), std::string::npos);
  Glass expected(kW * kH, false);
  // The picture is as large as the glass, and the region cuts a window out of it: each pixel
  // inside keeps its own place and is not scaled into the rectangle. Everything outside stays
  // white.
  for (int y = c.y; y < c.y + c.h; ++y)
    for (int x = c.x; x < c.x + c.w; ++x) expected[y * kW + x] = picture[y * kW + x];
  EXPECT_EQ(first_difference(glass_after(run), expected), "");
  expect_asleep_at_end(run);
}

// The corner case is clipped: from column 240 there are 250 - 240 = 10 columns left and from row
// 100 there are 122 - 100 = 22 rows. The unaligned case is one pixel with neither coordinate a
// multiple of 8, so its neighbours within the same byte must stay white.
INSTANTIATE_TEST_SUITE_P(Tool, ShowRegion,
                         testing::Values(RegionCase{"inside", "10,20,30,40", 10, 20, 30, 40},
                                         RegionCase{"unaligned", "43,3,1,1", 43, 3, 1, 1},
                                         RegionCase{"past_the_corner", "240,100,50,50", 240, 100,
                                                    10, 22},
                                         RegionCase{"whole_glass", "0,0,250,122", 0, 0, 250, 122}),
                         [](const auto &info) { return std::string(info.param.name); });

// Turns a canvas into the form that first_difference compares, with true for black.
Glass glass_of(const epd213::Canvas &canvas) {
  Glass glass(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) glass[y * kW + x] = canvas.pixel(x, y) == epd213::Color::black;
  return glass;
}

TEST(Text, FontFilesAndFamiliesInABoxLandAsTheTextEngineDrawsThem) {
  const char *sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // Latin with umlauts, Cyrillic and Greek in one line, so characters of two bytes are decoded and
  // wrapped as well.
  const char *text = "Grüße aus Köln, Привет, Καλημέρα";
  epd213::Result<epd213::TextFont> font = epd213::TextFont::load(sans, 20);
  ASSERT_TRUE(font.ok());
  // The layout, the size 20 and the box mirror the arguments below one by one; a change on one
  // side has to be made on the other.
  epd213::TextLayout layout;
  layout.wrap = true;
  layout.align = epd213::Align::center;
  epd213::Canvas canvas;
  // The text must fit, or the tool would print its warning and the check for "warning" below would
  // fail for that reason.
  ASSERT_TRUE(epd213::draw_text(canvas, {5, 5, 240, 110}, text, *font, layout).fits);
  // Two ways to name one font, by path and by family and style. Both are compared with the same
  // canvas, so the family lookup has to end at the same face as the file.
  for (const std::vector<std::string> &font_args :
       {std::vector<std::string>{"--font-file", sans}, {"--font", "DejaVu Sans:book"}}) {
    SCOPED_TRACE(font_args[1]);
    std::vector<std::string> args = {"text",        text,     "--size",  "20",    "--box",
                                     "5,5,240,110", "--wrap", "--align", "center"};
    args.insert(args.end(), font_args.begin(), font_args.end());
    const ToolRun run = run_tool("text-font", args);
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    EXPECT_EQ(run.process.err.find("warning"), std::string::npos) << run.process.err;
    EXPECT_EQ(first_difference(glass_after(run), glass_of(canvas)), "");
    expect_asleep_at_end(run);
  }
}

TEST(Text, WhatDoesNotFitIsAWarningAndStillShown) {
  struct Row {
    std::vector<std::string> args;
    const char *warning;
  };
  // The three causes are the glass, the box and the font. In the last row the three bytes after
  // the A are one UTF-8 character, so the warning must count 1 and not 3.
  for (const Row &row :
       {Row{{"text", "far too long a line for this glass", "--font", "DejaVu Sans", "--size", "40",
             "--at", "0,10"},
            "epd213: text: warning: the text does not fit the glass; it is cut off\n"},
        Row{{"text", "one two three four", "--font", "DejaVu Sans", "--box", "0,0,60,30", "--wrap"},
            "epd213: text: warning: the text does not fit the box; it is cut off\n"},
        Row{{"text", "A\xE6\x9D\xB1", "--font", "16"},
            "epd213: text: warning: 1 character no installed font has, drawn as boxes\n"}}) {
    SCOPED_TRACE(row.args[1]);
    const ToolRun run = run_tool("text-warning", row.args);
    EXPECT_EQ(run.process.status, 0);
    // Searched for instead of compared, because a run that reaches the panel also has the
    // simulator's own lines on standard error.
    EXPECT_NE(run.process.err.find(row.warning), std::string::npos) << run.process.err;
    ASSERT_EQ(run.pictures().size(), 1u);
    // Any difference from white will do: the cut-off text still left ink. The picture count is
    // asserted first, as an absent picture would also count as a difference.
    EXPECT_NE(first_difference(glass_after(run), Glass(kW * kH, false)), "");
  }
}

TEST(Text, LandsAsTheCanvasDrawsIt) {
  struct Row {
    const char *font_name;
    const epd213::Font *font;
  };
  for (const Row &row :
       {Row{"8", &epd213::font8}, Row{"24", &epd213::font24}, Row{"40", &epd213::font40}}) {
    SCOPED_TRACE(row.font_name);
    const ToolRun run =
        run_tool(std::string("text-") + row.font_name,
                 {"text", "21.5\302\260C Ag", "--font", row.font_name, "--at", "3,7"});
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    epd213::Canvas canvas;  // every built-in font has the degree sign (Latin-1)
    // The same bytes as in the argument above, C2 B0. The literal is split because a hexadecimal
    // escape takes every hex digit that follows, and the C would become part of it; the octal form
    // stops after three digits.
    canvas.text(3, 7,
                "21.5\xC2\xB0"
                "C Ag",
                *row.font);
    Glass expected(kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        expected[y * kW + x] = canvas.pixel(x, y) == epd213::Color::black;
    EXPECT_EQ(first_difference(glass_after(run), expected), "");
    expect_asleep_at_end(run);
  }
}

// After "--" every argument is the text, also one that starts with '-' or names an option.
TEST(Text, DoubleDashEndsTheOptions) {
  struct Row {
    std::vector<std::string> args;
    const char *text;  // what lands on the glass
  };
  // One text starts with a minus sign and a digit, the other is an option that would print the
  // help if it were read as one. Options still work before the "--", in both their forms.
  const Row rows[] = {
      {{"text", "--font", "16", "--at", "2,3", "--", "-5\302\260C"}, "-5\302\260C"},
      {{"text", "--font=16", "--at=2,3", "--", "--help"}, "--help"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    // The text is not fit to name a directory, so the row's place in the table is used:
    // text-dashes-0 and text-dashes-1. This needs row to be a reference into the array, not a
    // copy.
    const ToolRun run =
        run_tool(std::string("text-dashes-") + std::to_string(&row - rows), row.args);
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    epd213::Canvas canvas;
    canvas.text(2, 3, row.text, epd213::font16);
    Glass expected(kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        expected[y * kW + x] = canvas.pixel(x, y) == epd213::Color::black;
    EXPECT_EQ(first_difference(glass_after(run), expected), "");
  }
}

TEST(Text, CentredWithoutAPosition) {
  const ToolRun run = run_tool("text-centred", {"text", "Hello", "--font", "large"});
  ASSERT_EQ(run.process.status, 0) << run.process.err;
  const Glass glass = glass_after(run);
  // Checked before the lambda below indexes the glass; glass_after returns an empty one when
  // nothing was shown.
  ASSERT_EQ(glass.size(), static_cast<std::size_t>(kW * kH));
  // The bounds and the result are inclusive: right and bottom are the last column and row with
  // ink, hence the strict comparisons with the end of the box below.
  const InkBox ink = ink_box(0, 0, kW - 1, kH - 1, [&](int x, int y) { return glass[y * kW + x]; });
  ASSERT_FALSE(ink.empty()) << "no ink";
  const int left = ink.left, right = ink.right, top = ink.top, bottom = ink.bottom;
  const epd213::Size cells = epd213::Canvas::measure("Hello", epd213::font40);
  // The cells are wider and higher than the ink in them, so the test asks that the ink lies inside
  // the centred box and doesn't demand equal margins.
  const int x0 = (kW - cells.width) / 2, y0 = (kH - cells.height) / 2;
  EXPECT_GE(left, x0);
  EXPECT_LT(right, x0 + cells.width);
  EXPECT_GE(top, y0);
  EXPECT_LT(bottom, y0 + cells.height);
  // Ink that is exactly centred has left + right = 249, for example 60 and 189. A shift by one
  // pixel changes the sum by two, so a difference below 12 allows less than 6 pixels either way.
  EXPECT_LT(std::abs((left + right) - (kW - 1)), 12);  // the ink itself about centred across
}

// The full refresh is checked by the picture's file name and the white glass by its pixels, since
// either could be right without the other.
TEST(ClearAndSleep, ClearMakesTheGlassWhiteWithAFullRefresh) {
  const ToolRun run = run_tool("clear", {"clear"});
  ASSERT_EQ(run.process.status, 0) << run.process.err;
  ASSERT_EQ(run.pictures().size(), 1u);
  EXPECT_NE(run.pictures()[0].filename().string().find("full"), std::string::npos);
  EXPECT_EQ(first_difference(glass_after(run), Glass(kW * kH, false)), "");
  expect_asleep_at_end(run);
}

// The panel may have been left awake by another program: sleep wakes it and sends it to deep
// sleep, with no refresh.
TEST(ClearAndSleep, SleepPutsThePanelIntoDeepSleepAndRefreshesNothing) {
  const ToolRun run = run_tool("sleep", {"sleep"});
  ASSERT_EQ(run.process.status, 0) << run.process.err;
  EXPECT_TRUE(run.pictures().empty());
  const std::vector<std::string> events = run.events();
  // The events are counted as well as the pictures, so a refresh that left no picture would be
  // noticed. Exactly one deep sleep means that the panel is not sent there twice.
  EXPECT_EQ(std::count(events.begin(), events.end(), "refresh"), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "deep-sleep"), 1);
  EXPECT_EQ(events.back(), "end");
  EXPECT_NE(run.process.err.find(" 0 driver errors"), std::string::npos) << run.process.err;
}

// ---------------------------------------------------------------------------------------------
// Help, version, and the board's and panel's failures.

TEST(Help, EveryCommandHasItsOwnAndNothingReachesThePanel) {
  struct Row {
    std::vector<std::string> args;
    const char *first_line;
  };
  // first_line is just the start of the first line, so the rest of the usage text may change
  // freely. The row with x.png asks for help although no such file exists: help comes before the
  // file is read.
  const Row rows[] = {
      {{"--help"}, "usage: epd213 COMMAND [options]"},
      {{"help", "text"}, "usage: epd213 text TEXT"},
      {{"show", "--help"}, "usage: epd213 show FILE "},
      {{"show", "x.png", "-h"}, "usage: epd213 show FILE "},
      {{"watch", "--help"}, "usage: epd213 watch FILE "},
      {{"text", "--help"}, "usage: epd213 text TEXT"},
      {{"clear", "--help"}, "usage: epd213 clear"},
      {{"sleep", "--help"}, "usage: epd213 sleep"},
      {{"--version"}, "epd213 " EPD213_VERSION},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.args[0] + " " + (row.args.size() > 1 ? row.args[1] : ""));
    const ToolRun run = run_tool("help", row.args);
    EXPECT_EQ(run.process.status, 0);
    // Takes the first line and cuts it to the expected length. Output that is too short gives a
    // shorter string and a plain mismatch, not an exception.
    EXPECT_EQ(run.process.out.substr(0, run.process.out.find('\n'))
                  .substr(0, std::string(row.first_line).size()),
              row.first_line);
    EXPECT_EQ(run.process.err, "");
    EXPECT_FALSE(fs::exists(run.dir / "timeline.txt"));
  }
}

TEST(Failures, BoardIsTwoPanelIsThree) {
  struct Row {
    const char *fault;
    int status;
    const char *says;  // part of the one line about it
  };
  // Three faults in reaching the board's devices give 2, and the two where the board works but the
  // panel doesn't answer or stays busy give 3. A script can tell the two apart by the status.
  const Row rows[] = {
      {"no-gpiochip", 2, "epd213: clear: "}, {"no-spi", 2, "epd213: clear: "},
      {"line-busy", 2, "epd213: clear: "},   {"no-panel", 3, "epd213: clear: "},
      {"busy-stuck", 3, "epd213: clear: "},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.fault);
    const ToolRun run = run_tool(std::string("fault-") + row.fault, {"clear"},
                                 {std::string("EPD213_SIM_FAULT=") + row.fault});
    EXPECT_EQ(run.process.status, row.status);
    // Just the start of the line is looked for, the part that names the tool and the command,
    // because the simulator may print lines of its own.
    EXPECT_NE(run.process.err.find(row.says), std::string::npos) << run.process.err;
    EXPECT_TRUE(run.pictures().empty());
  }
}

TEST(Failures, AnUnknownSimulatedBoardIsABoardFailure) {
  const ToolRun run = run_tool("board-pi6", {"clear"}, {"EPD213_SIM_BOARD=pi6"});
  EXPECT_EQ(run.process.status, 2);
  // Whole equality is possible here because no simulated board was started that could add lines.
  // The list of names must follow the boards the simulator knows, in its order.
  EXPECT_EQ(run.process.err,
            "epd213: clear: unknown EPD213_SIM_BOARD 'pi6' (known: pi3, zero, pi4, pi5-2023, pi5, "
            "pi5-ubuntu, pi5-moved, cm5, other)\n");
  EXPECT_TRUE(run.pictures().empty());
}

TEST(Failures, ASignalDuringARefreshEndsWithThePanelAsleepAndTheSignalsStatus) {
  struct Row {
    const char *signal;  // raised by the simulated board at that virtual time, mid-refresh
    std::vector<std::string> args;
    int status;
    const char *line_starts;
  };
  // The statuses follow the shell's rule of 128 plus the signal's number: 128 + 2 = 130 for INT
  // and 128 + 15 = 143 for TERM.
  const Row rows[] = {
      {"INT@1.0", {"clear"}, 130, "epd213: clear: "},
      {"TERM@1.0", {"text", "hi"}, 143, "epd213: text: "},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.signal);
    const ToolRun run =
        run_tool(std::string("signal-") + row.args[0], row.args,
                 {std::string("EPD213_SIM_SIGNAL=") + row.signal, "EPD213_SIM_FAULT=none"});
    EXPECT_EQ(run.process.status, row.status);
    std::string tool_lines;  // what the tool printed, without the simulator's lines
    std::istringstream err(run.process.err);
    // Searching backwards from position 0 can match just at the start, so this asks whether the
    // line begins with the simulator's prefix. getline drops the newline, and it is put back so
    // that lines() can count.
    for (std::string line; std::getline(err, line);)
      if (line.rfind("epd213 simulator:", 0) != 0) tool_lines += line + "\n";
    EXPECT_EQ(lines(tool_lines), 1) << tool_lines;
    EXPECT_EQ(tool_lines.rfind(row.line_starts, 0), 0u) << tool_lines;
    // The refresh that was under way is still recorded as one picture, and no second one follows.
    // Together with the check below this shows that the signal ends the run through deep sleep,
    // not by stopping the program on the spot.
    EXPECT_EQ(run.pictures().size(), 1u);
    expect_asleep_at_end(run);
  }
}

}  // namespace
