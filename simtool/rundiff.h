// Comparing two run folders of the simulator refresh by refresh: mode, window, glass pixels.
//
// A run folder holds refreshes.tsv (a header line, then one tab-separated line a refresh:
// number, mode, start_s, duration_s, window, link_bytes, picture, catch_up_bytes; runs of
// earlier versions lack the last) and raw/<picture>, the glass 1:1 in black and white. Times and
// link bytes are not compared: two runs of the same program can differ in pace and still show the
// same refreshes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "epdsim/error.h"

namespace epdsim::tool {

struct RunRefresh {
  int number = 0;
  std::string mode;
  std::string window;   // "x,y,w,h" or "-"
  std::string picture;  // file name; the 1:1 glass is raw/<picture>
};

// The refreshes of the run folder `dir`, or an error naming the problem (a missing folder, a
// folder that is not a run, a malformed line).
Result<std::vector<RunRefresh>> read_run(const std::string &dir);

// A run's picture of the glass as 1 bit a pixel: one value a pixel, row by row, true for white;
// on a tri-colour glass also true for red in `red` (else empty).
struct GlassPicture {
  int width = 0;
  int height = 0;
  std::vector<bool> white;
  std::vector<bool> red;
  bool differs(size_t i, const GlassPicture &other) const {
    return white[i] != other.white[i] || is_red(i) != other.is_red(i);
  }
  bool is_red(size_t i) const { return !red.empty() && red[i]; }
};

// A PNG at its own size, black below half grey (and red where it is red), or an error naming the
// file and the cause.
Result<GlassPicture> read_glass(const std::string &path);

struct DiffOptions {
  std::string run_a;
  std::string run_b;
  std::string out_dir;  // where the marked pictures go; empty: "<run_b>-diff" beside run_b
  int scale = 3;        // of the marked pictures
};

enum class DiffStatus { equal = 0, differ = 1 };

// Compares the runs, prints the table of differences to `out` and writes a marked picture for
// each refresh that differs in both runs. On an error (bad input) `out` may hold the rows
// printed before it was found.
Result<DiffStatus> diff_runs(const DiffOptions &options, std::ostream &out);

// The folder used when DiffOptions::out_dir is empty.
std::string default_out_dir(const std::string &run_b);

}  // namespace epdsim::tool
