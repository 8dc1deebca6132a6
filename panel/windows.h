// The planner of the RAM windows that carry a picture's changes to the panel before one refresh.
#pragma once

#include <cstdint>
#include <vector>

namespace epd213::detail {

// A RAM window's addressing (ram_x_range to write_bw_ram and the data/command write before
// the data) costs about as much link time as this many data bytes in a run: 14 one-byte
// transfers at about 18 us each against 1 us a data byte. Separate windows pay off when they
// save more bytes than that (bench/show_clock measures it).
inline constexpr int kWindowCost = 250;
inline constexpr int kMaxWindows = 16;

// Changed cells of the panel's RAM: rows g0..g1 (its gates), bytes b0..b1 of 8 sources each.
struct Cells {
  int g0, g1, b0, b1;
  int bytes() const { return (g1 - g0 + 1) * (b1 - b0 + 1); }
  friend bool operator==(const Cells &, const Cells &) = default;
};

// The cells that cover both.
inline Cells covering(const Cells &a, const Cells &b) {
  return {a.g0 < b.g0 ? a.g0 : b.g0, a.g1 > b.g1 ? a.g1 : b.g1, a.b0 < b.b0 ? a.b0 : b.b0,
          a.b1 > b.b1 ? a.b1 : b.b1};
}

// The link cost of writing `windows`: their bytes and kWindowCost for each.
int link_cost(const std::vector<Cells> &windows);

// The windows, at most `max_windows` (1 .. kMaxWindows), that cover every changed cell for the
// least link cost of the plans below; none when nothing changed. `changed` holds a flag for each
// cell, gate row after gate row of `row_bytes`. The plan is the cheapest of the pairwise merge of
// each byte band's runs and the two two-level cuts: gate rows into groups, each group's bytes into
// windows, or bytes into groups, each group's gate rows into windows, every window shrunk to
// the changes it holds. Each cut is the cheapest of its kind among those that cut only between
// lines that differ, while an axis has at most 48 runs of equal changed lines; beyond that the
// runs nearest each other are taken together. So the plan never costs more than the merge's.
std::vector<Cells> plan_windows(const std::vector<std::uint8_t> &changed, int rows, int row_bytes,
                                int max_windows);

}  // namespace epd213::detail
