#include "windows.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <numeric>

namespace epd213::detail {

namespace {

constexpr int kInf = INT_MAX / 4;
// Runs of changed lines along an axis that the cuts consider; more are joined across the
// narrowest gaps.
constexpr std::size_t kRuns = 48;

// The pairwise merge: each byte band's changed runs, runs closer than a window's cost joined,
// then the pair whose covering window costs least extra merged while that saves time or there
// are too many.
std::vector<Cells> merged(const std::vector<std::uint8_t> &changed, int rows, int row_bytes,
                          int max_windows) {
  std::vector<Cells> out;
  for (int b = 0; b < row_bytes; ++b) {
    const std::size_t first_of_band = out.size();
    for (int g = 0; g < rows; ++g) {
      if (!changed[static_cast<std::size_t>(g) * row_bytes + b]) continue;
      if (out.size() > first_of_band && g - out.back().g1 - 1 <= kWindowCost)
        out.back().g1 = g;
      else
        out.push_back({g, g, b, b});
    }
  }
  while (out.size() > 1) {
    std::size_t best_i = 0, best_j = 1;
    int best_extra = kInf;
    for (std::size_t i = 0; i < out.size(); ++i)
      for (std::size_t j = i + 1; j < out.size(); ++j) {
        const int extra =
            covering(out[i], out[j]).bytes() - out[i].bytes() - out[j].bytes() - kWindowCost;
        if (extra < best_extra) best_i = i, best_j = j, best_extra = extra;
      }
    if (best_extra > 0 && out.size() <= static_cast<std::size_t>(max_windows)) break;
    out[best_i] = covering(out[best_i], out[best_j]);
    out[best_j] = out.back();
    out.pop_back();
  }
  return out;
}

// The cells seen along two axes: lines of the outer axis across the inner one, gate rows
// across bytes or, transposed, bytes across gate rows.
struct Grid {
  const std::vector<std::uint8_t> &changed;
  int rows, row_bytes;
  bool transposed;

