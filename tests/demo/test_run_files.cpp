// The demo executable's run files while and after it runs: every file stays valid when the run
// is killed, limits end a run cleanly, and two runs with the same refreshes name their files
// the same.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "epdsim/outputs.h"
#include "epdsim/simulated_board.h"
#include "golden.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

std::string out_dir(const std::string &name) {
  std::string dir =
      std::string(EPD213_TEST_OUT) + "/run-files-" + name + "-" + std::to_string(getpid());
  fs::remove_all(dir);
  return dir;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The data lines of refreshes.tsv, each split at its tabs.
std::vector<std::vector<std::string>> table_rows(const std::string &dir) {
  std::vector<std::vector<std::string>> rows;
  const auto lines = lines_of(slurp(dir + "/refreshes.tsv"));
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> fields;
    std::istringstream in(lines[i]);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    rows.push_back(fields);
  }
  return rows;
}

// Checks that every file of the run folder is whole: text files end with a line break, every
// picture under its final name reads as a PNG of its size, every refresh in the table has
// its pictures and its raw one matches the golden glass, and the VCD holds only whole lines
// up to the last refresh.
void expect_valid_files(const std::string &dir, size_t at_least, bool killed = false) {
  const std::string table = slurp(dir + "/refreshes.tsv");
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table.back(), '\n');
  EXPECT_EQ(lines_of(table)[0],
            "number\tmode\tstart_s\tduration_s\twindow\tlink_bytes\tpicture\tcatch_up_bytes");
  const auto rows = table_rows(dir);
  EXPECT_GE(rows.size(), at_least);
  for (const char *name : {"timeline.txt", "reports.txt", "summary.txt"}) {
    const std::string text = slurp(dir + "/" + name);
    SCOPED_TRACE(name);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
  }
  std::set<std::string> listed;
  for (const auto &row : rows) {
    ASSERT_EQ(row.size(), 8u);
    SCOPED_TRACE(row[6]);
    listed.insert(row[6]);
    EXPECT_TRUE(fs::exists(dir + "/" + row[6]));
    golden::Picture actual;
    std::vector<uint8_t> grey;
    ASSERT_TRUE(golden::read_png(dir + "/raw/" + row[6], actual.width, actual.height, grey));
    actual.white.assign(grey.begin(), grey.end());
    EXPECT_TRUE(
        golden::matches(actual, golden::source_path("tests/demo/golden/" + row[6].substr(2))));
  }
  // A picture whose table line was not written yet is still whole.
  size_t pictures = 0;
  for (const std::string sub : {"", "/raw"})
    for (const auto &entry : fs::directory_iterator(dir + sub)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".png" || name[0] == '.') continue;
      ++pictures;
      int width = 0, height = 0;
      std::vector<uint8_t> grey;
      EXPECT_TRUE(golden::read_png(entry.path().string(), width, height, grey)) << name;
      EXPECT_EQ(width, sub.empty() ? 774 : 250) << name;  // scale 3, the border's margin of 4
    }
  EXPECT_GE(pictures, 2 * listed.size());
  EXPECT_LE(pictures, 2 * listed.size() + 2);

  std::string vcd = slurp(dir + "/run.vcd");
  ASSERT_FALSE(vcd.empty());
  // The wire trace goes out in large writes, which the kernel may cut short at a page when
  // the process is killed: after SIGKILL its last line may be cut, everything before it stays.
  if (killed) vcd.erase(vcd.rfind('\n') + 1);
  EXPECT_EQ(vcd.back(), '\n');
  EXPECT_EQ(vcd.rfind("$enddefinitions $end\n#0\n$dumpvars\n", 0), std::string::npos)
      << "header first";
  size_t bad = 0;
  for (const auto &line : lines_of(vcd)) {
    const bool value = line.size() == 2 && std::string("01x").find(line[0]) != std::string::npos &&
                       std::string("rdbckm").find(line[1]) != std::string::npos;
    const bool stamp = line.size() > 1 && line[0] == '#' &&
                       line.find_first_not_of("0123456789", 1) == std::string::npos;
    if (!value && !stamp && line[0] != '$') ++bad;
  }
  EXPECT_EQ(bad, 0u);
  // The trace reaches the last refresh in the table, up to the command that started it.
  const size_t last_stamp = vcd.rfind("\n#");
  ASSERT_NE(last_stamp, std::string::npos);
  ASSERT_FALSE(rows.empty());
  EXPECT_GE(std::stod(vcd.substr(last_stamp + 2)) / 1e9, std::stod(rows.back()[2]) - 0.001);
}

