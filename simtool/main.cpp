// epd213-sim: tools for the simulator's run folders.
//
//   epd213-sim diff [--out DIR] RUN_A RUN_B
//
// Exit status: 0 the runs are equal, 1 they differ, 2 bad input, a marked picture that cannot
// be written, or bad usage (one line on standard error names the problem).
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "rundiff.h"

namespace {

constexpr const char *kUsage =
    "usage: epd213-sim diff [--out DIR] RUN_A RUN_B\n"
    "       epd213-sim --help\n"
    "\n"
    "diff compares two run folders of the simulated board refresh by refresh: the mode, the\n"
    "window and the glass pixels (raw/ pictures). Times and link bytes are not compared.\n"
    "It prints a table of the refreshes that differ and, for each refresh that differs in both\n"
    "runs, writes DIR/NNNN-diff.png (NNNN the refresh number): run B's glass faded, pixels\n"
    "black only in B red, pixels black only in A blue, their surroundings tinted pink; 3 pixels\n"
    "a glass pixel. DIR defaults to RUN_B-diff beside RUN_B; marked pictures of an earlier\n"
    "comparison in DIR are removed first.\n"
    "\n"
    "options:\n"
    "  --out DIR   where the marked pictures go (also --out=DIR)\n"
    "  --help      this text\n"
    "\n"
    "exit status: 0 the runs are equal, 1 they differ, 2 bad input (a missing folder, a folder\n"
    "that is not a run, an unreadable picture), a marked picture that cannot be written, or bad\n"
    "usage; one line on standard error names the problem.\n";

// The exit status of bad input and of bad usage.
constexpr int kBadInput = 2;

int usage_error(const std::string &what) {
  std::fprintf(stderr, "epd213-sim: %s (try 'epd213-sim --help')\n", what.c_str());
  return kBadInput;
}

int diff(const std::vector<std::string> &args) {
  epdsim::tool::DiffOptions options;
  std::vector<std::string> runs;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--out") {
      if (i + 1 == args.size()) return usage_error("diff: --out needs a folder");
      options.out_dir = args[++i];
    } else if (arg.rfind("--out=", 0) == 0) {
      options.out_dir = arg.substr(6);
      if (options.out_dir.empty()) return usage_error("diff: --out needs a folder");
    } else if (arg == "--") {
      runs.insert(runs.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error("diff: unknown option '" + arg + "'");
    } else {
      runs.push_back(arg);
    }
  }
  if (runs.size() != 2)
    return usage_error("diff: expected two run folders, got " + std::to_string(runs.size()));
  options.run_a = runs[0];
  options.run_b = runs[1];
  const epdsim::Result<epdsim::tool::DiffStatus> status =
      epdsim::tool::diff_runs(options, std::cout);
  std::cout.flush();
  if (!status.ok()) {
    std::fprintf(stderr, "epd213-sim: diff: %s\n", status.error().message().c_str());
    return kBadInput;
  }
  return static_cast<int>(*status);
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage_error("no command given");
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args[0] == "diff") return diff({args.begin() + 1, args.end()});
  return usage_error("unknown command '" + args[0] + "'");
}