  int outer() const { return transposed ? row_bytes : rows; }
  int inner() const { return transposed ? rows : row_bytes; }
  bool at(int o, int i) const {
    const int g = transposed ? i : o, b = transposed ? o : i;
    return changed[static_cast<std::size_t>(g) * row_bytes + b] != 0;
  }
  Cells cells(int o0, int o1, int i0, int i1) const {
    return transposed ? Cells{i0, i1, o0, o1} : Cells{o0, o1, i0, i1};
  }
};

// Lines first..last of an axis, their changes within lo..hi of the other axis; `like_previous`
// where its lines equal the previous run's, across a gap of unchanged lines.
struct Run {
  int first, last, lo, hi;
  bool like_previous = false;
};

// Joins runs until at most kRuns are left: first across gaps between equal lines, then across
// the narrowest gaps, the leftmost of equal ones first.
void thin(std::vector<Run> &runs) {
  if (runs.size() <= kRuns) return;
  std::vector<std::size_t> gaps(runs.size() - 1);
  std::iota(gaps.begin(), gaps.end(), std::size_t{0});
  std::stable_sort(gaps.begin(), gaps.end(), [&runs](std::size_t a, std::size_t b) {
    const Run &ra = runs[a + 1], &rb = runs[b + 1];
    if (ra.like_previous != rb.like_previous) return ra.like_previous;
    return ra.first - runs[a].last < rb.first - runs[b].last;
  });
  std::vector<bool> join(runs.size() - 1);
  for (std::size_t k = 0; k < runs.size() - kRuns; ++k) join[gaps[k]] = true;
  std::vector<Run> out{runs[0]};
  for (std::size_t k = 1; k < runs.size(); ++k) {
    if (!join[k - 1]) {
      out.push_back(runs[k]);
      continue;
    }
    Run &r = out.back();
    r.last = runs[k].last;
    r.lo = std::min(r.lo, runs[k].lo);
    r.hi = std::max(r.hi, runs[k].hi);
  }
  runs = std::move(out);
}

// Costs of the best plans with at most k windows, k = 0 .. max_windows, for the runs
// (windows along the runs' axis), and the windows of the plan with at most `take` of them
// (when `windows`): `window(p, q)` gives runs p..q's window.
template <typename Window>
std::vector<int> best_plans(const std::vector<Run> &runs, int max_windows, Window window,
                            int take = 0, std::vector<Cells> *windows = nullptr) {
  const std::size_t n = runs.size();
  const auto k_max = static_cast<std::size_t>(max_windows);
  // cost[q][k]: runs before q with at most k windows; from[q][k] the first run of the last one.
  const std::size_t stride = k_max + 1;
  std::vector<int> cost((n + 1) * stride, kInf);
  std::vector<std::size_t> from(cost.size(), 0);
  const auto at = [stride](std::size_t q, std::size_t k) { return q * stride + k; };
  std::fill(cost.begin(), cost.begin() + static_cast<std::ptrdiff_t>(stride), 0);
  for (std::size_t q = 0; q < n; ++q) {
    int lo = runs[q].lo, hi = runs[q].hi;
    for (std::size_t p = q + 1; p-- > 0;) {  // runs p..q, growing leftwards
      lo = std::min(lo, runs[p].lo);
      hi = std::max(hi, runs[p].hi);
      const int c = (runs[q].last - runs[p].first + 1) * (hi - lo + 1) + kWindowCost;
      for (std::size_t k = 1; k <= k_max; ++k)
        if (cost[at(p, k - 1)] + c < cost[at(q + 1, k)]) {
          cost[at(q + 1, k)] = cost[at(p, k - 1)] + c;
          from[at(q + 1, k)] = p;
        }
    }
    for (std::size_t k = 1; k <= k_max; ++k)  // at most k
      if (cost[at(q + 1, k - 1)] < cost[at(q + 1, k)]) {
        cost[at(q + 1, k)] = cost[at(q + 1, k - 1)];
        from[at(q + 1, k)] = from[at(q + 1, k - 1)];
      }
  }
  if (windows) {
    auto k = static_cast<std::size_t>(take);
    for (std::size_t q = n; q > 0;) {
      while (k > 1 && cost[at(q, k - 1)] == cost[at(q, k)]) --k;  // the fewest windows of that cost
      const std::size_t p = from[at(q, k)];
      windows->push_back(window(p, q - 1));
      q = p;
      --k;
    }
  }
  return {cost.begin() + static_cast<std::ptrdiff_t>(at(n, 0)), cost.end()};
}

// The best two-level cut of `grid`: its outer lines into groups, each group's inner lines into
// windows.
std::vector<Cells> cut(const Grid &grid, int max_windows) {
  const int outer = grid.outer(), inner = grid.inner();
  // Runs of equal, changed outer lines.
  std::vector<Run> outer_runs;
  auto same_line = [&grid, inner](int a, int b) {
    for (int i = 0; i < inner; ++i)
      if (grid.at(a, i) != grid.at(b, i)) return false;
    return true;
  };
  for (int o = 0; o < outer; ++o) {
    bool any = false;
    for (int i = 0; i < inner && !any; ++i) any = grid.at(o, i);
    if (!any) continue;
    if (outer_runs.empty())
      outer_runs.push_back({o, o, 0, 0});
    else if (outer_runs.back().last == o - 1 && same_line(o - 1, o))
      outer_runs.back().last = o;
    else
      outer_runs.push_back({o, o, 0, 0, same_line(outer_runs.back().last, o)});
  }
  if (outer_runs.empty()) return {};
  thin(outer_runs);
  // For each inner line, the next change at or after an outer line and the last one at or
  // before it.
  const auto at = [outer](int i, int o) { return static_cast<std::size_t>(i) * outer + o; };
  std::vector<int> next(static_cast<std::size_t>(inner) * outer), last(next.size());
  for (int i = 0; i < inner; ++i) {
    int seen = -1;
    for (int o = 0; o < outer; ++o) last[at(i, o)] = seen = grid.at(o, i) ? o : seen;
    seen = kInf;
    for (int o = outer; o-- > 0;) next[at(i, o)] = seen = grid.at(o, i) ? o : seen;
  }
  // The runs of inner lines with equal changes within outer lines o0..o1.
  auto inner_runs = [&](int o0, int o1) {
    std::vector<Run> runs;
    for (int i = 0; i < inner; ++i) {
      const int lo = next[at(i, o0)], hi = last[at(i, o1)];
      if (lo > o1) continue;
      const bool like = !runs.empty() && runs.back().lo == lo && runs.back().hi == hi;
      if (like && runs.back().last == i - 1)
        runs.back().last = i;
      else
        runs.push_back({i, i, lo, hi, like});
    }
    thin(runs);
    return runs;
  };
  auto window_of = [&grid](const std::vector<Run> &runs) {
    return [&grid, &runs](std::size_t p, std::size_t q) {
      int lo = kInf, hi = -1;
      for (std::size_t k = p; k <= q; ++k)
        lo = std::min(lo, runs[k].lo), hi = std::max(hi, runs[k].hi);
      return grid.cells(lo, hi, runs[p].first, runs[q].last);
    };
  };
  const std::size_t n = outer_runs.size();
  const auto k_max = static_cast<std::size_t>(max_windows);
  // cost[q][k]: outer runs before q in groups of at most k windows in all; the last group
  // starts at run from[q][k] with take[q][k] windows.
  std::vector<std::vector<int>> cost(n + 1, std::vector<int>(k_max + 1, kInf));
  std::vector<std::vector<std::size_t>> from(n + 1, std::vector<std::size_t>(k_max + 1, 0));
  std::vector<std::vector<std::size_t>> take(n + 1, std::vector<std::size_t>(k_max + 1, 0));
  std::fill(cost[0].begin(), cost[0].end(), 0);
  for (std::size_t q = 0; q < n; ++q)
    for (std::size_t p = 0; p <= q; ++p) {
      const std::vector<Run> runs = inner_runs(outer_runs[p].first, outer_runs[q].last);
      const std::vector<int> group = best_plans(runs, max_windows, window_of(runs));
      for (std::size_t k = 1; k <= k_max; ++k)
        for (std::size_t used = 1; used <= k; ++used) {
          if (group[used] >= kInf || cost[p][k - used] >= kInf) continue;
          const int c = cost[p][k - used] + group[used];
          if (c < cost[q + 1][k]) {
            cost[q + 1][k] = c;
            from[q + 1][k] = p;
            take[q + 1][k] = used;
          }
        }
    }
  std::vector<Cells> windows;
  std::size_t k = k_max;
  for (std::size_t q = n; q > 0;) {
    while (k > 1 && cost[q][k - 1] == cost[q][k]) --k;
    const std::size_t p = from[q][k], used = take[q][k];
    const std::vector<Run> runs = inner_runs(outer_runs[p].first, outer_runs[q - 1].last);
    best_plans(runs, max_windows, window_of(runs), static_cast<int>(used), &windows);
    q = p;
    k -= used;
  }
  return windows;
}

}  // namespace

int link_cost(const std::vector<Cells> &windows) {
  int cost = 0;
  for (const Cells &w : windows) cost += w.bytes() + kWindowCost;
  return cost;
}

std::vector<Cells> plan_windows(const std::vector<std::uint8_t> &changed, int rows, int row_bytes,
                                int max_windows) {
  std::vector<Cells> best = merged(changed, rows, row_bytes, max_windows);
  if (best.empty()) return best;
  for (bool transposed : {false, true}) {
    std::vector<Cells> plan = cut(Grid{changed, rows, row_bytes, transposed}, max_windows);
    const int c = link_cost(plan), b = link_cost(best);
    if (c < b || (c == b && plan.size() < best.size())) best = std::move(plan);
  }
  return best;
}

}  // namespace epd213::detail
