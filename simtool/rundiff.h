// Comparing two run folders of the simulator refresh by refresh: mode, window, glass pixels.
//
// A run folder holds refreshes.tsv (a header line, then one tab-separated line a refresh:
// number, mode, start_s, duration_s, window, link_bytes, picture) and raw/<picture>, the glass
// 1:1 in black and white. Times and link bytes are not compared: two runs of the same program
// can differ in pace and still show the same refreshes.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace epdsim::tool {

struct RunRefresh {
  int number = 0;
  std::string mode;
  std::string window;   // "x,y,w,h" or "-"
  std::string picture;  // file name; the 1:1 glass is raw/<picture>
};

// The refreshes of the run folder `dir`, or nothing with `error` naming the problem (a missing
// folder, a folder that is not a run, a malformed line).
std::optional<std::vector<RunRefresh>> read_run(const std::string &dir, std::string &error);

// A 1-bit picture: one value a pixel, row by row, true for white.
struct Glass {
  int width = 0;
  int height = 0;
  std::vector<bool> white;
};

// A PNG at its own size, black below half grey, or nothing with `error` naming the file and
// the cause.
std::optional<Glass> read_glass(const std::string &path, std::string &error);

struct DiffOptions {
  std::string run_a;
  std::string run_b;
  std::string out_dir;  // where the marked pictures go; empty: "<run_b>-diff" beside run_b
  int scale = 3;        // of the marked pictures
};

enum class DiffStatus { equal = 0, differ = 1, bad_input = 2 };

// Compares the runs, prints the table of differences to `out` and writes a marked picture for
// each refresh that differs in both runs. On bad_input `error` names the problem and `out` may
// hold the rows printed before it was found.
DiffStatus diff_runs(const DiffOptions &options, std::ostream &out, std::string &error);

// The folder used when DiffOptions::out_dir is empty.
std::string default_out_dir(const std::string &run_b);

}  // namespace epdsim::tool
