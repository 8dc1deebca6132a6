// epd213-sim: tools for the simulated board.
//
//   epd213-sim run [--board NAME] [--panel ID] [--out DIR] [--wiring reset=N,dc=N,busy=N] --
//                  PROGRAM [ARGS]
//   epd213-sim diff [--out DIR] RUN_A RUN_B
//
// run: the program's own exit status (126/127 when it cannot be started, 2 bad usage).
// diff: 0 the runs are equal, 1 they differ, 2 bad input, a marked picture that cannot be
// written, or bad usage (one line on standard error names the problem).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "epdsim/board.h"
#include "epdsim/panel.h"
#include "rundiff.h"

namespace {

// Parses the command line of two commands and returns the process's exit status. The run path
// checks its options, finds the preload library, hands the settings over through environment
// variables and then replaces this process with the program, so it returns only for help or on
// failure. The diff path collects two folders and an optional output folder, passes them to the
// comparison and turns its status into the exit code. Bad usage on either path goes through one
// helper that prints a single line and yields 2.
constexpr const char *kUsage =
    "usage: epd213-sim run [--board NAME] [--panel ID] [--out DIR] [--wiring reset=N,dc=N,busy=N] "
    "-- PROGRAM [ARGS...]\n"
    "       epd213-sim diff [--out DIR] RUN_A RUN_B\n"
    "       epd213-sim --help\n"
    "\n"
    "run starts PROGRAM with the simulated board behind the kernel's devices: /dev/gpiochipN\n"
    "(GPIO uAPI v2 and v1) and /dev/spidevB.C are emulated in the program (LD_PRELOAD), its\n"
    "clocks and sleeps run on the board's virtual clock, and the panel model writes the run's\n"
    "files as in a simulator build. Any dynamically linked program: the REAL build with the\n"
    "real lgpio, Python with spidev and gpiod, C, ... (not static programs or raw system\n"
    "calls). The EPD213_SIM_* variables mean what they mean there; the options set four:\n"
    "  --board NAME   EPD213_SIM_BOARD: pi3, zero, pi4 (default), pi5-2023, pi5, pi5-ubuntu,\n"
    "                 pi5-moved, cm5, other\n"
    "  --panel ID     EPD213_SIM_PANEL: the panel on the wires, e.g. 154-ssd1681 (default\n"
    "                 213-ssd1680)\n"
    "  --out DIR      EPD213_SIM_OUT: the folder for the run's files (empty: none)\n"
    "  --wiring reset=N,dc=N,busy=N   EPD213_SIM_WIRING: the GPIO lines the panel is wired to\n"
    "                 (default reset=17,dc=25,busy=24)\n"
    "Exit status: the program's; 127 it was not found, 126 it could not be started, 2 bad\n"
    "usage.\n"
    "\n"
    "diff compares two run folders of the simulated board refresh by refresh: the mode, the\n"
    "window and the glass pixels (raw/ pictures). Times and link bytes are not compared.\n"
    "It prints a table of the refreshes that differ and, for each refresh that differs in both\n"
    "runs, writes DIR/NNNN-diff.png (NNNN the refresh number): run B's glass faded, pixels\n"
    "black only in B red, pixels black only in A blue, their surroundings tinted pink; 3 pixels\n"
    "a glass pixel. DIR defaults to RUN_B-diff beside RUN_B; marked pictures of an earlier\n"
    "comparison in DIR are removed first.\n"
    "\n"
    "diff options:\n"
    "  --out DIR   where the marked pictures go (also --out=DIR)\n"
    "  --help      this text\n"
    "\n"
    "exit status: 0 the runs are equal, 1 they differ, 2 bad input (a missing folder, a folder\n"
    "that is not a run, an unreadable picture), a marked picture that cannot be written, or bad\n"
    "usage; one line on standard error names the problem.\n";

// The exit status of bad input and of bad usage.
constexpr int kBadInput = 2;

// Returns the status instead of exiting, so callers can print and leave in one return statement.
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
      // The folder must be a separate following argument here; the check keeps the increment below
      // from reading past the end.
      if (i + 1 == args.size()) return usage_error("diff: --out needs a folder");
      options.out_dir = args[++i];
    } else if (arg.rfind("--out=", 0) == 0) {
      options.out_dir = arg.substr(6);
      if (options.out_dir.empty()) return usage_error("diff: --out needs a folder");
    } else if (arg == "--") {
      // Everything after the separator is a folder, even a name that starts with a dash; the + 1
      // skips the separator itself.
      runs.insert(runs.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error("diff: unknown option '" + arg + "'");
    } else {
      runs.push_back(arg);
    }
  }
  // Checked only after the whole line is read, so options may stand before, between or after the
  // folders.
  if (runs.size() != 2)
    return usage_error("diff: expected two run folders, got " + std::to_string(runs.size()));
  options.run_a = runs[0];
  options.run_b = runs[1];
  const epdsim::Result<epdsim::tool::DiffStatus> status =
      epdsim::tool::diff_runs(options, std::cout);
  // Pushes the table out before an error line may go to standard error, so the two appear in
  // order.
  std::cout.flush();
  if (!status.ok()) {
    std::fprintf(stderr, "epd213-sim: diff: %s\n", status.error().message().c_str());
    return kBadInput;
  }
  // The enum's numeric value is the exit status, so renumbering it changes what calling scripts
  // see.
  return static_cast<int>(*status);
}