// Kills a paced demo run after its fourth refresh, by each signal.
TEST(RunFiles, AKilledRunLeavesEveryFileValidUpToItsLastRefresh) {
  const struct {
    const char *label;
    int signal;
    bool finished;  // the files are completed before the process ends
    int status;     // the demo catches SIGINT and SIGTERM: it sleeps the panel and exits
  } cases[] = {
      {"SIGKILL", SIGKILL, false, -1},
      {"SIGTERM", SIGTERM, true, 143},
      {"SIGINT", SIGINT, true, 130},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dir = out_dir(std::string("kill-") + c.label);
    // Paced at 20 virtual seconds a second, the run takes about two seconds.
    const pid_t pid = start_demo({"EPD213_SIM_PACE=20", "EPD213_SIM_VCD=run.vcd"}, dir);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    const epdsim::RealSleeps real;  // waits for the demo's process
    bool gone = false;
    while (table_rows(dir).size() < 4 && !(gone = has_ended(pid)) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (gone) {
      const ProgramRun run = wait_program(pid, dir);
      ADD_FAILURE() << "the demo ended before its fourth refresh, status " << run.status
                    << ", signal " << run.signal << "\n"
                    << run.err;
      continue;
    }
    kill(pid, c.signal);
    const ProgramRun run = wait_program(pid, dir);
    if (c.status < 0)
      EXPECT_EQ(run.signal, c.signal) << run.err;
    else
      EXPECT_EQ(run.status, c.status) << run.err;
    const size_t made = table_rows(dir).size();
    EXPECT_LT(made, 18u) << "killed before the end";
    expect_valid_files(dir, 4, !c.finished);
    const auto timeline = lines_of(slurp(dir + "/timeline.txt"));
    const bool ended = !timeline.empty() && timeline.back().find(" end") != std::string::npos;
    EXPECT_EQ(ended, c.finished);
    if (c.finished) {
      const std::string summary = slurp(dir + "/summary.txt");
      EXPECT_NE(run.err.find(summary), std::string::npos) << "the final summary\n" << run.err;
      EXPECT_NE(summary.find(std::to_string(made) + " refreshes"), std::string::npos) << summary;
    }
  }
}

// Files that cannot be written (here: a file size limit of 3000 bytes, which most scaled
// pictures of partial refreshes and the later lines of the timeline pass) leave the program
// running; the summary line and summary.txt say how many pictures and lines are missing and
// why, and EPD213_SIM_STRICT=1 makes the run fail.
TEST(RunFiles, FilesThatCannotBeWrittenAreCountedAndStrictRunsFail) {
  for (const char *strict : {"0", "1"}) {
    SCOPED_TRACE(std::string("EPD213_SIM_STRICT=") + strict);
    const std::string dir = out_dir(std::string("file-limit-") + strict);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const rlimit small{3000, old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);  // inherited by the demo, as is ignoring SIGXFSZ
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    const pid_t pid = start_demo({std::string("EPD213_SIM_STRICT=") + strict}, dir);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    const ProgramRun run = wait_program(pid, dir);
    EXPECT_EQ(run.out, "2.13inch epaper demo\r\nopen pi gpiochip\nout of counting\nend\n");
    EXPECT_EQ(run.status, strict[0] == '1' ? epdsim::kIncompleteExitStatus : 0) << run.err;

    int complete = 0;
    for (int n = 1; n <= 18; ++n) {
      const std::string mode = n <= 2 ? "fast" : n <= 4 || n >= 16 ? "full" : "partial";
      const std::string name = epdsim::picture_name(n, mode.c_str());
      complete += fs::exists(fs::path(dir) / name) && fs::exists(fs::path(dir) / "raw" / name);
    }
    ASSERT_LT(complete, 18);
    std::string missing = "NOT WRITTEN: ";
    missing += std::to_string(18 - complete);
    missing += " of 18 pictures, ";
    const auto lines = lines_of(run.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(missing), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find("File too large"), std::string::npos) << lines.back();
    EXPECT_NE(slurp(dir + "/summary.txt").find(missing), std::string::npos);
    EXPECT_EQ(lines.back().find(" 0 lines"), std::string::npos) << "timeline lines are missing too";
  }
}

TEST(RunFiles, LimitsEndTheRunWithOneLineCompleteFilesAndStatus124) {
  const struct {
    const char *label;
    std::string env;
    std::string line;  // the line on standard error
    size_t refreshes;
  } cases[] = {
      {"three refreshes", "EPD213_SIM_MAX_REFRESHES=3",
       "epd213 simulator: stopped after 3 refreshes (EPD213_SIM_MAX_REFRESHES=3)\n", 3},
      {"one refresh", "EPD213_SIM_MAX_REFRESHES=1",
       "epd213 simulator: stopped after 1 refresh (EPD213_SIM_MAX_REFRESHES=1)\n", 1},
      // Refreshes 1-4 start before 12 s; the 12th second passes during the fourth's busy time.
      {"twelve virtual seconds", "EPD213_SIM_MAX_SECONDS=12", "epd213 simulator: stopped at 12.",
       4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dir = out_dir("limit");
    const ProgramRun run = run_demo({c.env, "EPD213_SIM_VCD=run.vcd"}, dir);
    EXPECT_EQ(run.status, 124) << run.err;
    EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
    EXPECT_EQ(table_rows(dir).size(), c.refreshes);
    expect_valid_files(dir, c.refreshes);
    const auto timeline = lines_of(slurp(dir + "/timeline.txt"));
    ASSERT_FALSE(timeline.empty());
    EXPECT_NE(timeline.back().find(" end"), std::string::npos) << timeline.back();
    EXPECT_NE(slurp(dir + "/summary.txt").find(std::to_string(c.refreshes) + " refresh"),
              std::string::npos);
  }
}

TEST(RunFiles, BadLimitOrPaceStopsAtTheStartWithStatus2) {
  const struct {
    const char *env;
    const char *message;
  } cases[] = {
      {"EPD213_SIM_MAX_REFRESHES=0", "bad EPD213_SIM_MAX_REFRESHES '0'"},
      {"EPD213_SIM_MAX_REFRESHES=-3", "bad EPD213_SIM_MAX_REFRESHES '-3'"},
      {"EPD213_SIM_MAX_REFRESHES=5x", "bad EPD213_SIM_MAX_REFRESHES '5x'"},
      {"EPD213_SIM_MAX_SECONDS=0", "bad EPD213_SIM_MAX_SECONDS '0'"},
      {"EPD213_SIM_MAX_SECONDS=nan", "bad EPD213_SIM_MAX_SECONDS 'nan'"},
      {"EPD213_SIM_PACE=fast", "bad EPD213_SIM_PACE 'fast'"},
      {"EPD213_SIM_PACE=-1", "bad EPD213_SIM_PACE '-1'"},
      {"EPD213_SIM_KEEP=-1", "bad EPD213_SIM_KEEP '-1'"},
      {"EPD213_SIM_KEEP=some", "bad EPD213_SIM_KEEP 'some'"},
      {"EPD213_SIM_KEEP=1000000001", "bad EPD213_SIM_KEEP '1000000001'"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.env);
    const std::string dir = out_dir("bad-limit");
    const ProgramRun run = run_demo({c.env}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir + "/refreshes.tsv"));
  }
}

// EPD213_SIM_KEEP=N keeps the pictures of the last N of the demo's 18 refreshes: at 18 and
// above (and by default) every one, with the summary line of a run without the limit; at 17
// the first one goes, and the summary says so. The table and the timeline keep every refresh.
TEST(RunFiles, KeepHoldsThePicturesOfTheLastNRefreshes) {
  const std::string plain_dir = out_dir("keep-default");
  const ProgramRun plain = run_demo({}, plain_dir);
  ASSERT_EQ(plain.status, 0);
  const std::string plain_summary = lines_of(plain.err).back();
  const struct {
    const char *keep;
    int kept_from;  // the first refresh whose picture is in the folder (19: none)
    const char *clause;
  } cases[] = {
      {"EPD213_SIM_KEEP=1000000000", 1, nullptr},
      {"EPD213_SIM_KEEP=all", 1, nullptr},
      {"EPD213_SIM_KEEP=18", 1, nullptr},
      {"EPD213_SIM_KEEP=17", 2,
       "; 1 picture dropped, those of the last 17 refreshes kept (EPD213_SIM_KEEP=17); the run's "
       "files weigh "},
      {"EPD213_SIM_KEEP=1", 18,
       "; 17 pictures dropped, those of the last 1 refresh kept (EPD213_SIM_KEEP=1); the run's "
       "files weigh "},
      {"EPD213_SIM_KEEP=0", 19,
       "; 18 pictures dropped, none kept (EPD213_SIM_KEEP=0); the run's files weigh "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keep);
    const std::string dir = out_dir("keep");
    const ProgramRun run = run_demo({c.keep}, dir);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out, plain.out);
    const auto rows = table_rows(dir);
    ASSERT_EQ(rows.size(), 18u);
    for (const auto &row : rows) {
      SCOPED_TRACE(row[6]);
      const bool kept = std::stoi(row[0]) >= c.kept_from;
      EXPECT_EQ(fs::exists(dir + "/" + row[6]), kept);
      EXPECT_EQ(fs::exists(dir + "/raw/" + row[6]), kept);
    }
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'),
              std::count(plain.err.begin(), plain.err.end(), '\n'));
    const std::string summary = lines_of(run.err).back();
    EXPECT_EQ(slurp(dir + "/summary.txt"), summary + "\n");
    if (!c.clause) {
      // The folder's name aside, the summary line of a run without the limit.
      EXPECT_EQ(summary.substr(0, summary.find("; files in ")),
                plain_summary.substr(0, plain_summary.find("; files in ")));
      EXPECT_EQ(summary.find("dropped"), std::string::npos) << summary;
      continue;
    }
    const size_t at = summary.find(c.clause);
    ASSERT_NE(at, std::string::npos) << summary;
    // What the files weigh: those in the folder, within the rounding and the run page's last
    // rewrite after the summary was written.
    const double reported_kb = std::stod(summary.substr(at + std::strlen(c.clause)));
    uint64_t bytes = 0;
    for (const auto &entry : fs::recursive_directory_iterator(dir))
      if (entry.is_regular_file()) bytes += entry.file_size();
    EXPECT_NEAR(reported_kb, static_cast<double>(bytes) / 1e3, 2.0) << summary;
    EXPECT_NE(summary.find(" kB", at), std::string::npos) << summary;
  }
}

