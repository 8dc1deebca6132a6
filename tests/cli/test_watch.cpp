// epd213 watch on the simulated board: a file written in place and a file renamed over it are
// shown, only what changed being refreshed; a damaged file is reported in one line and the
// glass keeps the last good picture; SIGINT and SIGTERM end it with the panel asleep.
//
// Where a test must know that watch did nothing, it waits until watch is idle: every inotify
// event read (the queue of its inotify descriptor, borrowed through pidfd_getfd, is empty) and
// blocked in poll() again (/proc/PID/syscall), which also tells the timeout it waits with.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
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
  // Starts watching files/picture.png, which holds `first` (when not empty) beforehand; `as`
  // names the file on the command line instead: an absolute path, or one relative to the run's
  // folder, where the tool runs.
  Watch(const std::string &name, const Bytes &first, const std::vector<std::string> &extra = {},
        const std::vector<std::string> &env = {}, const std::string &as = {})
      : dir_(tool_files::test_dir("watch-" + name)), file_(dir_ / "files" / "picture.png") {
    fs::create_directories(dir_ / "files");
    run_dir_ = dir_ / "run";
    std::string argument = file_.string();
    if (!as.empty()) {
      argument = as;
      file_ = as[0] == '/' ? fs::path(as) : run_dir_ / as;
      if (as[0] != '/') fs::create_directories(file_.parent_path());
    }
    if (!first.empty()) tool_files::write_file(file_, first);
    std::vector<std::string> args = {"watch", argument, "--dither", "threshold"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = start_program(EPD213_TOOL_PATH, args, env, run_dir_.string());
  }
  ~Watch() {
    if (events_fd_ >= 0) ::close(events_fd_);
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
  // Waits until `count` pictures were shown (or errors reported); false after 10 s.
  bool wait_shown(std::size_t count) const {
    return wait([&] { return shown().size() >= count; });
  }
  bool wait_errors(std::size_t count) const {
    return wait([&] { return errors().size() >= count; });
  }

  // Whether this system lets a parent see what its child waits for: a copy of watch's inotify
  // descriptor (pidfd_getfd) and /proc/PID/syscall.
  bool can_look() {
#ifdef EPD213_TESTS_UNDER_QEMU
    // Under qemu-user /proc/PID/syscall shows the emulator's own system calls, not watch's.
    return false;
#endif
    if (events_fd_ < 0 && !borrow_events_fd()) return false;
    std::ifstream in(fs::path("/proc") / std::to_string(pid_) / "syscall");
    std::string word;
    return static_cast<bool>(in >> word);
  }

  // Waits until watch has read every event so far and waits for the next one in poll(); the
  // timeout it waits with, in milliseconds (-1: none). nullopt once it ended; a failure after
  // 10 s. can_look() first.
  std::optional<int> idle() {
    if (events_fd_ < 0 && !borrow_events_fd()) return std::nullopt;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (has_ended(pid_)) return std::nullopt;
      int queued = -1;
      if (::ioctl(events_fd_, FIONREAD, &queued) == 0 && queued == 0)
        if (const std::optional<int> timeout = poll_timeout()) return timeout;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "watch did not wait idle in poll() within 10 s";
    return std::nullopt;
  }

  pid_t pid() const { return pid_; }
  bool ended() const { return has_ended(pid_); }

  // Ends it with `signal` (0: waits up to 10 s for it to end by itself, then kills it); its
  // exit status.
  ProgramRun stop(int signal) {
    if (signal != 0) ::kill(pid_, signal);
    if (signal == 0 && !wait([&] { return has_ended(pid_); })) {
      ADD_FAILURE() << "still running after 10 s";
      ::kill(pid_, SIGKILL);
    }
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
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // A copy of watch's inotify descriptor (the same queue), found among its descriptors.
  bool borrow_events_fd() {
    const fs::path fds = fs::path("/proc") / std::to_string(pid_) / "fd";
    for (int tries = 0; tries < 3000 && events_fd_ < 0 && !has_ended(pid_); ++tries) {
      std::error_code error;
      for (const auto &entry : fs::directory_iterator(fds, error)) {
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable) != "anon_inode:inotify") continue;
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd < 0) return false;
        events_fd_ = static_cast<int>(
            ::syscall(SYS_pidfd_getfd, pidfd, std::stoi(entry.path().filename().string()), 0));
        ::close(pidfd);
        return events_fd_ >= 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // The timeout of the poll() of watch's two descriptors that it is blocked in, or nullopt
  // while it is elsewhere.
  std::optional<int> poll_timeout() const {
    std::ifstream in(fs::path("/proc") / std::to_string(pid_) / "syscall");
    long number = -1;
    unsigned long long fds = 0, nfds = 0, timeout = 0;
    if (!(in >> number >> std::hex >> fds >> nfds >> timeout) || nfds != 2) return std::nullopt;
#ifdef SYS_poll
    if (number == SYS_poll) return static_cast<int>(static_cast<std::uint32_t>(timeout));
#endif
    if (number != SYS_ppoll) return std::nullopt;
    if (timeout == 0) return -1;
    timespec ts{};
    const iovec local{&ts, sizeof ts};
    // NOLINTNEXTLINE(performance-no-int-to-ptr): an address in watch's memory
    const iovec remote{reinterpret_cast<void *>(timeout), sizeof ts};
    if (::process_vm_readv(pid_, &local, 1, &remote, 1, 0) != sizeof ts) return std::nullopt;
    return static_cast<int>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
  }

  fs::path dir_;
  fs::path file_;
  fs::path run_dir_;
  pid_t pid_ = -1;
  int events_fd_ = -1;
};

// Writes a new file beside `target`, then renames it over `target`, as renderers should.
void replace(const fs::path &target, const Bytes &bytes) {
  const fs::path temporary = target.parent_path() / ".picture.png.new";
  tool_files::write_file(temporary, bytes);
  fs::rename(temporary, target);
}

constexpr const char *kCannotLook = "this system does not show a parent what its child waits for";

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

// The same error after a good picture is a new event: reported again.
TEST(Watch, TheSameErrorAfterAGoodPictureIsReportedAgain) {
  Watch watch("error-again", png_of(with_box(5, 5, 5, 5)));
  ASSERT_TRUE(watch.wait_shown(1));
  Bytes cut = png_of(with_box(0, 0, 250, 122));
  cut.resize(cut.size() / 2);
  replace(watch.file(), cut);
  ASSERT_TRUE(watch.wait_errors(1));
  replace(watch.file(), png_of(with_box(20, 20, 5, 5)));
  ASSERT_TRUE(watch.wait_shown(2));
  replace(watch.file(), cut);
  ASSERT_TRUE(watch.wait_errors(2));
  EXPECT_EQ(watch.stop(SIGTERM).status, 143);
  const std::string line = "epd213: watch: cannot read '" + watch.file().string() +
                           "': the PNG file is truncated; the glass keeps the last picture";
  EXPECT_EQ(watch.errors(), (std::vector<std::string>{line, line}));
  EXPECT_EQ(watch.pictures().size(), 2u);
}

// Only events that name the file count: other files of the folder written, renamed into it,
// named like it, show nothing. The file itself changes meanwhile without an event (a writer
// keeps it open), so a picture shown for another file's event would be the new one.
TEST(Watch, OtherFilesOfTheFolderShowNothing) {
  Watch watch("other-files", png_of(with_box(5, 5, 5, 5)));
  ASSERT_TRUE(watch.wait_shown(1));
  if (!watch.can_look()) GTEST_SKIP() << kCannotLook;
  const Glass next = with_box(50, 50, 50, 50);
  const Bytes next_file = png_of(next);
  std::FILE *open_file = std::fopen(watch.file().c_str(), "r+b");
  ASSERT_NE(open_file, nullptr);
  ASSERT_EQ(std::fwrite(next_file.data(), 1, next_file.size(), open_file), next_file.size());
  std::fflush(open_file);
  const fs::path folder = watch.file().parent_path();
  const Bytes other = png_of(with_box(0, 0, 250, 122));
  for (const char *name : {"picture.png.new", "picture.pn", "Picture.png", "picture.png~", "x"})
    tool_files::write_file(folder / name, other);
  tool_files::write_file(folder / "y", other);
  fs::rename(folder / "y", folder / "picture.png.renamed");
  const bool idle = watch.idle().has_value();
  // Counted before the close, whose event starts the next picture at once.
  const std::size_t shown = watch.shown().size(), pictures = watch.pictures().size();
  std::fclose(open_file);  // closed after writing: an event that names the file
  ASSERT_TRUE(idle);
  EXPECT_EQ(shown, 1u);
  EXPECT_EQ(pictures, 1u);
  ASSERT_TRUE(watch.wait_shown(2));
  EXPECT_EQ(watch.glass(), next);
  EXPECT_EQ(watch.stop(SIGTERM).status, 143);
}

// More events than the kernel queues (the queue overflowed) may have hidden one of the file:
// it is read again.
TEST(Watch, LostEventsReadTheFileAgain) {
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  long limit = 0;
  if (!(limit_file >> limit) || limit > 100000) GTEST_SKIP() << "inotify queues " << limit;
  Watch watch("overflow", png_of(with_box(5, 5, 5, 5)));
  ASSERT_TRUE(watch.wait_shown(1));
  if (!watch.can_look()) GTEST_SKIP() << kCannotLook;
  ASSERT_TRUE(watch.idle());
  const Glass next = with_box(60, 30, 20, 20);
  const Bytes next_file = png_of(next);
  std::FILE *open_file = std::fopen(watch.file().c_str(), "r+b");
  ASSERT_NE(open_file, nullptr);
  ASSERT_EQ(std::fwrite(next_file.data(), 1, next_file.size(), open_file), next_file.size());
  std::fflush(open_file);
  ASSERT_EQ(::kill(watch.pid(), SIGSTOP), 0);
  const fs::path folder = watch.file().parent_path();
  for (long i = 0; i <= limit; ++i) {  // two names in turn: the kernel merges repeats
    std::FILE *f = std::fopen((folder / (i % 2 ? "a" : "b")).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  ASSERT_EQ(::kill(watch.pid(), SIGCONT), 0);
  ASSERT_TRUE(watch.wait_shown(2));
  std::fclose(open_file);
  EXPECT_EQ(watch.glass(), next);
  EXPECT_EQ(watch.stop(SIGTERM).status, 143);
}

// --every is in seconds: the timeout watch waits with (none without it); the picture options
// reach the picture.
TEST(Watch, EveryIsTheTimeoutInSecondsAndTheOptionsApply) {
  struct Row {
    const char *name;
    std::vector<std::string> extra;
    int timeout_ms;
    unsigned level;  // of the whole picture
    bool black;      // the glass all black, else all white
  } rows[] = {
      {"no-every", {}, -1, 0, true},
      {"every-0.1", {"--every", "0.1"}, 100, 0, true},
      {"every-2.5", {"--every=2.5"}, 2500, 255, false},
      {"every-86400", {"--every", "86400"}, 86'400'000, 0, true},
      {"brightness", {"--brightness", "-255"}, -1, 255, true},
      {"contrast", {"--contrast", "0"}, -1, 0, false},  // all mid grey: white at 128
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<unsigned> levels(kW * kH, row.level);
    Watch watch(row.name, png_files::gray8(kW, kH, levels), row.extra);
    ASSERT_TRUE(watch.wait_shown(1));
    if (!watch.can_look()) GTEST_SKIP() << kCannotLook;
    const std::optional<int> timeout = watch.idle();
    ASSERT_TRUE(timeout);
    EXPECT_EQ(*timeout, row.timeout_ms);
    EXPECT_EQ(watch.glass(), Glass(kW * kH, row.black));
    EXPECT_EQ(watch.stop(SIGTERM).status, 143);
  }
}

// A program that ends at once, or fails after 10 s; "@" in its arguments and messages is the
// folder of its files, which holds good.png.
ProgramRun run_briefly(const std::string &name, std::vector<std::string> args,
                       const std::vector<std::string> &env = {}) {
  const fs::path dir = tool_files::test_dir("watch-" + name);
  fs::create_directories(dir / "files");
  tool_files::write_file(dir / "files" / "good.png", png_of(with_box(5, 5, 5, 5)));
  for (std::string &arg : args)
    if (arg.rfind('@', 0) == 0) arg = (dir / "files").string() + arg.substr(1);
  const pid_t pid = start_program(EPD213_TOOL_PATH, args, env, (dir / "run").string());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!has_ended(pid) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (!has_ended(pid)) {
    ADD_FAILURE() << "still running after 10 s";
    ::kill(pid, SIGKILL);
  }
  ProgramRun run = wait_program(pid, (dir / "run").string());
  // The folder's path as "@", copied piecewise: std::string::replace trips GCC 12's -Wrestrict.
  const std::string folder = (dir / "files").string();
  std::string err;
  std::size_t from = 0;
  for (std::size_t at; (at = run.err.find(folder, from)) != std::string::npos;
       from = at + folder.size())
    err.append(run.err, from, at - from).append("@");
  run.err = err.append(run.err, from, std::string::npos);
  return run;
}

TEST(Watch, WhatCannotBeWatchedEndsItAtOnce) {
  struct Row {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string line;  // the first line on standard error, or its start
  } rows[] = {
      {"every-below",
       {"watch", "@/good.png", "--every", "0.0999"},
       {},
       64,
       "epd213: watch: bad interval '0.0999' (seconds, 0.1 .. 86400)"},
      {"every-above",
       {"watch", "@/good.png", "--every", "86400.001"},
       {},
       64,
       "epd213: watch: bad interval '86400.001' (seconds, 0.1 .. 86400)"},
      {"every-nan",
       {"watch", "@/good.png", "--every", "nan"},
       {},
       64,
       "epd213: watch: bad interval 'nan' (seconds, 0.1 .. 86400)"},
      {"every-unit",
       {"watch", "@/good.png", "--every", "5s"},
       {},
       64,
       "epd213: watch: bad interval '5s' (seconds, 0.1 .. 86400)"},
      {"dot", {"watch", "."}, {}, 64, "epd213: watch: '.' names a folder: give a picture file"},
      {"dot-dot",
       {"watch", ".."},
       {},
       64,
       "epd213: watch: '..' names a folder: give a picture file"},
      {"folder-dot",
       {"watch", "@/."},
       {},
       64,
       "epd213: watch: '@/.' names a folder: give a picture file"},
      {"folder-dot-dot",
       {"watch", "@/.."},
       {},
       64,
       "epd213: watch: '@/..' names a folder: give a picture file"},
      {"in-a-file",
       {"watch", "@/good.png/x.png"},
       {},
       66,
       "epd213: watch: cannot watch the folder of '@/good.png/x.png': Not a directory"},
      {"no-gpiochip",
       {"watch", "@/good.png"},
       {"EPD213_SIM_FAULT=no-gpiochip"},
       2,
       "epd213: watch: "},
      {"no-panel", {"watch", "@/good.png"}, {"EPD213_SIM_FAULT=no-panel"}, 3, "epd213: watch: "},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const ProgramRun run = run_briefly(row.name, row.args, row.env);
    EXPECT_EQ(run.status, row.status);
    std::istringstream err(run.err);
    std::string first;  // the tool's first line, past the simulator's
    while (std::getline(err, first) && first.rfind("epd213 simulator:", 0) == 0) {
    }
    EXPECT_EQ(first.substr(0, row.line.size()), row.line) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// The folder removed or moved away: nothing can name the file again; it ends with 66, the
// panel asleep.
TEST(Watch, TheFolderRemovedOrMovedEndsIt) {
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "moved" : "removed");
    Watch watch(moved ? "folder-moved" : "folder-removed", png_of(with_box(5, 5, 5, 5)));
    ASSERT_TRUE(watch.wait_shown(1));
    const fs::path folder = watch.file().parent_path();
    if (moved) {
      fs::rename(folder, folder.parent_path() / "elsewhere");
    } else {
      fs::remove_all(folder);
    }
    EXPECT_EQ(watch.stop(0).status, 66);
    EXPECT_EQ(watch.errors(),
              std::vector<std::string>{"epd213: watch: the folder '" + folder.string() + "' of '" +
                                       watch.file().string() + "' was removed or moved"});
    expect_asleep_at_end(watch);
  }
}

// A bare name is a file of the working folder; "/NAME" one of the root.
TEST(Watch, AFileOfTheWorkingFolderOrOfTheRoot) {
  {
    Watch watch("bare-name", png_of(with_box(5, 5, 5, 5)), {}, {}, "picture.png");
    ASSERT_TRUE(watch.wait_shown(1));
    replace(watch.file(), png_of(with_box(40, 40, 5, 5)));
    ASSERT_TRUE(watch.wait_shown(2));
    EXPECT_EQ(watch.stop(SIGTERM).status, 143);
    EXPECT_EQ(watch.glass(), with_box(40, 40, 5, 5));
  }
  const std::string root_file = "/epd213-watch-test-" + std::to_string(::getpid()) + ".png";
  ASSERT_FALSE(fs::exists(root_file));
  Watch watch("root", {}, {}, {}, root_file);
  ASSERT_TRUE(watch.wait_errors(1));
  EXPECT_EQ(watch.stop(SIGTERM).status, 143);
  EXPECT_EQ(watch.errors(), std::vector<std::string>{"epd213: watch: cannot read '" + root_file +
                                                     "': no such file; the glass keeps the last "
                                                     "picture"});
}

// Each picture's line names what show() did; the panel sleeps after each.
TEST(Watch, EachLineSaysWhatWasRefreshedAndWhy) {
  Watch watch("lines", png_of(Glass(kW * kH, false)));
  ASSERT_TRUE(watch.wait_shown(1));
  std::vector<Glass> pictures = {
      with_box(20, 42, 10, 8),    // one area
      with_box(200, 106, 10, 8),  // that one cleared, one far from it: two windows
      with_box(0, 0, 250, 100),   // most of the glass: a clean-up
  };
  for (int i = 1; i <= 6; ++i) pictures.push_back(with_box(10 * i, 0, 250 - 10 * i, 100));
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    replace(watch.file(), png_of(pictures[i]));
    ASSERT_TRUE(watch.wait_shown(i + 2));
  }
  EXPECT_EQ(watch.stop(SIGTERM).status, 143);
  const std::string name = "shown '" + watch.file().string() + "': ";
  std::vector<std::string> expected = {
      name + "full refresh of the whole glass",
      name + "partial refresh of 20,42,10,8 in 1 window",
      name + "partial refresh of 20,42,190,72 in 2 windows",
      name + "full refresh of 0,0,250,114 in 1 window, a large change",
  };
  expected.insert(expected.end(), 5, "");
  expected.push_back(name + "full refresh of 50,0,10,106 in 1 window, after 5 partial ones");
  const std::vector<std::string> shown = watch.shown();
  ASSERT_EQ(shown.size(), expected.size());
  for (std::size_t i = 0; i < shown.size(); ++i)
    EXPECT_TRUE(expected[i].empty() || shown[i] == expected[i]) << shown[i];
  // Every refresh is followed by a deep sleep before the next one.
  std::string order;
  for (const std::string &event : watch.events())
    if (event == "refresh" || event == "deep-sleep") order += event == "refresh" ? 'R' : 's';
  EXPECT_EQ(order, [&] {
    std::string alternate;
    for (std::size_t i = 0; i < shown.size(); ++i) alternate += "Rs";
    return alternate;
  }());
}

// A failure of the panel on a later picture ends it with 3, as on the first one. The SPI write
// that fails is the first of the second picture: the first one from which on failing writes
// still let the first picture be shown and watch wait.
TEST(Watch, APanelFailureOnALaterPictureEndsIt) {
  const Bytes first = png_of(with_box(5, 5, 5, 5));
  const auto fault = [](int n) { return "EPD213_SIM_FAULT=spi-write-fails:" + std::to_string(n); };
  const auto first_shown = [&](int n) {
    Watch watch("spi-fails-" + std::to_string(n), first, {}, {fault(n)});
    return watch.idle().has_value() && watch.shown().size() == 1;
  };
  {
    Watch probe("spi-fails-none", first);
    ASSERT_TRUE(probe.wait_shown(1));
    if (!probe.can_look()) GTEST_SKIP() << kCannotLook;
  }
  int fails = 1, shown = 4096;
  ASSERT_FALSE(first_shown(fails));
  ASSERT_TRUE(first_shown(shown)) << "the first picture takes more than 4096 SPI writes";
  while (shown - fails > 1) {
    const int middle = (fails + shown) / 2;
    (first_shown(middle) ? shown : fails) = middle;
  }
  Watch watch("spi-fails-later", first, {}, {fault(shown)});
  ASSERT_TRUE(watch.wait_shown(1));
  replace(watch.file(), png_of(with_box(50, 50, 5, 5)));
  EXPECT_EQ(watch.stop(0).status, 3);
  const std::vector<std::string> errors = watch.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("epd213: watch: SPI write to the panel failed", 0), 0u) << errors[0];
  EXPECT_EQ(watch.shown().size(), 1u);
}

}  // namespace
