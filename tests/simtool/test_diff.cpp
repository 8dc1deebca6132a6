// epd213-sim diff over hand-made run folders: the table, the marked pictures, the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "epdsim/render.h"
#include "golden.h"
#include "run_fixture.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// Builds pairs of run folders, runs the tool's diff command on them as a separate process, and
// checks its exit status, its output and the pictures it leaves. Most comparisons come from a
// table: each row gives run B, a damage applied after B is written, and the expected text with
// placeholders for folders known only at run time, while run A is the unchanged base run. Further
// tests look into the pixels of a marked picture, command line errors, runs of the demo and glass
// of another size. A comparison ends with status 0 for equal runs, 1 for differing ones and 2 for
// an error.
const std::string kTool = EPD213_SIM_TOOL_PATH;

// Gives a test its own folder. The names passed in this file differ, with a "usage-" prefix for
// the command line cases, so a test that empties its folder leaves the others' alone.
std::string scratch(const std::string &name) {
  return std::string(EPD213_TEST_OUT) + "/simtool-diff/" + name;
}

// Lists the pixels row by row, with x0 + w and y0 + h excluded. The order matters to callers that
// use pop_back: block(20, 30, 10, 10) ends with (28, 39) and (29, 39).
std::vector<std::pair<int, int>> block(int x0, int y0, int w, int h) {
  std::vector<std::pair<int, int>> px;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) px.emplace_back(x, y);
  return px;
}

// Run A of the table cases and the starting point for B. The order and modes fix the picture names
// 0001-full.png, 0002-fast.png and 0003-partial.png, and the partial window's text is searched for
// in refreshes.tsv, so a change here has to be carried into spoil() and the expected texts.
std::vector<FixtureRefresh> base_run() {
  return {{"full", "-", block(20, 30, 10, 10)},
          {"fast", "-", block(100, 0, 50, 2)},
          {"partial", "40,8,16,100", block(40, 8, 16, 100)}};
}

// What to do to run B after it is written.
enum class Spoil {
  none,
  remove_b,
  remove_list,
  b_is_a_file,
  bad_header,
  bad_window,
  bad_number,
  garbage_picture,
  missing_picture,
  old_columns,  // a run of an earlier version: no catch_up_bytes
};

// One comparison of base_run() as run A with `b` as run B. The damage named by `spoil` is done to
// B's folder on disk, not to the `b` list.
struct DiffCase {
  const char *name;
  std::vector<FixtureRefresh> b;
  Spoil spoil;
  // Also selects the stream that `expected` is compared with; the other stream has to be empty.
  int status;
  // Expected standard output, with A, B and OUT standing for the folders; for status 2 the
  // one line on standard error.
  std::string expected;
  // Numbers count from 1. A refresh that differs in mode or window alone is listed too, with 0
  // pixels differing, while one that exists in a single run has no picture.
  std::vector<int> marked;  // refreshes with a marked picture
};

// Replaces every placeholder, one key after another. The position moves past the inserted path, so
// the path itself is not searched again for the same key and the loop ends. With b = "/t/b",
// "<B>/raw" becomes "/t/b/raw".
std::string with_folders(std::string text, const std::string &a, const std::string &b,
                         const std::string &out) {
  for (const auto &[key, value] :
       {std::pair<std::string, std::string>{"<A>", a}, {"<B>", b}, {"<OUT>", out}})
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
      text.replace(at, key.size(), value), at += value.size();
  return text;
}

// Takes a plain function pointer, so the edits in the table have to be lambdas without captures;
// their `auto &` parameter is deduced from this signature.
std::vector<FixtureRefresh> changed(void (*edit)(std::vector<FixtureRefresh> &)) {
  auto run = base_run();
  edit(run);
  return run;
}

// Output is compared character by character, so the column widths here and in the rows below are
// part of what is tested.
const char *const kHeaderRow =
    "refresh  mode (A | B)         window (A | B)               pixels differing  marked picture\n";