// A folder that cannot be made costs the run its files, not its work.
TEST(RunFiles, AFolderThatCannotBeMadeLeavesTheRunWithoutFiles) {
  const std::string dir = out_dir("no-folder");
  const ProgramRun run = run_demo({"EPD213_SIM_OUT=/proc/epd213-run"}, dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "2.13inch epaper demo\r\nopen pi gpiochip\nout of counting\nend\n");
  EXPECT_NE(run.err.find("epd213 simulator: cannot create /proc/epd213-run/raw"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("no output files"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("18 refreshes"), std::string::npos) << run.err;
}

// Names carry no times: two runs give the same file names and the same pictures, and a second
// run into the same folder leaves nothing of the first.
TEST(RunFiles, TwoRunsGiveTheSameNamesAndFiles) {
  const std::string a = out_dir("same-a");
  const std::string b = out_dir("same-b");
  ASSERT_EQ(run_demo({}, a).status, 0);
  ASSERT_EQ(run_demo({"EPD213_SIM_MAX_REFRESHES=2"}, b).status, 124);
  ASSERT_EQ(run_demo({}, b).status, 0);
  auto names = [](const std::string &dir) {
    std::set<std::string> out;
    for (const auto &entry : fs::recursive_directory_iterator(dir))
      out.insert(fs::relative(entry.path(), dir).string());
    return out;
  };
  const auto in_a = names(a);
  EXPECT_EQ(in_a, names(b));
  EXPECT_EQ(in_a.count("0018-full.png"), 1u);
  EXPECT_EQ(in_a.count("raw/0005-partial.png"), 1u);
  for (const auto &name : in_a) {
    // The summary (also on the run page) and standard error name the folder.
    if (name == "summary.txt" || name == "index.html" || name == "stderr.txt" ||
        fs::is_directory(fs::path(a) / name))
      continue;
    SCOPED_TRACE(name);
    EXPECT_TRUE(slurp((fs::path(a) / name).string()) == slurp((fs::path(b) / name).string()));
  }
}

}  // namespace
