"""Plausible one-line faults in the Python module's C++ side (python/src/), for
/work/shared/tools/mutate. `ninja -C build` rebuilds the extension into build/python/epd213, which
ctest's python_test_* import (PYTHONPATH=build/python).

Each: (id, file, original_text, replacement, nth, description, focus_regex).
"""

PIC = "python/src/pictures.cpp"
PAN = "python/src/panel.cpp"
CAN = "python/src/canvas.cpp"
NAMES = "include/epd213/names.h"  # the enum names the module shares with the tool
ERRC = "include/epd213/error.h"  # the category of each code, which picks the exception class
TXT = "python/src/text.cpp"
PICLIB = "picture/picture.cpp"  # gray_levels() and check_picture_size(), shared with the loaders
FOCUS = r"^python_"

M = [
    ("y01", PIC, "options.threshold > 0 && options.threshold < 256",
     "options.threshold >= 0 && options.threshold < 256", None,
     "a 1-bit picture kept as it is at threshold 0", FOCUS),
    ("y02", PIC, "options.threshold > 0 && options.threshold < 256",
     "options.threshold > 0 && options.threshold <= 256", None,
     "a 1-bit picture kept as it is at threshold 256", FOCUS),
    ("y03", PIC, "      options.brightness == 0 && options.contrast == 100 &&",
     "      options.contrast == 100 &&", None,
     "brightness ignored on a 1-bit picture", FOCUS),
    ("y04", PIC, "if (threshold < 0 || threshold > 256)", "if (threshold < 0 || threshold > 255)",
     None, "threshold 256 refused", FOCUS),
    ("y05", PIC, "if (brightness < -255 || brightness > 255)",
     "if (brightness <= -255 || brightness > 255)", None, "brightness -255 refused", FOCUS),
    ("y06", PIC, "if (contrast < 0 || contrast > 1000)", "if (contrast < 0 || contrast >= 1000)",
     None, "contrast 1000 refused", FOCUS),
    # The fit and the arrays both go through check_picture_size() now: y07 is the one place.
    ("y07", PICLIB, "if (width > kMaxPicturePixels / height)",
     "if (width * height >= kMaxPicturePixels)", None,
     "check_picture_size(): a fit or an array of exactly the limit refused", FOCUS),
    # y08 (an array of exactly the limit refused) dropped: the same place as y07.
    ("y09", PIC, "if (width <= 0 || height <= 0)", "if (width <= 0 || height < 0)", None,
     "fit of height 0 passes the module's own check", FOCUS),
    ("y10", PIC, "out[x0 / 8] = static_cast<std::uint8_t>(byte << (8 - n));",
     "out[x0 / 8] = static_cast<std::uint8_t>(byte);", None,
     "mode 1: the last byte of a row not shifted into place", FOCUS),
    ("y11", PIC, "((~v & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56",
     "((v & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56", None,
     "mode 1: eight pixels at once not inverted", FOCUS),
    ("y12", PIC, "out[i] = white_set ? static_cast<std::uint8_t>(~in[i]) : in[i];",
     "out[i] = in[i];", None, "packed bits taken as set = black", FOCUS),
    ("y13", PIC, "gray.levels[i] = static_cast<std::uint8_t>((v * 255 + 32767) / 65535);",
     "gray.levels[i] = static_cast<std::uint8_t>(v * 255 / 65535);", None,
     "16-bit grey cut, not rounded", FOCUS),
    ("y14", PIC, "    v = std::clamp<std::int32_t>(v, 0, 65535);\n", "", None,
     "mode I past 16 bits not clamped", FOCUS),
    ("y15", PICLIB, "out[x] = gray_level(p[0], p[s]);", "out[x] = gray_level(p[0], 255);", None,
     "gray_levels(), grey + alpha: the alpha ignored", FOCUS),
    ("y16", PIC, "if (size == static_cast<std::size_t>(kPackedBytes) || !(png || jpeg)) return std::nullopt;",
     "if (!(png || jpeg)) return std::nullopt;", None,
     "3904 bytes that start like a PNG read as a file", FOCUS),
    ("y17", PIC, "v.shape[2] >= 1 && v.shape[2] <= 4", "v.shape[2] <= 4", None,
     "an array of 0 channels taken", FOCUS),
    ("y18", PIC, "if (x < 0 || y < 0 || x >= b.width || y >= b.height)",
     "if (x < 0 || y < 0 || x > b.width || y >= b.height)", None,
     "Bitmap.pixel one column past the end", FOCUS),
    ("y19", PIC, "if (a.width != b.width || a.height != b.height) return false;",
     "if (a.width != b.width) return false;", None, "Bitmaps of other heights equal", FOCUS),
    ("y20", PAN, "             config.policy.max_windows = max_windows;\n", "", None,
     "max_windows= does not reach the policy", FOCUS),
    ("y21", PAN, "             config.policy.first_full = first_full;\n", "", None,
     "first_full= does not reach the policy", FOCUS),
    ("y22", PAN, "             config.policy.full_share = full_share;\n", "", None,
     "full_share= does not reach the policy", FOCUS),
    ("y23", PAN, "busy_timeout_ms > 0xFFFFFFFFLL", "busy_timeout_ms >= 0xFFFFFFFFLL", None,
     "the longest busy timeout refused", FOCUS),
    ("y24", PAN, "             config.reset_pin = reset_pin;\n", "", None,
     "reset_pin= does not reach the board", FOCUS),
    ("y25", NAMES, "{\"count\", ShowReason::count}", "{\"time\", ShowReason::count}", None,
     "a clean-up by count named 'time'", FOCUS),
    ("y26", PAN, "(p.query<bool>([](const Panel &q) { return q.asleep(); }) ? \"asleep\" : \"awake\")",
     "(p.query<bool>([](const Panel &q) { return q.asleep(); }) ? \"awake\" : \"asleep\")", None,
     "repr says awake for asleep", FOCUS),
    ("y27", CAN, "if (v < -kMaxCoordinate || v > kMaxCoordinate)", "if (v > kMaxCoordinate)", None,
     "coordinates below -65535 pass", FOCUS),
    ("y28", CAN, "case 270: return Rotation::deg270;", "case 270: return Rotation::deg90;", None,
     "rotation 270 taken as 90", FOCUS),
    ("y29", TXT, "if (threshold < 1 || threshold > 255)", "if (threshold < 1 || threshold > 256)",
     None, "set_rendering takes threshold 256", FOCUS),
    ("y30", TXT, "if (max_lines < 0)", "if (max_lines < -1)", None, "max_lines -1 passes", FOCUS),
    ("y31", NAMES, "{\"dither\", Rendering::dither}", "{\"dither\", Rendering::threshold}", None,
     "\"dither\" spells threshold", FOCUS),
    ("y32", ERRC, "    case Errc::picture_too_large: return ErrorCategory::picture;",
     "    case Errc::picture_too_large: return ErrorCategory::none;", None,
     "picture_too_large raised as Error, not PictureError", FOCUS),
]