// Has to stand above the INSTANTIATE_TEST_SUITE_P that uses it, because that line copies the rows
// during static initialisation, which runs in file order.
const DiffCase kCases[] = {
    {"equal",
     base_run(),
     Spoil::none,
     0,
     "equal: 3 refreshes with the same modes, windows and glass pixels\n",
     {}},
    {"equal_to_a_run_of_seven_columns",
     base_run(),
     Spoil::old_columns,
     0,
     "equal: 3 refreshes with the same modes, windows and glass pixels\n",
     {}},
    {"mode_differs",
     changed([](auto &r) { r[1].mode = "full"; }),
     Spoil::none,
     1,
     std::string(kHeaderRow) + "2        fast | full          -                            0       "
                               "          <OUT>/0002-diff.png\n"
                               "1 of 3 refreshes differ (A: <A>, B: <B>)\n",
     {2}},
    {"window_differs",
     changed([](auto &r) { r[2].window = "48,8,16,100"; }),
     Spoil::none,
     1,
     std::string(kHeaderRow) + "3        partial              40,8,16,100 | 48,8,16,100    0       "
                               "          <OUT>/0003-diff.png\n"
                               "1 of 3 refreshes differ (A: <A>, B: <B>)\n",
     {3}},
    {"pixels_differ",
     changed([](auto &r) {
       r[0].black.pop_back();  // (29, 39) turns white
       r[0].black.pop_back();  // (28, 39) turns white
       // The outermost corners of the 250 x 122 glass and a pixel near the middle turn black,
       // which would expose a comparison that stops a row or column early. With the two pixels
       // turned white above, 2 + 3 gives the 5 in the expected row.
       r[0].black.push_back({0, 0});
       r[0].black.push_back({249, 121});
       r[0].black.push_back({125, 60});
     }),
     Spoil::none,
     1,
     std::string(kHeaderRow) + "1        full                 -                            5       "
                               "          <OUT>/0001-diff.png\n"
                               "1 of 3 refreshes differ (A: <A>, B: <B>)\n",
     {1}},
    {"b_has_more_refreshes",
     changed([](auto &r) {
       // A fourth refresh without a partner in A: its pixel column shows "-", and the total counts
       // the longer run, hence "1 of 4".
       r.push_back({"full", "-", {}});
     }),
     Spoil::none,
     1,
     std::string(kHeaderRow) +
         "4        none | full          none | -                     -                 only in B\n"
         "1 of 4 refreshes differ (A: <A>, B: <B>)\n",
     {}},
    {"b_has_fewer_refreshes",
     changed([](auto &r) {
       // Drops refresh 3 while refresh 1 gets another mode. Refresh 2 stays equal and so has no
       // row, which gives "2 of 3".
       r.pop_back();
       r[0].mode = "fast";
     }),
     Spoil::none,
     1,
     std::string(kHeaderRow) +
         "1        full | fast          -                            0                 "
         "<OUT>/0001-diff.png\n"
         "3        partial | none       40,8,16,100 | none           -                 only in A\n"
         "2 of 3 refreshes differ (A: <A>, B: <B>)\n",
     {1}},
    {"missing_folder",
     base_run(),
     Spoil::remove_b,
     2,
     "epd213-sim: diff: cannot read run '<B>': no such folder\n",
     {}},
    {"not_a_run",
     base_run(),
     Spoil::remove_list,
     2,
     "epd213-sim: diff: '<B>' is not a run folder (no readable refreshes.tsv)\n",
     {}},
    {"a_file_not_a_folder",
     base_run(),
     Spoil::b_is_a_file,
     2,
     "epd213-sim: diff: '<B>' is not a folder\n",
     {}},
    {"list_without_header",
     base_run(),
     Spoil::bad_header,
     2,
     "epd213-sim: diff: '<B>/refreshes.tsv' is not a list of refreshes (its first line is not the "
     "header)\n",
     {}},
    {"malformed_window",
     base_run(),
     Spoil::bad_window,
     2,
     "epd213-sim: diff: '<B>/refreshes.tsv' line 4: window '1,2,3' is not x,y,w,h or -\n",
     {}},
    {"numbers_out_of_order",
     base_run(),
     Spoil::bad_number,
     2,
     "epd213-sim: diff: '<B>/refreshes.tsv' line 3: refresh number '7', expected 2\n",
     {}},
    {"unreadable_picture",
     base_run(),
     Spoil::garbage_picture,
     2,
     "epd213-sim: diff: cannot read '<B>/raw/0002-fast.png': not a PNG file\n",
     {}},
    {"missing_picture",
     base_run(),
     Spoil::missing_picture,
     2,
     "epd213-sim: diff: cannot read '<B>/raw/0003-partial.png': no such file\n",
     {}},
};

