// A run set up from the environment: the demo executable, or any program on the simulated
// board that does not set the board up itself. This is the simulator's program face: the one
// place that decides how such a run ends (a bad setting, a limit, a stop signal). The board,
// the model and the writer of the run's files only return errors.
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "board_state.h"
#include "epdsim/outputs.h"
#include "epdsim/panel.h"
#include "epdsim/simulated_board.h"

namespace epdsim {

volatile std::sig_atomic_t g_stop_signal = 0;

namespace {

void say(const std::string &text) { std::fprintf(stderr, "epd213 simulator: %s\n", text.c_str()); }

uint64_t wall_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

std::string seconds(uint64_t ns) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(ns) / 1e9);
  return buf;
}

extern "C" void on_stop_signal(int sig) {
  // A second signal ends the run at once.
  std::signal(sig, SIG_DFL);
  g_stop_signal = sig;
}

// The run's limits and pace, and its stop signals, checked after each call the board records
// (and at each line read, when a limit or the pace needs it).
class RunControl final : public CallSink {
 public:
  RunControl(SimulatedBoard &board, const OutputConfig &config)
      : board_(board), config_(config), pace_wall_start_(config.pace > 0 ? wall_ns() : 0) {}
  void call(const Call &) override { check(); }
  void tick() override { check(); }
  bool needs_ticks() const { return config_.max_ns > 0 || config_.pace > 0; }
  // The run is ending (its files being completed): no more checks.
  void end() { ending_ = true; }

 private:
  void check() {
    if (ending_) return;
    const size_t refreshes = board_.refresh_count();
    if (config_.max_refreshes && refreshes >= config_.max_refreshes)
      stop("stopped after " + std::to_string(refreshes) +
           (refreshes == 1 ? " refresh" : " refreshes") +
           " (EPD213_SIM_MAX_REFRESHES=" + std::to_string(config_.max_refreshes) + ")");
    if (const int sig = g_stop_signal) end_by_signal(sig);
    const uint64_t now = board_.now_ns();
    if (config_.max_ns && now >= config_.max_ns) {
      char limit[32];
      std::snprintf(limit, sizeof limit, "%g", static_cast<double>(config_.max_ns) / 1e9);
      stop("stopped at " + seconds(now) + " s virtual (EPD213_SIM_MAX_SECONDS=" + limit + ")");
    }
    if (config_.pace > 0) pace(now);
  }

  // Virtual time follows the wall clock at the pace asked for.
  void pace(uint64_t now) {
    if (now - pace_checked_ns_ < 1'000'000) return;
    pace_checked_ns_ = now;
    const uint64_t due =
        pace_wall_start_ + static_cast<uint64_t>(static_cast<double>(now) / config_.pace);
    const uint64_t wall = wall_ns();
    if (due <= wall + 1'000'000) return;
    const uint64_t wait = due - wall;
    timespec ts{static_cast<time_t>(wait / 1'000'000'000u),
                static_cast<long>(wait % 1'000'000'000u)};
    const RealSleeps real;  // past the catchers of a program linked with the simulated board
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR && !g_stop_signal) {
    }
  }

  // A limit: one line, then the files are completed at exit.
  [[noreturn]] void stop(const std::string &why) {
    ending_ = true;
    say(why);
    std::exit(kLimitExitStatus);
  }

  // The files completed, the summary, then death by the signal.
  [[noreturn]] void end_by_signal(int sig) {
    ending_ = true;
    if (Error e = board_.finish_outputs(); !e.ok()) say(e.message());
    std::fprintf(stderr, "%s\n", board_.summary_line(config_).c_str());
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(128 + sig);
  }

  SimulatedBoard &board_;
  OutputConfig config_;
  bool ending_ = false;
  uint64_t pace_wall_start_;
  uint64_t pace_checked_ns_ = 0;
};

OutputConfig &run_config() {
  static OutputConfig config;
  return config;
}

std::unique_ptr<RunControl> &control() {
  static std::unique_ptr<RunControl> c;
  return c;
}

// The board the environment's run is on (the default board).
SimulatedBoard *g_run_board = nullptr;

void finish_at_exit() {
  if (control()) control()->end();
  SimulatedBoard *board = g_run_board;
  if (!board || !board->outputs_started()) return;
  if (Error e = board->finish_outputs(); !e.ok()) say(e.message());
  std::fprintf(stderr, "%s\n", board->summary_line(run_config()).c_str());
  if (run_config().strict && board->missing_files().any()) {
    std::fflush(nullptr);
    std::_Exit(kIncompleteExitStatus);  // instead of the program's own status
  }
}

}  // namespace

void finish_run() { finish_at_exit(); }

void start_environment_run() {
  Result<Config> from_env = config_from_env();
  if (!from_env.ok()) {
    say(from_env.error().message());
    std::exit(2);
  }
  Config &board = *from_env;
  board.keep_recording = false;  // a long run keeps its record in its files
  SimulatedBoard &run_board = selected_board();
  run_board.reset(board);
  // On no board nothing opens, so there is no run to write.
  if (!board.board_unknown.empty()) return;

  Result<OutputConfig> from_env_outputs = output_config_from_env();
  if (!from_env_outputs.ok()) {
    say(from_env_outputs.error().message());
    std::exit(2);
  }
  OutputConfig &config = run_config();
  config = *from_env_outputs;
  if (config.dir.empty())
    say("no output files (EPD213_SIM_OUT is empty)");
  else
    say("outputs of this run go to " + std::filesystem::absolute(config.dir).string());
  if (Error e = run_board.start_outputs(config); !e.ok()) {
    // The program still runs, as on a board; only its files are missing.
    say(e.message() + "; no output files");
    config.dir.clear();
    config.vcd_path.clear();
    (void)run_board.start_outputs(config);
  }
  g_run_board = &run_board;
  control() = std::make_unique<RunControl>(run_board, config);
  BoardState &s = run_board.state();
  s.control = control().get();
  s.control_ticks = control()->needs_ticks();
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
      std::signal(sig, on_stop_signal);
  }
  std::atexit(finish_at_exit);
}

}  // namespace epdsim