// The kernel door's library: beside this program (the build tree), or where it is installed.
std::string kernel_library() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The link names the running executable itself, so the lookup works whatever the current folder
  // is and however the program was found. The error_code overloads report failure without
  // throwing, and an empty result tells the caller that no library was found.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path dir = self.parent_path();
  for (const fs::path &candidate :
       {dir / "libepd213_kernel.so", dir / ".." / EPD213_LIBDIR / "epd213" / "libepd213_kernel.so"})
    if (fs::exists(candidate, ec)) return fs::canonical(candidate, ec).string();
  return {};
}

// "reset=N,dc=N,busy=N" in any order, each once, N a GPIO line number.
bool wiring_valid(const std::string &text) {
  std::vector<std::string> seen;
  size_t begin = 0;
  // The <= lets a trailing comma produce one more, empty item, which is then rejected for having
  // no equals sign; an empty text fails the same way.
  while (begin <= text.size()) {
    // The last item has no comma, so find gives npos and min picks the text's end. For
    // "reset=17,dc=25,busy=24" the items end at 8, 14 and 22, and begin then becomes 23, past the
    // size of 22, which stops the loop.
    const size_t end = std::min(text.find(',', begin), text.size());
    const std::string item = text.substr(begin, end - begin);
    const size_t eq = item.find('=');
    if (eq == std::string::npos) return false;
    const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
    if (name != "reset" && name != "dc" && name != "busy") return false;
    for (const std::string &s : seen)
      if (s == name) return false;
    seen.push_back(name);
    // At most three digits, so 0 to 999 pass; signs and spaces are refused.
    if (value.empty() || value.size() > 3 ||
        value.find_first_not_of("0123456789") != std::string::npos)
      return false;
    begin = end + 1;
  }
  // Only three names are accepted and repeats are refused, so a count of three means each one was
  // given.
  return seen.size() == 3;
}

