// Simulated boards as objects: two at once, each with its own lines, clock, model, glass and
// run files; lgpio's functions and the free test face reach the one selected.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "epdsim/simulated_board.h"
#include "link_fixture.h"

namespace fs = std::filesystem;

namespace {

class BoardObject : public simtest::Link {
 public:
  void SetUp() override {}  // each test opens the link on the board it selects

 protected:
  static fs::path out_dir(const char *name) {
    fs::path dir = fs::path(EPD213_TEST_OUT) / "board-object" / name;
    fs::remove_all(dir);
    return dir;
  }
  static std::string read_file(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(BoardObject, TwoBoardsKeepTheirOwnLinesClockModelGlassAndFiles) {
  epdsim::Config pi5;
  pi5.board = epdsim::Board::pi5;
  epdsim::SimulatedBoard a;
  epdsim::SimulatedBoard b(pi5);
  epdsim::OutputConfig files_a, files_b;
  files_a.dir = out_dir("a").string();
  files_b.dir = out_dir("b").string();
  {
    epdsim::UseBoard on(a);
    open();
  }
  {
    epdsim::UseBoard on(b);
    open(pi5);
  }
  // Each board's writer follows its own board, whichever is selected when it starts (the
  // handles the link opened are each board's own, the same numbers on both).
  ASSERT_EQ(a.start_outputs(files_a).message(), "");
  ASSERT_EQ(b.start_outputs(files_b).message(), "");
  {
    epdsim::UseBoard on(a);
    fill_ram(0x00);
    full_refresh();
    EXPECT_EQ(epdsim::refresh_count(), 1u);  // the free face reads the board selected
  }
  {
    epdsim::UseBoard on(b);
    lgGpioWrite(chip_, epdsim::kPinRst, 0);  // b's panel held in reset, nothing sent
    EXPECT_EQ(epdsim::refresh_count(), 0u);
  }
  EXPECT_EQ(a.refresh_count(), 1u);
  EXPECT_EQ(b.refresh_count(), 0u);
  EXPECT_FALSE(a.glass().is_white(0, 0));
  EXPECT_TRUE(b.glass().is_white(0, 0));
  EXPECT_EQ(a.line_level(epdsim::kPinRst), 1);
  EXPECT_EQ(b.line_level(epdsim::kPinRst), 0);
  // Each clock went its own way: a waited out a full refresh (3 s), b only made its calls.
  EXPECT_GT(a.now_ns(), 3'000'000'000u);
  EXPECT_LT(b.now_ns(), 1'000'000u);
  EXPECT_EQ(a.config().board, epdsim::Board::pi4);
  EXPECT_EQ(b.config().board, epdsim::Board::pi5);
  EXPECT_GT(a.recording().size(), b.recording().size());

  ASSERT_EQ(a.finish_outputs().message(), "");
  ASSERT_EQ(b.finish_outputs().message(), "");
  EXPECT_TRUE(fs::exists(fs::path(files_a.dir) / "0001-full.png"));
  EXPECT_FALSE(fs::exists(fs::path(files_b.dir) / "0001-full.png"));
  EXPECT_NE(read_file(fs::path(files_a.dir) / "summary.txt").find(": 1 refresh (1 full"),
            std::string::npos);
  EXPECT_NE(read_file(fs::path(files_b.dir) / "summary.txt").find(": 0 refreshes"),
            std::string::npos);
}

TEST_F(BoardObject, SelectionNestsAndADestroyedBoardIsLeft) {
  epdsim::reset();  // the default board, set up for tests
  epdsim::SimulatedBoard outer;
  {
    epdsim::UseBoard on_outer(outer);
    {
      epdsim::SimulatedBoard inner;
      epdsim::UseBoard on_inner(inner);
      EXPECT_EQ(&epdsim::current_board(), &inner);
      epdsim::advance_ns(5);
      EXPECT_EQ(inner.now_ns(), 5u);
    }
    EXPECT_EQ(&epdsim::current_board(), &outer);
    EXPECT_EQ(outer.now_ns(), 0u);
    epdsim::advance_ns(7);
    EXPECT_EQ(outer.now_ns(), 7u);
  }
  EXPECT_NE(&epdsim::current_board(), &outer);
  EXPECT_EQ(epdsim::now_ns(), 0u);

  // A board destroyed while selected leaves the default board current.
  auto gone = std::make_unique<epdsim::SimulatedBoard>();
  epdsim::UseBoard on_gone(*gone);
  epdsim::advance_ns(9);
  gone.reset();
  EXPECT_EQ(epdsim::now_ns(), 0u);
}

}  // namespace