// Replaces the first occurrence only. A failed ASSERT leaves this helper but not its caller, so
// the test is marked as failed and still runs on.
void replace_in_file(const fs::path &path, const std::string &from, const std::string &to) {
  std::string text = slurp(path.string());
  const size_t at = text.find(from);
  // Without this check, a change in the fixture's format could leave run B undamaged unnoticed.
  ASSERT_NE(at, std::string::npos) << from << " not in " << path;
  text.replace(at, from.size(), to);
  // The temporary stream is closed at the end of this statement, so the new text is on disk before
  // the tool reads it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void spoil(Spoil how, const std::string &b) {
  const fs::path dir = b;
  switch (how) {
    case Spoil::none: break;
    case Spoil::remove_b: fs::remove_all(dir); break;
    case Spoil::remove_list: fs::remove(dir / "refreshes.tsv"); break;
    case Spoil::b_is_a_file:
      // The folder has to go first, since a file cannot be opened for writing under the name of an
      // existing folder.
      fs::remove_all(dir);
      std::ofstream(dir) << "not a folder\n";
      break;
    case Spoil::bad_header:
      replace_in_file(dir / "refreshes.tsv", "number\tmode", "nr\tmode");
      break;
    case Spoil::bad_window: replace_in_file(dir / "refreshes.tsv", "40,8,16,100", "1,2,3"); break;
    case Spoil::bad_number: replace_in_file(dir / "refreshes.tsv", "\n2\tfast", "\n7\tfast"); break;
    case Spoil::garbage_picture:
      // The file stays in place with its name, so the tool fails on the content and not on a
      // missing file.
      std::ofstream(dir / "raw" / "0002-fast.png", std::ios::trunc) << "not a picture\n";
      break;
    case Spoil::missing_picture: fs::remove(dir / "raw" / "0003-partial.png"); break;
    case Spoil::old_columns:
      replace_in_file(dir / "refreshes.tsv", "\tcatch_up_bytes\n", "\n");
      // Each call takes the first row that still has the column, so three calls serve the three
      // rows of base_run(). The tab and newline pin the match to the last field; the 100 that ends
      // the window "40,8,16,100" has a comma before it and a tab after it.
      for (int i = 0; i < 3; ++i) replace_in_file(dir / "refreshes.tsv", "\t100\n", "\n");
      break;
  }
}

// GoogleTest finds this overload by the argument's type and prints the case name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const DiffCase &c, std::ostream *os) { *os << c.name; }

class RunDiff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(RunDiff, TableStatusAndMarkedPictures) {
  const DiffCase &c = GetParam();
  const std::string root = scratch(c.name);
  const std::string a = root + "/a";
  const std::string b = root + "/b";
  // The folder the tool uses when no --out is given. It lies beside run B, not in it, so it
  // outlasts the cases that remove B.
  const std::string out = b + "-diff";
  fs::remove_all(root);
  write_fixture_run(a, base_run());
  write_fixture_run(b, c.b);
  // Has to follow the writing of B, which empties the folder and would undo the damage.
  spoil(c.spoil, b);
  // A marked picture an earlier comparison left must not survive this one.
  fs::create_directories(out);
  // No case has a ninth refresh, so the tool has no reason to write this name itself, and finding
  // it later means it was left over.
  std::ofstream(out + "/0009-diff.png") << "stale";

