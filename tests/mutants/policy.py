"""Plausible one-line faults in the panel's refresh policy (panel/panel.cpp: check(), the changed
windows (panel/windows.cpp), the choice of full, partial or clean-up in show(), the counts), for
/work/shared/tools/mutate: each is (id, file, original, replacement, nth, description, focus)."""

P = "panel/panel.cpp"
W = "panel/windows.cpp"
WH = "panel/windows.h"
FOCUS = "Show"

M = [
    # check()
    ("p01", P, "  if (p.full_every < 0)", "  if (p.full_every < -1)", None,
     "full_every -1 taken", FOCUS),
    ("p02", P, "  if (p.full_after_minutes < 0)", "  if (p.full_after_minutes <= 0)", None,
     "full_after_minutes 0 refused", FOCUS),
    ("p03", P, "  if (!(p.full_share >= 0 && p.full_share <= 1))",
     "  if (!(p.full_share > 0 && p.full_share <= 1))", None, "full_share 0 refused", FOCUS),
    ("p04", P, "  if (!(p.full_share >= 0 && p.full_share <= 1))",
     "  if (!(p.full_share >= 0 && p.full_share < 1))", None, "full_share 1 refused", FOCUS),
    ("p05", P, "  if (!(p.full_share >= 0 && p.full_share <= 1))",
     "  if (p.full_share < 0 || p.full_share > 1)", None, "full_share NaN taken", FOCUS),
    ("p06", P, "  if (p.cleanup != Refresh::full && p.cleanup != Refresh::fast)",
     "  if (p.cleanup == Refresh::partial)", None, "a cleanup mode that is none taken", FOCUS),
    ("p07", P, "  if (p.max_windows < 1 || p.max_windows > kMaxWindows)",
     "  if (p.max_windows < 0 || p.max_windows > kMaxWindows)", None, "max_windows 0 taken",
     FOCUS),
    ("p08", P, "  if (p.max_windows < 1 || p.max_windows > kMaxWindows)",
     "  if (p.max_windows < 1 || p.max_windows >= kMaxWindows)", None, "max_windows 16 refused",
     FOCUS),
    ("p09", WH, "inline constexpr int kMaxWindows = 16;", "constexpr int kMaxWindows = 17;", None,
     "max_windows 17 taken", FOCUS),

    # The first show.
    ("p10", P, "usable(policy_.first_full ? policy_.cleanup : Refresh::partial)",
     "usable(policy_.first_full ? Refresh::full : Refresh::partial)",
     None, "the first show ignores a fast clean-up", FOCUS),
    ("p11", P, "    counts_.last_area = glass;", "    counts_.last_area = {};", None,
     "the first show's area not told", FOCUS),

    # The reasons.
    ("p12", P, "  if (policy_.full_every > 0 && counts_.partial_since_cleanup >= policy_.full_every)",
     "  if (policy_.full_every > 0 && counts_.partial_since_cleanup > policy_.full_every)", None,
     "one partial refresh too many before the clean-up", FOCUS),
    ("p13", P, "  if (policy_.full_every > 0 && counts_.partial_since_cleanup >= policy_.full_every)",
     "  if (counts_.partial_since_cleanup >= policy_.full_every)", None,
     "full_every 0 cleans up every time", FOCUS),
    ("p14", P, "  else if (policy_.full_after_minutes > 0 &&", "  else if (policy_.full_after_minutes >= 0 &&",
     None, "full_after_minutes 0 cleans up every time", FOCUS),
    ("p15", P, "           detail::monotonic_ns() - cleanup_ns_ >=", "           detail::monotonic_ns() - cleanup_ns_ >",
     None, "exactly N minutes is not yet", FOCUS),
    ("p16", P, "  const std::uint64_t minutes_ns = 60'000'000'000ULL;",
     "  const std::uint64_t minutes_ns = 60'000'000ULL;", None, "minutes taken as milliseconds",
     FOCUS),
    ("p17", P, "  else if (share > policy_.full_share)", "  else if (share >= policy_.full_share)", None,
     "exactly the share cleans up", FOCUS),
    ("p18", P, "(double{1.0} * shape.width * shape.height)",
     "(double{1.0} * shape.width * 8 * shape.row_bytes())", None,
     "the share of the whole RAM, not of the glass", FOCUS),
    ("p19", P, "      if (differs(s, glass, frame, g, b)) pixels += b == rb - 1 ? last : 8;",
     "      if (differs(s, glass, frame, g, b)) pixels += 8;", None,
     "the last byte's off-glass sources counted", FOCUS),
    ("p20", P, "usable(reason == ShowReason::changed ? Refresh::partial : policy_.cleanup)",
     "usable(reason == ShowReason::changed ? Refresh::partial : Refresh::full)",
     None, "a fast clean-up policy makes full refreshes", FOCUS),
    ("p21", P, "  if (policy_.full_every > 0 && counts_.partial_since_cleanup >= policy_.full_every)\n"
     "    reason = ShowReason::count;\n  else if",
     "  if (policy_.full_every > 0 && counts_.partial_since_cleanup >= policy_.full_every)\n"
     "    reason = ShowReason::count;\n  if", None, "time named over count", FOCUS),

    # The changed windows.
    ("p22", P, "static_cast<std::uint8_t>(0xFFu << spare)", "std::uint8_t{0xFF}", None,
     "changes off the glass count", FOCUS),
    ("p23", WH, "inline constexpr int kWindowCost = 250;", "inline constexpr int kWindowCost = 200;",
     None, "a window's cost too low", FOCUS),
    ("p24", W, "    if (best_extra > 0 && out.size() <= static_cast<std::size_t>(max_windows)) break;",
     "    if (best_extra >= 0 && out.size() <= static_cast<std::size_t>(max_windows)) break;", None,
     "windows kept apart where it saves nothing", FOCUS),
    ("p25", W, "    if (best_extra > 0 && out.size() <= static_cast<std::size_t>(max_windows)) break;",
     "    if (best_extra > 0 && out.size() < static_cast<std::size_t>(max_windows)) break;", None,
     "one window fewer than allowed", FOCUS),
    ("p26", W, "            covering(out[i], out[j]).bytes() - out[i].bytes() - out[j].bytes() - kWindowCost;",
     "            covering(out[i], out[j]).bytes() - out[i].bytes() - kWindowCost;", None,
     "the second window's bytes left out of the cost", FOCUS),
    ("p40", W, "      const int c = (runs[q].last - runs[p].first + 1) * (hi - lo + 1) + kWindowCost;",
     "      const int c = (runs[q].last - runs[p].first + 1) * (hi - lo + 1);", None,
     "the cuts count no window's cost", FOCUS),
    ("p41", W, "    if (ra.like_previous != rb.like_previous) return ra.like_previous;\n", "", None,
     "runs of equal lines are not joined first", FOCUS),
    ("p42", W, "    if (c < b || (c == b && plan.size() < best.size())) best = std::move(plan);",
     "    if (c > b) best = std::move(plan);", None, "the costlier plan chosen", FOCUS),
    # p43 in best_plans() (its "fewest windows of that cost" loop) is equivalent now: cut() asks
    # it for the fewest windows of their cost already. The same fault one level up:
    ("p43", W, "    while (k > 1 && cost[q][k - 1] == cost[q][k]) --k;\n", "", None,
     "the cut's windows taken at the most allowed, not the fewest of the same cost", FOCUS),
    ("p44", W, "  for (bool transposed : {false, true}) {", "  for (bool transposed : {true}) {", None,
     "no cut of gate rows first", FOCUS),
    ("p27", P, "    all = covering(all, cells[i]);", "    all = cells[i];", None,
     "last_area is the last window only", FOCUS),
    ("p28", P, "  counts_.last_windows = n;", "  counts_.last_windows = n > 0 ? 1 : 0;", None,
     "last_windows not told", FOCUS),
    ("p29", P, "  const int first = 8 * c.b0;", "  const int first = 8 * c.b0 + 1;",
     None, "a window one row short", FOCUS),

    # The counts.
    ("p30", P, "  if (mode == Refresh::full || policy_.cleanup == Refresh::fast) {",
     "  if (mode == Refresh::full) {", None, "a fast clean-up does not restart the counts", FOCUS),
    ("p31", P, "  if (mode == Refresh::full || policy_.cleanup == Refresh::fast) {", "  {", None,
     "any fast refresh is a clean-up", FOCUS),
    ("p32", P, "    counts_.partial_since_cleanup = 0;\n    cleanup_ns_ = detail::monotonic_ns();",
     "    counts_.partial_since_cleanup = 0;", None, "a clean-up does not restart the clock",
     FOCUS),
    ("p33", P, "  panel.cleanup_ns_ = detail::monotonic_ns();\n", "", None,
     "the minutes count from the clock's start, not open()", FOCUS),
    ("p34", P, "      ++counts_.partial_since_cleanup;\n", "", None,
     "partial refreshes not counted towards the clean-up", FOCUS),
    ("p35", P, "    ++counts_.unchanged;\n", "", None, "unchanged shows not counted", FOCUS),
    ("p36", W, "if (extra < best_extra) best_i = i,", "if (best_extra == kInf || extra > best_extra) best_i = i,",
     None, "the costliest pair merged first", FOCUS),
    ("p37", P, "    counts_.last_area = {};\n", "", None, "an unchanged show keeps the last area",
     FOCUS),
    ("p38", P, "    case Refresh::fast: ++counts_.fast; break;",
     "    case Refresh::fast: ++counts_.full; break;", None, "a fast refresh counted as full",
     FOCUS),
    ("p39", P, "    counts_.last_windows = 1;", "    counts_.last_windows = 0;", None,
     "the whole glass told as no window", FOCUS),
    # p45 was a second p40 (an id taken twice).
    ("p45", W, "    out[best_i] = covering(out[best_i], out[best_j]);", "    out[best_i] = out[best_j];",
     None, "a merge drops a window's changes", FOCUS),
]
