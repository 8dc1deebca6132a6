"""Plausible one-line faults in the panels as data (panel/protocol.cpp, panel/panel.cpp,
panel/panel_core.cpp, gui/canvas.cpp, gui/frame.cpp), for /work/shared/tools/mutate: each is
(id, file, original, replacement, nth, description, focus)."""

PR = "panel/protocol.cpp"
PA = "panel/panel.cpp"
CO = "panel/panel_core.cpp"
CA = "gui/canvas.cpp"
FR = "gui/frame.cpp"
FOCUS = "Panels|PanelFrames"

M = [
    # The descriptors.
    ("d01", PR, "constexpr Step kWake154[] = {kReset, gates(200), kXYUp, kSensor};",
     "constexpr Step kWake154[] = {kReset, gates(200), kXYUp, kRamOptionsStep, kSensor};", None,
     "0x21 sent to the 1.54-inch panel", FOCUS),
    ("d02", PR, "    kReset, gates(300), kXYUp, {Command::update_control_1, 2, {0x40, 0x00}}, kSensor};",
     "    kReset, gates(296), kXYUp, {Command::update_control_1, 2, {0x40, 0x00}}, kSensor};", None,
     "the 4.2-inch panel's gate count", FOCUS),
    ("d03", PR, "    {uc8151::kResolution, 3, {104, 0x00, 212}},",
     "    {uc8151::kResolution, 3, {104, 212, 0x00}},", None, "UC8151 resolution byte order", FOCUS),
    ("d04", PR, "constexpr FrameShape kShape420 = {400, 300, false, 1};",
     "constexpr FrameShape kShape420 = {400, 300, true, 1};", None,
     "4.2-inch landscape x along the gates", FOCUS),
    ("d05", PR, "constexpr FrameShape kShape213Red = {250, 122, true, 2};",
     "constexpr FrameShape kShape213Red = {250, 122, true, 1};", None,
     "the tri-colour panel without its red plane", FOCUS),
    ("d06", PR, "    .busy_level = 0,", "    .busy_level = 1,",
     None, "UC8151 busy high", FOCUS),
    # The waveform check.
    ("w01", PR, "      const int volts = code == 0 ? 0 : code == 2 ? -1 : 1;",
     "      const int volts = code == 0 ? 0 : code == 3 ? -1 : 1;", None, "VSH2 counted as VSL",
     FOCUS),
    ("w02", PR, "        weight = static_cast<long long>(tp) * (sr + 1) * (t[6] + 1);",
     "        weight = static_cast<long long>(tp) * (t[6] + 1);", None, "the pair repeat ignored",
     FOCUS),
    ("w03", PR, "        const int tp = t[phase < 2 ? phase : phase + 1];",
     "        const int tp = t[phase];", None, "TP C read from SR AB", FOCUS),
    ("w04", PR, "  for (int lut = 0; lut < 5; ++lut)", "  for (int lut = 0; lut < 4; ++lut)", None,
     "LUT 4 not checked", FOCUS),
    ("w05", PR, "  if (size != static_cast<std::size_t>(panel.info->waveform_bytes))",
     "  if (size < static_cast<std::size_t>(panel.info->waveform_bytes))", None,
     "a longer waveform taken", FOCUS),
    ("w06", PR, "    if (size == 0) return {};\n", "    return {};\n", None,
     "a waveform taken by a panel that holds its own", FOCUS),
    ("w07", PR, "        weight = static_cast<long long>(t[phase]) * (t[4] + 1);",
     "        weight = static_cast<long long>(t[phase]);", None, "SSD1675 group repeat ignored",
     FOCUS),
    # Choosing the panel.
    ("c01", PR, "    if (env == nullptr || *env == '\\0') return &kInfos[0];",
     "    return &kInfos[0];", None, "EPD213_PANEL not read", FOCUS),
    ("c02", PA, "  if (s.planes < 2 && (frame.shape.planes > 1 || frame.red_dropped))",
     "  if (s.planes < 2 && frame.shape.planes > 1)", None, "red drawn on B/W taken", FOCUS),
    ("c03", PA, "  if (!info_->refreshes(mode))", "  if (false)", None,
     "a refresh the panel has none of sent", FOCUS),
    ("c04", PA, "  if (config.x_offset == 8 && !d.x_offset_varies)", "  if (false)", None,
     "an X offset on a panel without revisions", FOCUS),
    ("c05", PA, "  const std::uint32_t slow = d.full_ms > detail::kDefaults.busy_timeout_ms / 2 ? 2 * d.full_ms : 0;",
     "  const std::uint32_t slow = 0;", None, "the slow refresh's limit not stretched", FOCUS),
    # Driving.
    ("r01", PA, "    return info_->refreshes(mode) ? mode : Refresh::full;", "    return mode;", None,
     "show() asks a partial refresh of a tri-colour panel", FOCUS),
    ("r02", PA, "  if (d.previous_plane && !old_plane_first)", "  if (!old_plane_first)", None,
     "the red plane overwritten with the picture after the refresh", FOCUS),
    ("r03", PA, "  const auto off = static_cast<std::uint32_t>(link.x_offset_bytes);",
     "  const auto off = 0u;", None, "the X offset not applied", FOCUS),
    ("r04", PA, "  return {r.y, r.bottom() - 1, r.x / 8, (r.right() - 1) / 8};",
     "  return {r.y, r.bottom() - 1, r.x / 8, r.right() / 8};", None,
     "a window one byte too wide", FOCUS),
    ("r05", PA, "    return i < plane_bytes ? std::uint8_t{0xFF} : std::uint8_t{0x00};",
     "    return std::uint8_t{0xFF};", None, "clear() makes a tri-colour panel red", FOCUS),
    ("r06", PA, "        !has_vcom_step(d.after_waveform, d.after_waveform_count))",
     "        true)", None, "VCOM sent twice", FOCUS),
    ("b01", CO, "    if (*level != link.busy_level) break;", "    if (*level == 0) break;", None,
     "busy polarity ignored in the wait", FOCUS),
    ("b02", CO, "link.busy_pin, level_name(link.busy_level),", "link.busy_pin, level_name(1),",
     None, "the wait's message names high always", FOCUS),
    # Drawing.
    ("g01", CA, "    return static_cast<std::uint16_t>(c == Color::white || (two && c == Color::red) ? 1 : 0);",
     "    return static_cast<std::uint16_t>(c == Color::white ? 1 : 0);", None,
     "red leaves black under it", FOCUS),
    ("g02", CA, "  if (red && !two) frame.red_dropped = true;", "", None,
     "red on a B/W canvas not marked", FOCUS),
    ("g03", FR, "      const int y = height - 1 - (8 * k + j);", "      const int y = 121 - (8 * k + j);",
     None, "to_frame fixed to the default glass", FOCUS),
]
