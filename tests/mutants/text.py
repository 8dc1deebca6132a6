"""Plausible one-line faults in the text engine (text/font.cpp, text/layout.cpp), for
/work/shared/tools/mutate: each is (id, file, original, replacement, nth, description, focus)."""

F = "text/font.cpp"
L = "text/layout.cpp"
U = "gui/utf8.cpp"  # the UTF-8 decoder the text engine shares with Canvas::text
FOCUS = "Layout|Font|Text"

M = [
    # Fonts: sizes, faces, files.
    ("t01", F, "if (size < kMinTextSize || size > kMaxTextSize) return size_error(size);\n"
     "  Result<std::shared_ptr<detail::Face>>",
     "if (size <= kMinTextSize || size > kMaxTextSize) return size_error(size);\n"
     "  Result<std::shared_ptr<detail::Face>>", None, "load refuses size 6", FOCUS),
    ("t02", F, "if (size < kMinTextSize || size > kMaxTextSize) return size_error(size);\n"
     "  const char *p",
     "if (size < kMinTextSize || size >= kMaxTextSize) return size_error(size);\n"
     "  const char *p", None, "find refuses size 300", FOCUS),
    ("t03", F, "if (index >= 0 && index <= 0xFFFF) {", "if (index >= -1 && index <= 0xFFFF) {",
     None, "face index -1 goes to FreeType as a face", FOCUS),
    ("t06", F, "return {Errc::file_not_found, \"cannot read font '%s': no such file\", p};",
     "return {Errc::file_unreadable, \"cannot read font '%s': no such file\", p};", None,
     "a missing file is unreadable", FOCUS),
    # t07, t08: equivalent. FreeType grid-fits a scalable face's size metrics (ascender rounded
    # up, descender down, to whole pixels), so they are multiples of 64 and "+ 63", "+ 32" and
    # "+ 0" give the same pixels for every face FreeType scales; only a rounding of unrounded
    # 26.6 values would tell them apart.
    ("t07", F, "sized->ascent = static_cast<int>((m.ascender + 63) >> 6);",
     "sized->ascent = static_cast<int>((m.ascender + 32) >> 6);", None,
     "ascent rounded to nearest, not up", FOCUS),
    ("t08", F, "sized->descent = static_cast<int>((-m.descender + 63) >> 6);",
     "sized->descent = static_cast<int>((-m.descender) >> 6);", None,
     "descent rounded down", FOCUS),
    ("t10", F, "const std::uint32_t key = id | (coverage ? 0x80000000u : 0u);",
     "const std::uint32_t key = id;", None, "mono and coverage images share a cache slot", FOCUS),
    ("t12", F, "hb_ft_font_set_load_flags(font, coverage ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);",
     "hb_ft_font_set_load_flags(font, FT_LOAD_TARGET_MONO);", None,
     "coverage text positioned with mono hinting", FOCUS),
    ("t13", F, "    same = detail::same_name(name, family);", "    same = true;", None,
     "fontconfig's nearest family is taken", FOCUS),
    ("t16", F, "  if (family.empty()) {", "  if (false) {", None,
     "a pattern without a family takes any face", FOCUS),
    ("t17", F, "  }\n  state_->face_of.clear();\n  return {};", "  }\n  return {};", None,
     "add_fallback keeps the old choice of face per character", FOCUS),
    ("t18", F, "  if (state_->builtin || other.state_->builtin)", "  if (state_->builtin)", None,
     "a built-in font is taken as a fallback", FOCUS),
    ("t19", F, "  state_->system_fallback = on;\n  state_->face_of.clear();",
     "  state_->system_fallback = on;", None,
     "set_system_fallback keeps the old choice of face per character", FOCUS),
    ("t20", F, "  if (threshold < 1 || threshold > 255)", "  if (threshold < 0 || threshold > 255)",
     None, "threshold 0 taken", FOCUS),
    ("t23", F, "      if (bits[r * row + b] != 0) below = r + 1;",
     "      if (bits[r * row + b] != 0) below = r;", None,
     "a bitmap font's baseline one row high", FOCUS),
    # Layout: UTF-8.
    ("t25", U, "  if (lead >= 0xC2 && lead <= 0xDF) {", "  if (lead >= 0xC0 && lead <= 0xDF) {",
     None, "overlong two-byte forms taken", FOCUS),
    ("t27", U, "    if (lead == 0xED) hi = 0x9F;", "    if (lead == 0xED) hi = 0xA0;", None,
     "a surrogate taken", FOCUS),
    ("t28", U, "    if (lead == 0xF0) lo = 0x90;", "    if (lead == 0xF0) lo = 0x8F;", None,
     "an overlong four-byte form taken", FOCUS),
    ("t32", L, "    out.push_back(c == '\\t' ? ' ' : c);", "    out.push_back(c);", None,
     "a tab is not a space", FOCUS),

    # Layout: characters and runs.
    ("t34", L, "bool breaks_at(char32_t c) { return is_space(c) && c != 0xA0; }",
     "bool breaks_at(char32_t c) { return is_space(c); }", None,
     "a line breaks at a no-break space", FOCUS),
    ("t36", L, "      if (weak_script(s) && !(digit && cur_rtl)) {", "      if (weak_script(s)) {",
     None, "digits after right-to-left text join its run", FOCUS),
    ("t37", L, "        run.level = run.digits ? (after_rtl ? 2 : 0) : (rtl_paragraph ? 1 : 0);",
     "        run.level = run.digits ? (after_rtl ? 1 : 0) : (rtl_paragraph ? 1 : 0);", None,
     "numbers in right-to-left text run right to left", FOCUS),
    ("t39", L, "          (g == 0 || info[g - 1].cluster != info[g].cluster))\n", "          true)\n",
     None, "missing glyphs counted per glyph, not per cluster", FOCUS),
    # Layout: breaking lines.
    ("t41", L, "      while (j < n && is_mark(text[j])) ++j;\n      std::int64_t w = 0;",
     "      std::int64_t w = 0;", None, "a line breaks between a letter and its mark", FOCUS),
    ("t42", L, "        if (i == start || !breaks_at(text[i - 1])) last_end = i;",
     "        last_end = i;", None, "the spaces before a wrap but the last stay on the line",
     FOCUS),
    ("t43", L, "      if (i > start && (breaks_anywhere(text[i]) || breaks_anywhere(text[i - 1])) &&",
     "      if (i > start && breaks_anywhere(text[i]) &&", None,
     "no break after an ideograph", FOCUS),
    ("t44", L, "      if (width > 0 && used + w > width && i > start) {",
     "      if (width > 0 && used + w >= width && i > start) {", None,
     "a word that exactly fills the line wraps", FOCUS),
    # Layout: lines kept, the ellipsis.
    ("t47", L, "    const long long room = req.box->bottom() - (first_baseline + descent);",
     "    const long long room = req.box->bottom() - first_baseline;", None,
     "a last line whose descent does not fit is kept", FOCUS),
    ("t50", L, "        if (room == 0 || placed.line.width <= room || cut.empty()) break;",
     "        if (room == 0 || placed.line.width < room || cut.empty()) break;", None,
     "an ellipsis line that exactly fits is cut further", FOCUS),
    ("t51", L, "        while (!cut.empty() && is_space(cut.back())) cut.pop_back();\n",
     "", None, "spaces stay before the ellipsis", FOCUS),
    ("t52", L, "        while (!cut.empty() && is_mark(cut.back())) cut.pop_back();  // a whole cluster goes\n"
     "        if (!cut.empty()) cut.pop_back();",
     "        cut.pop_back();\n        while (!cut.empty() && is_mark(cut.back())) cut.pop_back();",
     None, "the ellipsis cut leaves a letter without its mark", FOCUS),
    ("t53", L, "        if (font.builtin) {", "        if (!font.builtin) {", None,
     "a bitmap font ends a cut line in a missing box", FOCUS),

    # Layout: places and metrics.
    ("t56", L, "  at_baseline.anchor = Anchor::baseline;", "  at_baseline.anchor = layout.anchor;", None,
     "measure_text follows the anchor", FOCUS),
    ("t57", L, "    if (laid.widest > req.box->width) m.fits = false;",
     "    if (laid.widest >= req.box->width) m.fits = false;", None,
     "a line exactly as wide as the box does not fit", FOCUS),
    ("t58", L, "  if (!m.ink.empty() && intersect(m.ink, clip) != m.ink) m.fits = false;\n  return m;",
     "  return m;", None, "ink off the canvas fits", FOCUS),
    # Painting.
    ("t61", L, "                ? level >= font.threshold", "                ? level > font.threshold", None,
     "coverage equal to the threshold is not ink", FOCUS),
    ("t62", L, "                : level > (detail::bayer4(cx, cy) * 2 + 1) * 8;",
     "                : level * 16 > (detail::bayer4(cx, cy) * 2 + 1) * 8;", None,
     "the dither scaled wrong (nearly every grey pixel ink)", FOCUS),
    ("t65", L, "    x0 = std::min(x0, p.x);", "    x0 = p.x;", None,
     "the advance box starts at the last line, not the leftmost", FOCUS),
]