  const ProgramRun run = run_program(kTool, {"diff", a, b}, {}, root, Environment::inherited);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  const std::string expected = with_folders(c.expected, a, b, out);
  if (c.status == 2) {
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(run.out, "");
  } else {
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
    // Checked only after a completed comparison; on an error the test says nothing about the old
    // picture.
    EXPECT_FALSE(fs::exists(out + "/0009-diff.png"));
  }
  // Four is the longest run in the table. Numbers outside `marked` are checked too, so an unwanted
  // picture fails the test.
  for (int number = 1; number <= 4; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "/%04d-diff.png", number);
    const bool want = std::find(c.marked.begin(), c.marked.end(), number) != c.marked.end();
    EXPECT_EQ(fs::exists(out + name), want) << name;
  }
}

// The case name becomes part of the test name, so names have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RunDiff, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The marked picture: run B's glass, 3 x 3 a pixel, the changed pixels in their colours.
TEST(RunDiffPicture, MarksAddedAndRemovedInkWhereItChanged) {
  const std::string root = scratch("marked");
  fs::remove_all(root);
  auto b_run = base_run();
  b_run[0].black = block(20, 30, 10, 10);
  b_run[0].black.pop_back();              // (29, 39) white in B: ink removed
  b_run[0].black.emplace_back(200, 100);  // black in B only: ink added
  write_fixture_run(root + "/a", base_run());
  write_fixture_run(root + "/b", b_run);
  const std::string out = root + "/marks";
  // Uses the --out=DIR spelling; the test of an unwritable folder below passes the folder as a
  // separate argument.
  const ProgramRun run = run_program(kTool, {"diff", "--out=" + out, root + "/a", root + "/b"}, {},
                                     root, Environment::inherited);
  ASSERT_EQ(run.status, 1) << run.out << run.err;

  int width = 0, height = 0;
  std::vector<uint8_t> grey;
  ASSERT_TRUE(golden::read_png(out + "/0001-diff.png", width, height, grey));
  // 250 x 3 = 750 wide and 122 x 3 = 366 high.
  EXPECT_EQ(width, 750);
  EXPECT_EQ(height, 366);
  // Read as RGB to tell the marks apart.
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(golden::read_png(out + "/0001-diff.png", width, height, rgb, golden::Samples::rgb));
  auto at = [&](int x, int y) {
    // Three bytes a pixel in rows of 750: (601, 301) starts at (301 * 750 + 601) * 3 = 679053.
    const size_t i = (static_cast<size_t>(y) * 750 + x) * 3;
    return std::array<int, 3>{rgb[i], rgb[i + 1], rgb[i + 2]};
  };
  int red = 0, blue = 0, other_strong = 0;
  for (int y = 0; y < 366; ++y)
    for (int x = 0; x < 750; ++x) {
      const auto c = at(x, y);
      const bool is_red = c[0] > 0xC0 && c[1] < 0x40 && c[2] < 0x40;
      // Green is left open here, so a lighter blue counts as well.
      const bool is_blue = c[2] > 0xC0 && c[0] < 0x40;
      red += is_red;
      blue += is_blue;
      // Counts pixels outside both marks that are still dark in red or green. Zero means the
      // unchanged ink was lightened to at least 0x80 in both channels, so the marks stand out.
      other_strong += !is_red && !is_blue && (c[0] < 0x80 || c[1] < 0x80);
    }
  // One glass pixel was added and one removed, and each covers 3 x 3 = 9 picture pixels.
  EXPECT_EQ(red, 9);
  EXPECT_EQ(blue, 9);
  EXPECT_EQ(other_strong, 0) << "unchanged pixels are drawn faded";
  // The middle of the 3 x 3 square of glass pixel (200, 100), at (601, 301). Its strong red
  // channel ties red to added ink.
  const auto added = at(200 * 3 + 1, 100 * 3 + 1);
  EXPECT_GT(added[0], 0xC0);
  // The last corner of the square of (29, 39), at (89, 119). Its strong blue channel ties blue to
  // removed ink.
  const auto removed = at(29 * 3 + 2, 39 * 3 + 2);
  EXPECT_GT(removed[2], 0xC0);
  // Unchanged ink is darker than unchanged paper.
  EXPECT_LT(at(20 * 3, 30 * 3)[0], at(0, 0)[0]);
}

