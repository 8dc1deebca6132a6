"""Plausible one-line faults in the panel's refresh policy (panel/panel.cpp: check(), the changed
windows, the choice of full, partial or clean-up in show(), the counts), for
/work/shared/tools/mutate: each is (id, file, original, replacement, nth, description, focus)."""

P = "panel/panel.cpp"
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
    ("p09", P, "constexpr int kMaxWindows = 16;", "constexpr int kMaxWindows = 17;", None,
     "max_windows 17 taken", FOCUS),

    # The first show.
    ("p10", P, "    return refresh_areas(&kGlass, 1, policy_.first_full ? policy_.cleanup : Refresh::partial,",
     "    return refresh_areas(&kGlass, 1, policy_.first_full ? Refresh::full : Refresh::partial,",
     None, "the first show ignores a fast clean-up", FOCUS),
    ("p11", P, "    counts_.last_area = kGlass;", "    counts_.last_area = {};", None,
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
    ("p18", P, "  const double share = changed_pixels(glass_, frame) / (double{kGlassWidth} * kGlassHeight);",
     "  const double share = changed_pixels(glass_, frame) / (double{kGlassWidth} * 128);", None,
     "the share of the whole RAM, not of the glass", FOCUS),
    ("p19", P, "      if (differs(glass, frame, g, b)) pixels += b == Frame::kRowBytes - 1 ? 2 : 8;",
     "      if (differs(glass, frame, g, b)) pixels += 8;", None,
     "the last byte's off-glass sources counted", FOCUS),
    ("p20", P, "  const Refresh mode = reason == ShowReason::changed ? Refresh::partial : policy_.cleanup;",
     "  const Refresh mode = reason == ShowReason::changed ? Refresh::partial : Refresh::full;",
     None, "a fast clean-up policy makes full refreshes", FOCUS),
    ("p21", P, "  if (policy_.full_every > 0 && counts_.partial_since_cleanup >= policy_.full_every)\n"
     "    reason = ShowReason::count;\n  else if",
     "  if (policy_.full_every > 0 && counts_.partial_since_cleanup >= policy_.full_every)\n"
     "    reason = ShowReason::count;\n  if", None, "time named over count", FOCUS),

    # The changed windows.
    ("p22", P, "  const std::uint8_t mask = byte == Frame::kRowBytes - 1 ? 0xC0 : 0xFF;",
     "  const std::uint8_t mask = byte == Frame::kRowBytes - 1 ? 0xFF : 0xFF;", None,
     "changes off the glass count", FOCUS),
    ("p23", P, "constexpr int kWindowCost = 250;", "constexpr int kWindowCost = 200;", None,
     "a window's cost too low", FOCUS),
    ("p24", P, "    if (best_extra > 0 && n <= max_windows) break;",
     "    if (best_extra >= 0 && n <= max_windows) break;", None,
     "windows kept apart where it saves nothing", FOCUS),
    ("p25", P, "    if (best_extra > 0 && n <= max_windows) break;",
     "    if (best_extra > 0 && n < max_windows) break;", None, "one window fewer than allowed",
     FOCUS),
    ("p26", P, "            covering(out[i], out[j]).bytes() - out[i].bytes() - out[j].bytes() - kWindowCost;",
     "            covering(out[i], out[j]).bytes() - out[i].bytes() - kWindowCost;", None,
     "the second window's bytes left out of the cost", FOCUS),
    ("p27", P, "    all = covering(all, cells[i]);", "    all = cells[i];", None,
     "last_area is the last window only", FOCUS),
    ("p28", P, "  counts_.last_windows = n;", "  counts_.last_windows = n > 0 ? 1 : 0;", None,
     "last_windows not told", FOCUS),
    ("p29", P, "  const int y1 = source_of_row(8 * b0);", "  const int y1 = source_of_row(8 * b0 + 1);",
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
]
