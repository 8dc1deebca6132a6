// The epd213 tool on every panel of the family: `epd213 panels`, --panel and EPD213_PANEL,
// --waveform, the revision settings, and the refusals that name the cause and refresh nothing.
// Pictures are read from the wire (the VCD trace), and from the simulated glass of the
// black/white panels that hold their own waveform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../picture_load/png_files.h"
#include "epd213/canvas.h"
#include "epd213/fonts.h"
#include "epd213/names.h"
#include "epd213/text.h"
#include "panel_table.h"
#include "run_program.h"
#include "tool_files.h"
#include "vcd_commands.h"

namespace {

namespace fs = std::filesystem;
using png_files::Bytes;
using tool_files::test_dir;
using tool_files::write_file;
using vcd_commands::last_write;
using vcd_commands::Sent;
using vcd_commands::wire;

// What one run leaves behind: exit status and output streams in process, the simulator's files in
// dir, and the wire trace in vcd. The trace lies beside dir, not in it, so the checks that look
// through dir don't meet it.
struct ToolRun {
  ProgramRun process;
  fs::path dir;
  fs::path vcd;
};

// Runs the tool once. The name picks both the output directory and the trace file, so runs whose
// files are compared later need different names. env is taken by value because the trace setting
// is appended to it before the call.
ToolRun run_tool(const std::string &name, const std::vector<std::string> &args,
                 std::vector<std::string> env = {}) {
  const fs::path dir = test_dir(name);
  // The suffix is joined to the directory's own name: a directory ending in "nofit" gives
  // "nofit.vcd" next to it.
  const fs::path vcd = dir.string() + ".vcd";
  env.push_back("EPD213_SIM_VCD=" + vcd.string());
  return {run_program(EPD213_TOOL_PATH, args, env, dir.string()), dir, vcd};
}

using Panel = panel_table::Row;
using panel_table::kPanels;

// A waveform the driver takes and the panel runs (panel_table::Row::waveform).
fs::path balanced_waveform(const fs::path &dir, const Panel &p) {
  // Named after the panel, so a loop over several panels can share one directory without one
  // waveform replacing another: 213-ssd1675a.wf, 213-ssd1675b.wf.
  fs::path path = dir / (std::string(p.id) + ".wf");
  const std::string w = p.waveform();
  write_file(path, Bytes(w.begin(), w.end()));
  return path;
}

// Copies one colour plane out of a frame. The planes lie back to back, so plane 1 of a 250 x 122
// frame starts at byte 4000 and ends at 7999. Callers use 0 for black and 1 for red, and ask for 1
// only with a canvas of a tri-colour shape, as the index is not checked here. The result is a copy
// and doesn't depend on the canvas staying alive.
std::vector<std::uint8_t> plane(const epd213::Frame &frame, int index) {
  const auto n = static_cast<std::size_t>(frame.shape.plane_bytes());
  const std::uint8_t *at = frame.bytes + index * n;
  return {at, at + n};
}

// ---------------------------------------------------------------------------------------------

TEST(Panels, OneLinePerPanelWithItsSizeControllerColoursRefreshesAndLabel) {
  const ToolRun run = run_tool("panels", {"panels"});
  ASSERT_EQ(run.process.status, 0) << run.process.err;
  EXPECT_EQ(run.process.err, "");
  std::istringstream lines(run.process.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // Line i is compared with table row i below, so the counts must agree first; the order of the
  // printed lines is therefore part of what is tested.
  ASSERT_EQ(got.size(), std::size(kPanels)) << run.process.out;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const Panel &p = kPanels[i];
    SCOPED_TRACE(p.id);
    std::istringstream words(got[i]);
    std::string id, size, controller, colours, refreshes;
    // Reading word by word skips any run of blanks, so the column widths may change without
    // breaking the test. The five words must stay in this order.
    words >> id >> size >> controller >> colours >> refreshes;
    EXPECT_EQ(id, p.id);
    EXPECT_EQ(size, std::to_string(p.shape.width) + "x" + std::to_string(p.shape.height));
    EXPECT_GE(p.shape.width, p.shape.height);  // landscape: the longer side across
    EXPECT_EQ(controller, p.controller);
    EXPECT_EQ(colours, p.red() ? "bwr" : "bw");
    EXPECT_EQ(refreshes, p.refreshes);
    // How to recognise the board: its glass's diagonal, from the id's first digits, at least.
    std::string rest;
    // The label has blanks in it, so it is taken as whatever is left of the line after the five
    // words.
    std::getline(words, rest);
    // "213-ssd1680" gives "213" and so 2.13". An id that starts with none of the three listed
    // sizes is expected to say 4.2", so a panel of a new size needs its own case here.
    const std::string size_in = std::string(p.id).substr(0, 3);
    const std::string diagonal = size_in == "213"   ? "2.13\""
                                 : size_in == "154" ? "1.54\""
                                 : size_in == "290" ? "2.9\""
                                                    : "4.2\"";
    EXPECT_NE(rest.find(diagonal), std::string::npos) << rest;
    // Both sides are booleans, so this checks presence and absence together: a panel with
    // waveform_bytes 70 must have "waveform 70 bytes (--waveform)" in its line.
    EXPECT_EQ(got[i].find("waveform " + std::to_string(p.waveform_bytes) + " bytes (--waveform)") !=
                  std::string::npos,
              p.waveform_bytes > 0);
  }
  // Nothing reaches a panel.
  EXPECT_FALSE(fs::exists(run.dir / "timeline.txt"));
}

// `epd213 text` on every panel: its planes go out at the panel's size, holding the text as a
// canvas of that size draws it (centred), in red on the tri-colour ones.
TEST(Panels, TextIsDrawnAtEachPanelsSize) {
  const fs::path files = test_dir("panels-files");
  for (const Panel &p : kPanels) {
    SCOPED_TRACE(p.id);
    const bool red = p.red();
    std::vector<std::string> args = {"text", "Hi", "--font", "24", "--panel", p.id};
    // Red is asked for just where the table says the panel has it; a black/white panel refuses it
    // with status 64 (red_on_black_white below).
    if (red) args.insert(args.end(), {"--color", "red"});
    // The option has to follow the table exactly: leaving it out where a waveform is needed is
    // refused, and so is giving it to a panel that holds its own (waveform_missing and
    // waveform_not_needed below).
    if (p.waveform_bytes > 0)
      args.insert(args.end(), {"--waveform", balanced_waveform(files, p).string()});
    const ToolRun run = run_tool(std::string("text-") + p.id, args);
    ASSERT_EQ(run.process.status, 0) << run.process.err;

    // The expected picture is drawn by the library itself, so what is tested is the tool's choice
    // of size, font, colour and position, not the shapes of the letters.
    epd213::Canvas canvas(p.shape);
    epd213::TextLayout layout;
    // The position worked out below is the corner of the text's box, so the anchor must be the top
    // left. Measuring and drawing share this layout and font; if they differed, the centring would
    // be wrong.
    layout.anchor = epd213::Anchor::top_left;
    layout.ink = red ? epd213::Color::red : epd213::Color::black;
    const epd213::TextFont font(epd213::font24);
    const epd213::TextMetrics size = epd213::measure_text("Hi", font, layout);
    // Whole-number division rounds the margin down: an advance of 33 on a width of 250 gives x =
    // 108, leaving 109 on the right. The tool has to round the same way for the planes to match.
    epd213::draw_text(canvas, (p.shape.width - size.advance.width) / 2,
                      (p.shape.height - size.advance.height) / 2, "Hi", font, layout);
    const std::vector<Sent> sent = wire(run.vcd);
    const auto n = static_cast<std::size_t>(p.shape.plane_bytes());
    EXPECT_EQ(last_write(sent, p.black_plane(), n), plane(canvas.frame(), 0));
    if (red) {
      EXPECT_EQ(last_write(sent, p.red_plane(), n), plane(canvas.frame(), 1));
    }
    ASSERT_FALSE(sent.empty());
    // The two controller families use different codes: 0x07 is deep sleep on the UC8151, where
    // 0x10 starts a data transfer, while 0x10 is deep sleep on the SSD16xx. Being last also shows
    // that nothing is sent to the panel after it was put to sleep.
    EXPECT_EQ(sent.back().command, p.uc8151() ? 0x07 : 0x10);  // deep sleep last
    EXPECT_NE(run.process.err.find(" 0 driver errors"), std::string::npos) << run.process.err;
    // The simulated glass, 1:1 at the panel's size (black/white panels: raw/ in grey), where
    // the controller's own waveform drives it (the test's waveform drives only one transition).
    const std::vector<fs::path> raw = tool_files::raw_pictures(run.dir);
    // One refresh leaves one picture. The check is fatal because raw[0] is read below.
    ASSERT_EQ(raw.size(), 1u);
    if (!red && p.waveform_bytes == 0) {
      int width = 0, height = 0;
      std::vector<std::uint8_t> grey;
      ASSERT_TRUE(golden::read_png(raw[0].string(), width, height, grey));
      // The sizes are settled before the loop, which uses them both to index grey and to ask the
      // canvas for pixels.
      ASSERT_EQ(width, p.shape.width);
      ASSERT_EQ(height, p.shape.height);
      // Grey below 128 counts as black. The fatal check stops at the first wrong pixel; otherwise
      // a shifted picture could print thousands of failures.
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          ASSERT_EQ(grey[static_cast<std::size_t>(y) * width + x] < 128,
                    canvas.pixel(x, y) == epd213::Color::black)
              << x << "," << y;
    }
  }
}

// EPD213_PANEL chooses the panel when --panel is not given; --panel wins over it.
TEST(Panels, TheEnvironmentChoosesThePanelAndTheOptionWins) {
  // A 200 x 200 panel is used because its plane, 25 bytes x 200 rows = 5000, differs in length
  // from the 4000 bytes of the default panel. The length of the write then tells which panel was
  // driven.
  const Panel &square = panel_table::row("154-ssd1681");
  const auto n = static_cast<std::size_t>(square.shape.plane_bytes());
  const ToolRun env = run_tool("env-panel", {"clear"}, {"EPD213_PANEL=154-ssd1681"});
  ASSERT_EQ(env.process.status, 0) << env.process.err;
  // A set bit is white, so a cleared plane is 0xFF throughout.
  EXPECT_EQ(last_write(wire(env.vcd), 0x24, n), std::vector<std::uint8_t>(n, 0xFF));
  // An empty result means that no 0x24 write of 4000 bytes was found: the default panel's plane
  // was not sent as well.
  EXPECT_EQ(last_write(wire(env.vcd), 0x24, 4000), std::vector<std::uint8_t>{});

  // The variable holds an id that doesn't exist. Success shows that it is not even checked when
  // --panel is given, which a valid second id could not show.
  const ToolRun option =
      run_tool("env-panel-option", {"clear", "--panel", "213-ssd1680"}, {"EPD213_PANEL=nope"});
  ASSERT_EQ(option.process.status, 0) << option.process.err;
  EXPECT_EQ(last_write(wire(option.vcd), 0x24, 4000), std::vector<std::uint8_t>(4000, 0xFF));
  EXPECT_NE(option.process.err.find(" 0 driver errors"), std::string::npos) << option.process.err;
}

// --no-fit: a picture of the glass's size lands pixel for pixel, one pixel off either side is
// refused (the bad cases below).
TEST(Panels, NoFitTakesAPictureOfTheGlassSize) {
  const fs::path files = test_dir("nofit-files");
  const Panel &square = panel_table::row("154-ssd1681");
  tool_files::Glass glass(200 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) glass[y * 200 + x] = x < y;  // a triangle: shows x vs y mix-ups
  write_file(files / "p.png", tool_files::black_and_white_png(200, 200, glass));
  const ToolRun run = run_tool("nofit", {"show", (files / "p.png").string(), "--no-fit", "--dither",
                                         "threshold", "--panel", square.id});
  ASSERT_EQ(run.process.status, 0) << run.process.err;
  epd213::Canvas canvas(square.shape);
  // A new canvas is white, so setting the black half of the triangle is enough.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      if (x < y) canvas.set_pixel(x, y, epd213::Color::black);
  const auto n = static_cast<std::size_t>(square.shape.plane_bytes());
  EXPECT_EQ(last_write(wire(run.vcd), 0x24, n), plane(canvas.frame(), 0));
}

// A picture of another size is fitted into the panel's glass: a square on the 400 x 300 glass
// fills its middle 300 columns.
TEST(Panels, ShowFitsAPictureIntoThePanelsGlass) {
  const fs::path files = test_dir("fit-panel-files");
  write_file(files / "square.png",
             tool_files::black_and_white_png(50, 50, tool_files::Glass(50 * 50, true)));
  const Panel &large = panel_table::row("420-ssd1683");
  const ToolRun run = run_tool("fit-panel", {"show", (files / "square.png").string(), "--dither",
                                             "threshold", "--panel", large.id});
  ASSERT_EQ(run.process.status, 0) << run.process.err;
  epd213::Canvas expected(large.shape);
  // The 50 x 50 square grows by 300 / 50 = 6 to 300 x 300, which leaves (400 - 300) / 2 = 50 white
  // columns on each side.
  expected.rectangle({50, 0, 300, 300}, epd213::Color::black, epd213::Fill::solid);
  const auto n = static_cast<std::size_t>(large.shape.plane_bytes());
  EXPECT_EQ(last_write(wire(run.vcd), 0x24, n), plane(expected.frame(), 0));
}

// A colour picture on the tri-colour panel: its red parts go to the red plane, the rest is black
// and white; on a black/white panel the red is as dark as its grey level makes it.
TEST(Panels, ShowPutsARedPicturesRedOnTheRedPlane) {
  const fs::path files = test_dir("red-files");
  png_files::Picture png;
  // Exactly the size of the glass, so no scaling takes place and picture and canvas coordinates
  // are the same.
  png.width = 250;
  png.height = 122;
  png.color_type = PNG_COLOR_TYPE_RGB;
  epd213::Canvas expected(panel_table::row("213-ssd1680-bwr").shape);
  for (int y = 0; y < 122; ++y)
    for (int x = 0; x < 250; ++x) {
      // A red block of 100 x 60 at the top left and a black one of 100 x 42 at the bottom right.
      // They don't overlap, so red and black are never both true for a pixel.
      const bool red = x < 100 && y < 60, black = x >= 150 && y >= 80;
      // Red, green and blue in turn: a red pixel becomes 255, 0, 0, a black one 0, 0, 0 and the
      // others 255, 255, 255.
      png.samples.insert(png.samples.end(), {red || !black ? 255u : 0u, !red && !black ? 255u : 0u,
                                             !red && !black ? 255u : 0u});
      if (red || black) expected.set_pixel(x, y, red ? epd213::Color::red : epd213::Color::black);
    }
  write_file(files / "red.png", png_files::write(png));
  const ToolRun run = run_tool("show-red", {"show", (files / "red.png").string(), "--dither",
                                            "threshold", "--panel", "213-ssd1680-bwr"});
  ASSERT_EQ(run.process.status, 0) << run.process.err;
  const std::vector<Sent> sent = wire(run.vcd);
  EXPECT_EQ(last_write(sent, 0x24, 4000), plane(expected.frame(), 0));
  EXPECT_EQ(last_write(sent, 0x26, 4000), plane(expected.frame(), 1));

  // Without --panel the same file goes to the default black/white panel.
  const ToolRun bw =
      run_tool("show-red-bw", {"show", (files / "red.png").string(), "--dither", "threshold"});
  ASSERT_EQ(bw.process.status, 0) << bw.process.err;
  // Pure red has a grey level of about 54 or 76 of 255 under the usual weightings, well on the
  // dark side, so the red block is expected to turn black along with the black one.
  epd213::Canvas dark;
  for (int y = 0; y < 122; ++y)
    for (int x = 0; x < 250; ++x)
      if (expected.pixel(x, y) != epd213::Color::white) dark.set_pixel(x, y, epd213::Color::black);
  EXPECT_EQ(last_write(wire(bw.vcd), 0x24, 4000), plane(dark.frame(), 0));
}

// ---------------------------------------------------------------------------------------------
// Bad input: one line, its status, nothing on the wire.

using tool_files::BadCase;

// Makes the files that the rows of kBadCases name with "@/", and the balanced waveform that
// AGoodWaveformIsSentAndTheEnvironmentsIdIsNamed sends.
void make_files(const fs::path &dir) {
  // Lengths on and to either side of the 70 bytes the ssd1675a panel takes, so a check that is off
  // by one shows up.
  write_file(dir / "w70.bin", Bytes(70, 0));
  write_file(dir / "w69.bin", Bytes(69, 0));
  write_file(dir / "w71.bin", Bytes(71, 0));
  // LUT 0, group 0, phase A at VSH1 for 1 frame, nothing to balance it.
  Bytes unbalanced(70, 0);
  // One byte holds four phases of two bits, phase A in the top pair: 0x40 is 01 00 00 00. Byte 35
  // is the frame count of phase A, so the sum is +1 x 1 = 1, the number the refusal quotes.
  unbalanced[0] = 0x40;
  unbalanced[35] = 1;
  write_file(dir / "w70-unbalanced.bin", unbalanced);
  // The same, balanced by phase B at VSL for 1 frame.
  Bytes balanced = unbalanced;
  // 0x60 is 01 10 00 00: phase B gets the opposite voltage, and byte 36 gives it one frame too.
  // The sum is 1 - 1 = 0, so the waveform is accepted.
  balanced[0] = 0x60;
  balanced[36] = 1;
  write_file(dir / "w70-balanced.bin", balanced);
  // A folder with a file's name, to tell "it is a directory" from "no such file".
  fs::create_directories(dir / "folder.bin");
  // One buffer serves the three pictures: 200 x 201 = 40200 pixels is enough for the largest, and
  // as all are white the row length used to read it doesn't matter.
  tool_files::Glass white(200 * 201, false);
  write_file(dir / "200x200.png", tool_files::black_and_white_png(200, 200, white));
  write_file(dir / "201x200.png", tool_files::black_and_white_png(201, 200, white));
  write_file(dir / "200x199.png", tool_files::black_and_white_png(200, 199, white));
}

// The ids in the order the tool prints them. Two tests compare whole messages with this text, so a
// new panel has to be added here in its place.
const char *const kKnown =
    "213-ssd1680, 213-ssd1680-hostlut, 213-ssd1675a, 213-ssd1675b, 213-ssd1680-bwr, "
    "213-uc8151d, 154-ssd1681, 290-ssd1680, 420-ssd1683";

// Each row is a name, the arguments, the exit status and the whole message; "@/" stands for the
// case's own directory. Status 64 is a wrong command line, 65 a file with wrong content, 66 a file
// that can't be read. The message "unknown" is a marker that the test replaces with a text built
// from kKnown. Names become test names, so they must be unique and hold just letters, digits and
// underscores.
const BadCase kBadCases[] = {
    {"unknown_panel", {"text", "Hi", "--panel", "213-ssd1608"}, 64, "unknown"},
    {"empty_panel",
     {"clear", "--panel="},
     64,
     "epd213: clear: empty panel id (epd213 panels lists them)"},
    {"panel_option_of_panels",
     {"panels", "--panel", "213-ssd1680"},
     64,
     "epd213: panels: unknown option '--panel'"},
    {"waveform_missing",
     {"clear", "--panel", "213-ssd1675a"},
     64,
     "epd213: clear: panel 213-ssd1675a needs --waveform FILE, a waveform of 70 bytes from its "
     "maker; epd213 ships none"},
    {"waveform_not_needed",
     {"clear", "--waveform", "@/w70.bin"},
     64,
     "epd213: clear: panel 213-ssd1680 holds its own waveform: leave out --waveform"},
    {"waveform_one_short",
     {"clear", "--panel", "213-ssd1675a", "--waveform", "@/w69.bin"},
     65,
     "epd213: clear: waveform '@/w69.bin' is 69 bytes, panel 213-ssd1675a's controller takes "
     "exactly 70"},
    {"waveform_one_long",
     {"clear", "--panel", "213-ssd1675a", "--waveform", "@/w71.bin"},
     65,
     "epd213: clear: waveform '@/w71.bin' is 71 bytes, panel 213-ssd1675a's controller takes "
     "exactly 70"},
    {"waveform_other_controllers",
     {"clear", "--panel", "213-ssd1675b", "--waveform", "@/w70.bin"},
     65,
     "epd213: clear: waveform '@/w70.bin' is 70 bytes, panel 213-ssd1675b's controller takes "
     "exactly 100"},
    {"waveform_not_balanced",
     {"clear", "--panel", "213-ssd1675a", "--waveform", "@/w70-unbalanced.bin"},
     65,
     "epd213: clear: waveform not DC balanced: LUT 0 sums to 1 (voltage x frames); refused, as "
     "it would harm the panel"},
    {"waveform_missing_file",
     {"clear", "--panel", "213-ssd1675a", "--waveform", "@/none.bin"},
     66,
     "epd213: clear: cannot read waveform '@/none.bin': no such file"},
    {"waveform_folder",
     {"clear", "--panel", "213-ssd1675a", "--waveform", "@/folder.bin"},
     66,
     "epd213: clear: cannot read waveform '@/folder.bin': it is a directory, not a file"},
    {"red_on_black_white",
     {"text", "Hi", "--color", "red"},
     64,
     "epd213: text: red asked of panel 213-ssd1680, which shows black and white only"},
    {"bad_colour",
     {"text", "Hi", "--color", "blue"},
     64,
     "epd213: text: bad colour 'blue' (black or red)"},
    {"partial_on_tri_colour",
     {"text", "Hi", "--panel", "213-ssd1680-bwr", "--refresh", "partial"},
     64,
     "epd213: text: panel 213-ssd1680-bwr has no partial refresh (it makes full)"},
    {"region_off_square_right",
     {"show", "@/200x200.png", "--panel", "154-ssd1681", "--region", "200,0,1,1"},
     64,
     "epd213: show: bad region '200,0,1,1': it lies wholly off the glass (200 x 200)"},
    {"no_fit_one_wider",
     {"show", "@/201x200.png", "--no-fit", "--panel", "154-ssd1681"},
     65,
     "epd213: show: the picture is 201 x 200, panel 154-ssd1681's glass 200 x 200: --no-fit "
     "takes a picture of the glass's size"},
    {"no_fit_one_lower",
     {"show", "@/200x199.png", "--no-fit", "--panel", "154-ssd1681"},
     65,
     "epd213: show: the picture is 200 x 199, panel 154-ssd1681's glass 200 x 200: --no-fit "
     "takes a picture of the glass's size"},
    {"no_fit_other_panel",
     {"show", "@/200x200.png", "--no-fit"},
     65,
     "epd213: show: the picture is 200 x 200, panel 213-ssd1680's glass 250 x 122: --no-fit "
     "takes a picture of the glass's size"},
    {"x_offset_not_0_or_8",
     {"clear", "--x-offset", "4"},
     64,
     "epd213: clear: bad x offset '4' (0 or 8 sources)"},
    {"x_offset_without_room",
     {"clear", "--x-offset", "8", "--panel", "154-ssd1681"},
     64,
     "epd213: clear: panel 154-ssd1681 has no revision that moves the picture "
     "(PanelConfig::x_offset 8 is for the 2.13\" and 2.9\" SSD1680 glass)"},
    {"vcom_too_large",
     {"clear", "--vcom", "256"},
     64,
     "epd213: clear: bad VCOM '256' (a whole number, 0 .. 255)"},
    {"vcom_negative",
     {"clear", "--vcom", "-1"},
     64,
     "epd213: clear: bad VCOM '-1' (a whole number, 0 .. 255)"},
};

class BadPanelInput : public testing::TestWithParam<BadCase> {};

TEST_P(BadPanelInput, OneLineItsStatusAndNothingSent) {
  const BadCase &c = GetParam();
  // Each case gets its own input directory, so cases can run at the same time. The prefix keeps it
  // apart from the output directory, which is named after the case alone.
  const fs::path files = test_dir(std::string("panel-files-") + c.name);
  make_files(files);
  const ToolRun run = run_tool(c.name, tool_files::with_files(c.args, files));
  EXPECT_EQ(run.process.status, c.status);
  const std::string expected =
      std::string(c.message) == "unknown"
          ? std::string("epd213: text: unknown panel '213-ssd1608' (--panel); known panels: ") +
                kKnown
          : tool_files::with_files(c.message, files);
  // The whole of standard error is compared, so an extra line, from the tool or the simulator,
  // fails the test too.
  EXPECT_EQ(run.process.err, expected + "\n");
  EXPECT_EQ(run.process.out, "");
  EXPECT_FALSE(fs::exists(run.dir / "timeline.txt"));
}

INSTANTIATE_TEST_SUITE_P(Tool, BadPanelInput, testing::ValuesIn(kBadCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The waveform on the good side of each refusal above is taken and sent with command 0x32,
// byte for byte; and an unknown id in EPD213_PANEL names the variable.
TEST(Panels, AGoodWaveformIsSentAndTheEnvironmentsIdIsNamed) {
  const fs::path files = test_dir("waveform-files");
  make_files(files);
  for (const char *name : {"w70-balanced.bin"}) {
    SCOPED_TRACE(name);
    const ToolRun run =
        run_tool(std::string("waveform-") + name,
                 {"clear", "--panel", "213-ssd1675a", "--waveform", (files / name).string()});
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    std::ifstream in(files / name, std::ios::binary);
    // The inner parentheses keep this from being read as a function declaration. The stream
    // iterators take the bytes raw, so values that happen to be blanks or newlines are kept.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    EXPECT_EQ(last_write(wire(run.vcd), 0x32, 70), bytes);
  }
  // "420" begins a known id, 420-ssd1683, but is refused: an id has to match as a whole.
  const ToolRun env = run_tool("env-unknown", {"sleep"}, {"EPD213_PANEL=420"});
  EXPECT_EQ(env.process.status, 64);
  EXPECT_EQ(env.process.err,
            std::string("epd213: sleep: unknown panel '420' (EPD213_PANEL); known panels: ") +
                kKnown + "\n");
  EXPECT_FALSE(fs::exists(env.dir / "timeline.txt"));
}

}  // namespace
