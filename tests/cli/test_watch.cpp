// epd213 watch on the simulated board: a file written in place and a file renamed over it are
// shown, only what changed being refreshed; a damaged file is reported in one line and the
// glass keeps the last good picture; SIGINT and SIGTERM end it with the panel asleep.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jpeg_files.h"
#include "run_program.h"
#include "tool_files.h"

namespace {

namespace fs = std::filesystem;
using png_files::Bytes;
using tool_files::Glass;
using tool_files::kH;
using tool_files::kW;

// The glass with a black rectangle on white.
Glass with_box(int x0, int y0, int w, int h) {
  Glass g(kW * kH, false);
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) g[y * kW + x] = true;
  return g;
}

Bytes png_of(const Glass &g) { return tool_files::black_and_white_png(kW, kH, g); }

// Lines of a file that start with `prefix`.
std::vector<std::string> lines_of(const fs::path &file, const std::string &prefix) {
  std::istringstream in(slurp(file.string()));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

// A running `epd213 watch FILE`, its run files and what it printed in `dir`.
class Watch {
 public:
  // Starts watching files/picture.png, which holds `first` (when not empty) beforehand.
  Watch(const std::string &name, const Bytes &first, const std::vector<std::string> &extra = {},
        const std::vector<std::string> &env = {})
      : dir_(tool_files::test_dir("watch-" + name)), file_(dir_ / "files" / "picture.png") {
    fs::create_directories(dir_ / "files");
    if (!first.empty()) tool_files::write_file(file_, first);
    run_dir_ = dir_ / "run";
    std::vector<std::string> args = {"watch", file_.string(), "--dither", "threshold"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = start_program(EPD213_TOOL_PATH, args, env, run_dir_.string());
  }
  ~Watch() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait_program(pid_, run_dir_.string());
    }
  }
  Watch(const Watch &) = delete;
  Watch &operator=(const Watch &) = delete;

  const fs::path &file() const { return file_; }
  const fs::path &dir() const { return dir_; }

  std::vector<std::string> shown() const { return lines_of(run_dir_ / "stdout.txt", "shown "); }
  std::vector<std::string> errors() const {
    return lines_of(run_dir_ / "stderr.txt", "epd213: watch: ");
  }
  // Waits until `count` pictures were shown (or errors reported); false after 30 s.
  bool wait_shown(std::size_t count) const {
    return wait([&] { return shown().size() >= count; });
  }
  bool wait_errors(std::size_t count) const {
    return wait([&] { return errors().size() >= count; });
  }

  // Ends it with `signal` (0: waits for it to end by itself); its exit status.
  ProgramRun stop(int signal) {
    if (signal != 0) ::kill(pid_, signal);
    ProgramRun run = wait_program(pid_, run_dir_.string());
    pid_ = -1;
    return run;
  }

  // The 1:1 pictures of the glass after each refresh, in order.
  std::vector<fs::path> pictures() const { return tool_files::raw_pictures(run_dir_); }
  Glass glass() const {
    const auto p = pictures();
    return p.empty() ? Glass{} : tool_files::read_glass(p.back());
  }
  // The timeline's events in order, each its first word after the time.
  std::vector<std::string> events() const { return tool_files::timeline_events(run_dir_); }

 private:
  template <typename Done>
  static bool wait(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  fs::path dir_;
  fs::path file_;
  fs::path run_dir_;
  pid_t pid_ = -1;
};

// Writes a new file beside `target`, then renames it over `target`, as renderers should.
void replace(const fs::path &target, const Bytes &bytes) {
  const fs::path temporary = target.parent_path() / ".picture.png.new";
  tool_files::write_file(temporary, bytes);
  fs::rename(temporary, target);
}

void expect_asleep_at_end(const Watch &watch) {
  const std::vector<std::string> events = watch.events();
  const auto last_refresh = std::find(events.rbegin(), events.rend(), "refresh");
  const auto last_sleep = std::find(events.rbegin(), events.rend(), "deep-sleep");
  ASSERT_NE(last_sleep, events.rend()) << "no deep sleep";
  EXPECT_LT(last_sleep, last_refresh) << "deep sleep after the last refresh";
}

TEST(Watch, AFileWrittenInPlaceIsShownAgainWithAPartialRefreshOfWhatChanged) {
  Watch watch("in-place", {});
  // The file does not exist yet: reported once, then shown when it appears.
  ASSERT_TRUE(watch.wait_errors(1));
  tool_files::write_file(watch.file(), png_of(with_box(10, 10, 30, 30)));
  ASSERT_TRUE(watch.wait_shown(1));
  const Glass second = with_box(100, 50, 20, 20);
  tool_files::write_file(watch.file(), png_of(second));
  ASSERT_TRUE(watch.wait_shown(2));
  // Written in place, the next picture must wait until this one was read: a write that truncates
  // the file while watch reads it would be a damaged picture (renaming a new file over it
  // avoids that).
  const Glass third = with_box(200, 100, 8, 8);
  tool_files::write_file(watch.file(), png_of(third));
  ASSERT_TRUE(watch.wait_shown(3));
  const ProgramRun run = watch.stop(SIGTERM);
  EXPECT_EQ(run.status, 143);
  const std::vector<std::string> shown = watch.shown();
  ASSERT_EQ(shown.size(), 3u);
  const std::string name = "shown '" + watch.file().string() + "': ";
  EXPECT_EQ(shown[0], name + "full refresh of the whole glass");
  // The box moved: the old one cleared, the new one drawn, as one window or two.
  EXPECT_EQ(shown[1].rfind(name + "partial refresh of ", 0), 0u) << shown[1];
  EXPECT_EQ(shown[2].rfind(name + "partial refresh of ", 0), 0u) << shown[2];
  EXPECT_EQ(watch.pictures().size(), 3u);
  EXPECT_EQ(watch.glass(), third);
  EXPECT_EQ(watch.errors(),
            std::vector<std::string>{"epd213: watch: cannot read '" + watch.file().string() +
                                     "': no such file; the glass keeps the last picture"});
  expect_asleep_at_end(watch);
}

TEST(Watch, AFileRenamedOverItIsShown) {
  Watch watch("renamed", png_of(with_box(0, 0, 50, 50)));
  ASSERT_TRUE(watch.wait_shown(1));
  const Glass next = with_box(60, 20, 40, 40);
  replace(watch.file(), png_of(next));
  ASSERT_TRUE(watch.wait_shown(2));
  replace(watch.file(), png_of(next));  // the same picture again sends nothing
  // A JPEG renamed over the PNG's name is shown too: the format is told by the content.
  jpeg_files::Picture photo = jpeg_files::uniform(kW, kH, jpeg_files::Kind::gray, {255});
  for (int y = 40; y < 80; ++y)
    for (int x = 150; x < 230; ++x) photo.samples[static_cast<std::size_t>(y) * kW + x] = 0;
  replace(watch.file(), jpeg_files::write(photo));
  ASSERT_TRUE(watch.wait_shown(3));
  EXPECT_EQ(watch.glass(), with_box(150, 40, 80, 40));
  EXPECT_EQ(watch.pictures().size(), 3u) << "the same picture again refreshed nothing";
  EXPECT_EQ(watch.shown().size(), 3u);
  EXPECT_EQ(watch.stop(SIGTERM).status, 143);
  EXPECT_TRUE(watch.errors().empty());
  expect_asleep_at_end(watch);
}

TEST(Watch, ADamagedFileIsReportedOnceAndTheGlassKeepsTheLastGoodPicture) {
  const Glass good = with_box(30, 30, 60, 40);
  Watch watch("damaged", png_of(good));
  ASSERT_TRUE(watch.wait_shown(1));
  Bytes half = png_of(with_box(0, 0, 250, 122));
  half.resize(half.size() / 2);
  replace(watch.file(), half);
  ASSERT_TRUE(watch.wait_errors(1));
  jpeg_files::Picture photo = jpeg_files::uniform(64, 64, jpeg_files::Kind::ycbcr, {9, 9, 9});
  Bytes cut_jpeg = jpeg_files::write(photo);
  cut_jpeg.resize(cut_jpeg.size() / 2);
  replace(watch.file(), cut_jpeg);
  ASSERT_TRUE(watch.wait_errors(2));
  replace(watch.file(), cut_jpeg);  // the same error again is not repeated
  const Glass next = with_box(100, 0, 10, 122);
  replace(watch.file(), png_of(next));
  ASSERT_TRUE(watch.wait_shown(2));
  EXPECT_EQ(watch.stop(SIGINT).status, 130);
  const std::string file = watch.file().string();
  EXPECT_EQ(watch.errors(),
            (std::vector<std::string>{
                "epd213: watch: cannot read '" + file +
                    "': the PNG file is truncated; the glass keeps the last picture",
                "epd213: watch: cannot read '" + file +
                    "': the JPEG file is truncated; the glass keeps the last picture"}));
  const std::vector<fs::path> pictures = watch.pictures();
  ASSERT_EQ(pictures.size(), 2u) << "the damaged files refreshed nothing";
  EXPECT_EQ(tool_files::read_glass(pictures[0]), good);
  EXPECT_EQ(tool_files::read_glass(pictures[1]), next);
}

TEST(Watch, SignalsEndItWithThePanelAsleep) {
  for (const auto &[signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(signal);
    Watch watch(std::string("signal-") + std::to_string(signal), png_of(with_box(5, 5, 5, 5)));
    ASSERT_TRUE(watch.wait_shown(1));
    const ProgramRun run = watch.stop(signal);
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.signal, 0);
    EXPECT_TRUE(watch.errors().empty()) << watch.errors().front();
    EXPECT_EQ(watch.pictures().size(), 1u);
    expect_asleep_at_end(watch);
    EXPECT_NE(run.err.find(" 0 driver errors"), std::string::npos) << run.err;
  }
}

// A signal during a refresh (raised by the simulated board at a virtual time within the first
// full refresh) ends it at its next safe point, with the panel asleep and one line.
TEST(Watch, ASignalDuringARefreshEndsItWithThePanelAsleep) {
  Watch watch("signal-mid-refresh", png_of(with_box(5, 5, 5, 5)), {},
              {"EPD213_SIM_SIGNAL=TERM@1.0"});
  const ProgramRun run = watch.stop(0);  // no signal from here: the board raises it
  EXPECT_EQ(run.status, 143);
  EXPECT_EQ(watch.errors(), std::vector<std::string>{"epd213: watch: stopped on request, with "
                                                     "the panel idle"});
  EXPECT_EQ(watch.pictures().size(), 1u);
  expect_asleep_at_end(watch);
}

// --every reads the file again although no change was reported: here a writer keeps the file
// open, so no close-after-write event comes.
TEST(Watch, EveryReadsTheFileWithoutAnEvent) {
  Watch watch("every", png_of(with_box(5, 5, 5, 5)), {"--every", "0.2"});
  ASSERT_TRUE(watch.wait_shown(1));
  const Bytes next = png_of(with_box(50, 50, 50, 50));
  std::FILE *open_file = std::fopen(watch.file().c_str(), "r+b");
  ASSERT_NE(open_file, nullptr);
  ASSERT_EQ(std::fwrite(next.data(), 1, next.size(), open_file), next.size());
  std::fflush(open_file);
  ASSERT_TRUE(watch.wait_shown(2));
  std::fclose(open_file);
  EXPECT_EQ(watch.stop(SIGTERM).status, 143);
  EXPECT_EQ(watch.glass(), with_box(50, 50, 50, 50));
}

}  // namespace
