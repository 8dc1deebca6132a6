"""Plausible one-line faults in the faces of the panel family: the tool's panel choice
(cli/panels.cpp, cli/main.cpp), the pictures in black, white and red (picture/), and Python's
panel keywords and pictures (python/src), for /work/shared/tools/mutate: each is
(id, file, original, replacement, nth, description, focus)."""

CP = "cli/panels.cpp"
CM = "cli/main.cpp"
CH = "cli/common.h"
PI = "picture/picture.cpp"
PH = "picture/picture_internal.h"
PG = "picture/png_gray.cpp"
JG = "picture/jpeg_gray.cpp"
YP = "python/src/panel.cpp"
YC = "python/src/pictures.cpp"
TOOL = "Panels|BadPanelInput|Tool"
RED = "RedPictures|Panels|python_test_panels"
PY = "python_test_panels"

M = [
    # ---- the tool's panel choice ----
    ("env-ignored", CP, "inv.panel.empty() && env != nullptr", "false && env != nullptr", None,
     "EPD213_PANEL ignored", TOOL),
    ("waveform-missing-accepted", CP, "if (p.needs_waveform() && inv.waveform_file.empty()) {",
     "if (false) {", None, "a host-waveform panel without --waveform goes to the driver", TOOL),
    ("waveform-length-off-by-one", CP,
     "if (out.waveform.size() != static_cast<std::size_t>(p.waveform_bytes))",
     "if (out.waveform.size() + 1 < static_cast<std::size_t>(p.waveform_bytes))", None,
     "a waveform one byte short or long accepted", TOOL),
    ("waveform-status", CP, "return std::strstr(error.message(), \"waveform\") != nullptr ? kDataErr : kUsage;",
     "return kUsage;", None, "an unbalanced waveform is a usage error", TOOL),
    ("red-on-bw-accepted", CP, "if (inv.ink == Color::red && p.colors != Colors::black_white_red)",
     "if (inv.ink == Color::red && p.colors == Colors::black_white_red)", None,
     "red text asked of a black/white panel goes through", TOOL),
    ("region-off-by-one", CP, "r.x >= view.width()", "r.x > view.width()", None,
     "a region starting just past the glass accepted", TOOL),
    ("refresh-kind-unchecked", CP, "if (inv.refresh && !p.refreshes(*inv.refresh))",
     "if (inv.refresh && !p.refreshes(Refresh::full))", None,
     "a refresh the panel lacks goes to the driver", TOOL),
    ("listing-landscape-swapped", CP, "p.shape.width, p.shape.height);\n    char waveform",
     "p.shape.height, p.shape.width);\n    char waveform", None,
     "epd213 panels prints HxW", TOOL),
    ("tool-canvas-default", CM, "Canvas canvas(panel.info->shape, inv.rotation);",
     "Canvas canvas(FrameShape{}, inv.rotation);", None,
     "the tool draws on the default panel's canvas", TOOL),
    ("tool-centre-default", CM, "inv.at_x.value_or((canvas.width() - size.advance.width) / 2)",
     "inv.at_x.value_or((kGlassWidth - size.advance.width) / 2)", None,
     "text centred on the default glass", TOOL),
    ("no-fit-height-unchecked", CH,
     "if (picture.width == view.width() && picture.height == view.height()) return kOk;",
     "if (picture.width == view.width()) return kOk;", None,
     "--no-fit takes a picture one row off", TOOL),
    ("fit-default-glass", CH, "options.fit_width = inv.no_fit ? 0 : view.width();",
     "options.fit_width = inv.no_fit ? 0 : kGlassWidth;", None,
     "pictures fitted to the default glass's width", TOOL),
    # ---- black, white and red ----
    ("redness-boundary", PH, "return static_cast<std::uint8_t>(255u - (redness * alpha + 127u) / 255u);",
     "return static_cast<std::uint8_t>(254u - (redness * alpha + 127u) / 255u);", None,
     "redness off by one", RED),
    ("redness-ignores-blue", PH, "const unsigned most = g > b ? g : b;", "const unsigned most = g;",
     None, "magenta counted as red", RED),
    ("redness-ignores-alpha", PH, "(redness * alpha + 127u) / 255u", "redness", None,
     "transparent red shown red", RED),
    ("red-also-black", PI, "black->bits[i] = static_cast<std::uint8_t>(black->bits[i] & ~red->bits[i]);",
     "black->bits[i] = black->bits[i];", None, "red pixels black too", RED),
    ("red-takes-brightness", PI, "  plain.brightness = 0;\n", "", None,
     "brightness darkens the red", RED),
    ("png-no-reds", PG, "if (reds) gray.reds.resize(static_cast<std::size_t>(pixels));",
     "if (reds) gray.reds.assign(static_cast<std::size_t>(pixels), 255);\n    reds = false;", None,
     "PNG decoded without its reds", RED),
    ("jpeg-grey-output", JG, "cmyk ? JCS_CMYK : reds ? JCS_RGB : JCS_GRAYSCALE",
     "cmyk ? JCS_CMYK : JCS_GRAYSCALE", None, "a JPEG's reds read from grey", RED),
    # ---- Python ----
    ("py-panel-ignored", YP, "if (!panel.is_none()) config.panel = panel_of(panel).id;", "", None,
     "Panel(panel=...) ignored", PY),
    ("py-waveform-dropped", YP, "config.waveform = waveform_;", "", None,
     "Panel(waveform=...) not passed on", PY),
    ("py-fit-default", YC, "  fitted.fit_height = shape.height;\n  fitted.fit = fit;\n",
     "  fitted.fit_height = kGlassHeight;\n  fitted.fit = fit;\n", None,
     "pictures fitted to the default glass's height", PY),
    ("py-no-red-pictures", YC, "  if (shape.planes > 1)\n    if (std::optional<Frame> frame",
     "  if (false)\n    if (std::optional<Frame> frame", None,
     "colour pictures black and white on a tri-colour panel", PY),
]