int run(const std::vector<std::string> &args) {
  std::string board, out, wiring, panel;
  bool board_set = false, out_set = false, wiring_set = false, panel_set = false;
  size_t i = 0;
  // Takes an option's value from the next argument or from after the equals sign, and returns
  // false only when the next argument is missing. It advances the loop's own index, captured by
  // reference, so the value is not parsed again as an option. The flag is kept apart from the text
  // because a given but empty value, as in "--out=", must still be passed on.
  auto value = [&](const std::string &arg, const char *name, std::string &to, bool &set) {
    const std::string opt = std::string("--") + name;
    if (arg == opt) {
      if (i + 1 == args.size()) return false;
      to = args[++i];
    } else {
      to = arg.substr(opt.size() + 1);
    }
    set = true;
    return true;
  };
  for (; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--") {
      ++i;
      break;
    }
    const bool ok =
        arg == "--board" || arg.rfind("--board=", 0) == 0   ? value(arg, "board", board, board_set)
        : arg == "--out" || arg.rfind("--out=", 0) == 0     ? value(arg, "out", out, out_set)
        : arg == "--panel" || arg.rfind("--panel=", 0) == 0 ? value(arg, "panel", panel, panel_set)
        : arg == "--wiring" || arg.rfind("--wiring=", 0) == 0
            ? value(arg, "wiring", wiring, wiring_set)
            : false;
    // False has three causes: an unknown option, an option without its value, or an argument that
    // is no option at all. The last is taken as the program's name, with i left pointing at it.
    if (!ok) {
      if (arg.size() > 1 && arg[0] == '-' && arg.rfind("--board", 0) != 0 &&
          arg.rfind("--out", 0) != 0 && arg.rfind("--wiring", 0) != 0 &&
          arg.rfind("--panel", 0) != 0)
        return usage_error("run: unknown option '" + arg + "'");
      if (arg.size() > 1 && arg[0] == '-') return usage_error("run: " + arg + " needs a value");
      break;  // the program, without a "--" before it
    }
  }
  if (i >= args.size()) return usage_error("run: no program given (epd213-sim run -- PROGRAM)");
  // Filled only to check the name; the program receives the name itself through the environment.
  epdsim::Board b{};
  if (board_set && !epdsim::board_from_name(board.c_str(), b))
    return usage_error(
        "run: unknown board '" + board +
        "' (known: pi3, zero, pi4, pi5-2023, pi5, pi5-ubuntu, pi5-moved, cm5, other)");
  if (panel_set && !epdsim::find_panel(panel))
    return usage_error("run: unknown panel '" + panel + "' (known: " + epdsim::panel_ids() + ")");
  if (wiring_set && !wiring_valid(wiring))
    return usage_error("run: bad wiring '" + wiring +
                       "' (reset=N,dc=N,busy=N, e.g. reset=17,dc=25,busy=24)");
  const std::string library = kernel_library();
  // Stops here because the dynamic linker merely warns about a preload it cannot open and would
  // start the program without the simulated board.
  if (library.empty()) {
    std::fprintf(stderr,
                 "epd213-sim: run: the kernel door's library (libepd213_kernel.so) is "
                 "missing beside epd213-sim and in its lib/epd213 folder\n");
    return 2;
  }
  // Only options that were given overwrite a variable; otherwise a value already in the caller's
  // environment reaches the program unchanged.
  if (board_set) setenv("EPD213_SIM_BOARD", board.c_str(), 1);
  if (out_set) setenv("EPD213_SIM_OUT", out.c_str(), 1);
  if (panel_set) setenv("EPD213_SIM_PANEL", panel.c_str(), 1);
  if (wiring_set) setenv("EPD213_SIM_WIRING", wiring.c_str(), 1);
  std::string preload = library;
  // Libraries the caller already preloads are kept, after this one, so this one's symbols are
  // found first: "/x/a.so" becomes "<library>:/x/a.so".
  if (const char *old = std::getenv("LD_PRELOAD"); old && *old) preload += std::string(":") + old;
  setenv("LD_PRELOAD", preload.c_str(), 1);
  std::vector<char *> argv;
  // The pointers refer to strings in args, which must stay unchanged until execvp; the array has
  // to end with a null pointer.
  for (size_t k = i; k < args.size(); ++k) argv.push_back(const_cast<char *>(args[k].c_str()));
  argv.push_back(nullptr);
  // Searches PATH when the name has no slash, and returns only if the program could not be
  // started.
  execvp(argv[0], argv.data());
  // Saved at once, since the printing below may change errno and the exit status depends on it.
  const int err = errno;
  std::fprintf(stderr, "epd213-sim: run: cannot run '%s': %s\n", argv[0], std::strerror(err));
  return err == ENOENT ? 127 : 126;
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage_error("no command given");
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The command word is dropped, so each handler sees only its own arguments.
  if (args[0] == "diff") return diff({args.begin() + 1, args.end()});
  if (args[0] == "run") return run({args.begin() + 1, args.end()});
  return usage_error("unknown command '" + args[0] + "'");
}
