"""Plausible one-line faults in what Python and picture users meet: the panel's refusals of
wiring and areas, its rotation, the picture fits, the tool's --fit and --rotate, and the Python
module's colours, files, SIGTERM and one-line TypeErrors; for /work/shared/tools/mutate.

Each: (id, file, original_text, replacement, nth, description, focus_regex).
"""

PANEL = "panel/panel.cpp"
PIC = "picture/picture.cpp"
CLI = "cli/options.cpp"
CAN = "python/src/canvas.cpp"
PYPIC = "python/src/pictures.cpp"
PYPAN = "python/src/panel.cpp"
ARGS = "python/epd213/_arguments.py"
STOP = "python/epd213/_stop.py"
API = r"^(Api|Show|Aligned|StopBySignal)"
PICTURES = r"^(FitModes|Boxes/Fit|Exact|Options|Jpeg)"
TOOL = r"^Tool"
PY = r"^python_"

M = [
    # the panel's refusals
    ("u01", PANEL, "if (pins[i].pin == pins[j].pin)", "if (pins[i].pin == pins[j].pin && j > 0)",
     None, "reset_pin shared with another role passes", API),
    ("u02", PANEL, "pins[i].pin >= kSpi0FirstPin && pins[i].pin <= kSpi0LastPin",
     "pins[i].pin > kSpi0FirstPin && pins[i].pin <= kSpi0LastPin", None, "GPIO 7 (CE1) passes", API),
    ("u03", PANEL, "pins[i].pin >= kSpi0FirstPin && pins[i].pin <= kSpi0LastPin",
     "pins[i].pin >= kSpi0FirstPin && pins[i].pin < kSpi0LastPin", None, "GPIO 11 (SCLK) passes", API),
    ("u04", PANEL, "c.spi_hz < kMinSpiHz || c.spi_hz > kMaxSpiHz",
     "c.spi_hz < kMinSpiHz || c.spi_hz >= kMaxSpiHz", None, "20 MHz refused", API),
    ("u05", PANEL, "c.spi_hz < kMinSpiHz || c.spi_hz > kMaxSpiHz",
     "c.spi_hz <= kMinSpiHz || c.spi_hz > kMaxSpiHz", None, "10 kHz refused", API),
    ("u06", PANEL, "if (c.spi_device == 0 && pins[i].pin >= kSpi0FirstPin",
     "if (pins[i].pin >= kSpi0FirstPin", None, "SPI 0's lines refused on SPI 1 too", API),
    ("u07", PANEL, "  if (!meets)\n", "  if (false)\n", None, "an off-glass area sends nothing silently",
     API),
    ("u08", PANEL, "  if (area.empty())\n    return {Errc::invalid_argument,",
     "  if (false)\n    return {Errc::invalid_argument,", None, "an empty area is not refused", API),
    ("u09", PANEL, "  return check(c.policy);\n}", "  return {};\n}", None,
     "the policy is no longer checked", API),
    # rotation
    ("u10", PANEL, "  panel.rotation_ = config.rotation;\n", "", None, "the config's rotation ignored", API),
    ("u12", PANEL, "    return show(glass->frame());", "    return show(canvas.frame());", None,
     "show() of a canvas not turned", API),
    ("u13", PANEL, "  const Rect on_glass = shown.to_glass(area);", "  const Rect on_glass = canvas.to_glass(area);",
     None, "a turned canvas's area mapped by the canvas's own rotation", API),
    # the picture fits
    ("u14", PIC, "  if (w_by_box_h >= h_by_box_w) {  // the box's height sets the scale",
     "  if (w_by_box_h <= h_by_box_w) {  // the box's height sets the scale", None,
     "cover scales by the wrong side", PICTURES),
    ("u15", PIC, "    case Fit::none: return {(bw - width) / 2, (bh - height) / 2, width, height};",
     "    case Fit::none: return {0, 0, width, height};", None, "none not centred", PICTURES),
    ("u16", PIC, "    case 7: return {uh - v1, uw - u1, v1 - v0, u1 - u0};",
     "    case 7: return {uh - v1, u0, v1 - v0, u1 - u0};", None,
     "the cut of an EXIF 7 photo mirrored", PICTURES),
    ("u17", PIC, "  const Rect place = intersect(whole, {0, 0, box_width, box_height});",
     "  const Rect place = whole;", None, "the part off the box sampled too", PICTURES),
    ("u18", PIC, "  if (options.fit != Fit::contain && options.fit != Fit::cover && options.fit != Fit::none)",
     "  if (false)", None, "an unknown fit passes", PICTURES),
    # the tool
    ("u19", CLI, "degrees % 90 != 0 || degrees < 0 || degrees > 270",
     "degrees % 90 != 0 || degrees < 0 || degrees > 360", None, "--rotate 360 passes", TOOL),
    ("u20", CLI, "    inv.fit = *fit;\n", "", None, "--fit ignored", TOOL + r"|^Show"),
    # Python
    ("u21", CAN, "  if (value != 0 && value != 1 && value != 255)", "  if (value != 0 && value != 1)",
     None, "colour 255 refused", PY),
    ("u22", CAN, "  return value == 0 ? Color::black : Color::white;",
     "  return value == 1 ? Color::white : Color::black;", None, "255 is black", PY),
    ("u23", CAN, "  if (py::isinstance<py::bool_>(fill)) return fill.cast<bool>() ? Fill::solid : Fill::outline;",
     "  if (py::isinstance<py::bool_>(fill)) return Fill::solid;", None, "fill=False solid", PY),
    ("u24", PYPIC, "  if (!PyObject_CheckBuffer(picture.ptr()) && py::hasattr(picture, \"read\") &&",
     "  if (false &&", None, "file objects are not pictures", PY),
    ("u25", PYPAN, "    if (rotation_ == Rotation::deg0) return to_frame(picture, info_->shape, fit);",
     "    return to_frame(picture, info_->shape, fit);", None, "pictures not turned by Panel(rotation=)", PY),
    ("u26", STOP, "        signal.signal(signal.SIGTERM, _on_sigterm)", "        pass", None,
     "SIGTERM left at its default while a panel is open", PY),
    ("u27", STOP, "    raise SystemExit(128 + signum)", "    raise SystemExit(1)", None,
     "SIGTERM's status is 1", PY),
    ("u28", ARGS, "            if other[1].kind not in kinds:", "            if not kinds:", None,
     "the overloads' types not joined", PY),
]