TEST(RunDiffPicture, AMarkedPictureThatCannotBeWrittenIsAnError) {
  const std::string root = scratch("unwritable");
  fs::remove_all(root);
  auto b_run = base_run();
  // A changed mode alone is enough to make the tool write 0002-diff.png, which is the write that
  // has to fail.
  b_run[1].mode = "full";
  write_fixture_run(root + "/a", base_run());
  write_fixture_run(root + "/b", b_run);
  // Written after the runs, because they create `root`. A plain file in the folder's place makes
  // the system report "Not a directory".
  std::ofstream(root + "/out") << "a file where the folder should be";
  const ProgramRun run =
      run_program(kTool, {"diff", "--out", root + "/out", root + "/a", root + "/b"}, {}, root,
                  Environment::inherited);
  EXPECT_EQ(run.status, 2);
  // No table may appear when a marked picture fails, so a caller does not get half a result.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "epd213-sim: diff: cannot write '" + root + "/out/0002-diff.png': Not a directory\n");
}

// One command line and its result. Folder names such as "a" are not created, so these cases expect
// the complaint about the arguments and not one about a missing folder.
struct UsageCase {
  const char *name;
  std::vector<std::string> args;
  int status;
  // Only the start is compared, which keeps the rest of the help text free to change. Empty means
  // that nothing may be printed.
  std::string out_starts;  // expected start of standard output
  std::string err;         // expected standard error, exactly
};

const UsageCase kUsage[] = {
    {"no_command", {}, 2, "", "epd213-sim: no command given (try 'epd213-sim --help')\n"},
    {"help", {"--help"}, 0, "usage: epd213-sim run [--board NAME] [--panel ID] [--out DIR] ", ""},
    {"diff_help",
     {"diff", "--help"},
     0,
     "usage: epd213-sim run [--board NAME] [--panel ID] [--out DIR] ",
     ""},
    {"unknown_command",
     {"show"},
     2,
     "",
     "epd213-sim: unknown command 'show' (try 'epd213-sim --help')\n"},
    {"one_folder",
     {"diff", "a"},
     2,
     "",
     "epd213-sim: diff: expected two run folders, got 1 (try 'epd213-sim --help')\n"},
    {"three_folders",
     {"diff", "a", "b", "c"},
     2,
     "",
     "epd213-sim: diff: expected two run folders, got 3 (try 'epd213-sim --help')\n"},
    {"unknown_option",
     {"diff", "--fuzzy", "a", "b"},
     2,
     "",
     "epd213-sim: diff: unknown option '--fuzzy' (try 'epd213-sim --help')\n"},
    {"out_without_folder",
     {"diff", "a", "b", "--out"},
     2,
     "",
     "epd213-sim: diff: --out needs a folder (try 'epd213-sim --help')\n"},
    {"empty_out",
     {"diff", "--out=", "a", "b"},
     2,
     "",
     "epd213-sim: diff: --out needs a folder (try 'epd213-sim --help')\n"},
    // A known panel is taken (the program is then started, here one that does not exist).
    {"run_panel",
     {"run", "--panel", "154-ssd1681", "--", "/nonexistent/epd213-program"},
     127,
     "",
     "epd213-sim: run: cannot run '/nonexistent/epd213-program': No such file or directory\n"},
    {"run_unknown_panel",
     {"run", "--panel=213-ssd1690", "--", "true"},
     2,
     "",
     "epd213-sim: run: unknown panel '213-ssd1690' (known: 213-ssd1680, 213-ssd1680-hostlut, "
     "213-ssd1675a, 213-ssd1675b, 213-ssd1680-bwr, 213-uc8151d, 290-ssd1680, 154-ssd1681, "
     "420-ssd1683) (try 'epd213-sim --help')\n"},
};

void PrintTo(const UsageCase &c, std::ostream *os) { *os << c.name; }

class RunDiffUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(RunDiffUsage, StatusAndMessage) {
  const UsageCase &c = GetParam();
  const ProgramRun run = run_program(kTool, c.args, {}, scratch(std::string("usage-") + c.name),
                                     Environment::inherited);
  EXPECT_EQ(run.status, c.status);
  // rfind with position 0 tries the very start only, so it serves as a "starts with" test. An
  // empty prefix matches any output, which is why the check below is needed.
  EXPECT_EQ(run.out.rfind(c.out_starts, 0), 0u) << run.out;
  if (c.out_starts.empty()) {
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(run.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunDiffUsage, ::testing::ValuesIn(kUsage),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

// Real run folders: two runs of the demo agree, and a run cut short differs by its missing
// refreshes, the way a program is checked against a kept golden run.
TEST(RunDiffOfDemoRuns, EqualRunsAndARunCutShort) {
  const std::string root = scratch("demo");
  fs::remove_all(root);
  ASSERT_EQ(run_demo({}, root + "/golden").status, 0);
  ASSERT_EQ(run_demo({}, root + "/again").status, 0);
  // The limit stops the demo after 16 of its 18 refreshes, so rows 17 and 18 exist in A alone and
  // the total reads "2 of 18". The early stop has to show as a non-zero status.
  const ProgramRun cut = run_demo({"EPD213_SIM_MAX_REFRESHES=16"}, root + "/cut");
  ASSERT_NE(cut.status, 0);

  const ProgramRun same = run_program(kTool, {"diff", root + "/golden", root + "/again"}, {}, root,
                                      Environment::inherited);
  EXPECT_EQ(same.status, 0) << same.out << same.err;
  EXPECT_EQ(same.out, "equal: 18 refreshes with the same modes, windows and glass pixels\n");
  // Equal runs leave no folder for marked pictures behind.
  EXPECT_FALSE(fs::exists(root + "/again-diff"));

  const ProgramRun differ = run_program(kTool, {"diff", root + "/golden", root + "/cut"}, {}, root,
                                        Environment::inherited);
  EXPECT_EQ(differ.status, 1) << differ.out << differ.err;
  EXPECT_EQ(
      differ.out,
      std::string(kHeaderRow) +
          "17       full | none          0,0,250,122 | none           -                 only in A\n"
          "18       full | none          0,0,250,122 | none           -                 only in A\n"
          "2 of 18 refreshes differ (A: " +
          root + "/golden, B: " + root + "/cut)\n");
}

// Glass of another size, with red: red and black differ, and the same red glass is equal.
TEST(RunDiffOfTriColourGlass, RedAndBlackDifferAtAnySize) {
  const std::string root = scratch("red");
  const auto run = [&](const std::string &name, bool red) {
    // Has to come first: it empties the folder and writes the table along with a 250 x 122 white
    // picture, which the 400 x 300 one then replaces under the same name.
    write_fixture_run(root + "/" + name, {{"full", "-", {}}});
    epdsim::View view;
    view.width = 400;
    view.height = 300;
    view.white.assign(400 * 300, 1);
    view.red.assign(400 * 300, 0);
    // Index 5 * 400 + 5 = 2005 is pixel (5, 5). It is non-white in every run, so the red plane
    // alone tells "a" from "b".
    view.white[5 * 400 + 5] = 0;
    view.red[5 * 400 + 5] = red ? 1 : 0;
    // An empty message means the picture was written. A failed ASSERT returns from the lambda
    // only, which is why the lambda returns nothing.
    ASSERT_EQ(epdsim::write_raw_png(root + "/" + name + "/raw/0001-full.png", view).message(), "");
  };
  run("a", true);
  run("same", true);
  run("b", false);
  const ProgramRun same =
      run_program(kTool, {"diff", root + "/a", root + "/same"}, {}, root, Environment::inherited);
  EXPECT_EQ(same.status, 0) << same.out << same.err;
  const ProgramRun differ =
      run_program(kTool, {"diff", root + "/a", root + "/b"}, {}, root, Environment::inherited);
  EXPECT_EQ(differ.status, 1) << differ.out << differ.err;
  // The single differing pixel is counted as 1. The leading newline places the row directly at the
  // start of a line, below the header.
  EXPECT_NE(differ.out.find("\n1        full                 -                            1      "),
            std::string::npos)
      << differ.out;
  EXPECT_TRUE(fs::exists(root + "/b-diff/0001-diff.png"));
}
