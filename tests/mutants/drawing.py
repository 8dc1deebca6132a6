"""Plausible one-line faults in the drawing core (gui/raster.*) and the C drawing functions'
adapter over it (compat/epd_gui.cpp), for /work/shared/tools/mutate.

Each: (id, file, original_text, replacement, nth, description, focus_regex).
"""

E = "compat/epd_gui.cpp"
H = "gui/raster.h"
C = "gui/raster.cpp"
# The drawing layer's tests and the demo's drawing phase.
FOCUS = (r"^(AllFonts|CStyleRecord|Canvas|CharTest|CircleTest|DirectWrites|DrawBitMap|FixedGlyphs|"
         r"FrameOfBitmap|ImageInit|LineTest|NumTest|OneBitFormats|PixelDifferential|PointTest|"
         r"RectangleTest|SelectImage|SetMirror|SetPixel|SetRotate|StrTest|TimeTest|WidePoint|WrapEdge|"
         r"DrawingPhase)")

M = [
    # the C functions' wrapped dots
    ("d01", E, "return v & (kPeriod - 1);", "return v % kPeriod;", None,
     "wrap: a negative position keeps its sign", FOCUS),
    ("d02", E, "if (q - p >= kPeriod - 1) {", "if (q - p >= kPeriod - 2) {", None,
     "wrap: a stretch one short of the period taken as all of it", FOCUS),
    ("d03", E, "    if (to >= kPeriod) keep(0, to - kPeriod, last);\n", "", None,
     "wrap: the part past 65535 is lost", FOCUS),
    ("d04", E, "    to = std::min(to, last);\n", "", None,
     "anchor: centres past the canvas kept", FOCUS),
    ("d05", E, "anchors.add_wrapped(centres.from, centres.to, n);",
     "anchors.add_wrapped(centres.from, centres.to, n - 1);", None,
     "anchor: a centre on the far edge (x == width) refused in a block", FOCUS),
    ("d06", E, "if (cx > r.width || cy > r.height) return;",
     "if (cx >= r.width || cy > r.height) return;", None,
     "anchor: a dot at x == width refused", FOCUS),
    ("d07", E, "out.add_wrapped(c.from - offset, c.to - offset + side - 1, std::int64_t{n} - 1);",
     "out.add_wrapped(c.from - offset, c.to - offset + side, std::int64_t{n} - 1);", None,
     "a block's squares one pixel too long", FOCUS),
    ("d08", E, "if (x0 >= r.width - kPeriod && x0 + side <= kPeriod",
     "if (x0 >= r.width - kPeriod - 1 && x0 + side <= kPeriod", None,
     "one dot: the copy a period to the right ignored", FOCUS),
    ("d09", E, "x0 + side <= kPeriod && y0", "x0 + side <= kPeriod + 1 && y0", None,
     "one dot: the copy a period to the left ignored", FOCUS),
    ("d10", E, "wrapped_squares(raster, x, y, width, 2 * std::int64_t{width} - 1, color);",
     "wrapped_squares(raster, x, y, width, 2 * std::int64_t{width}, color);", None,
     "the shapes' dots one pixel too wide", FOCUS),
    ("d11", E, "centred ? size : 1,", "centred ? size : 0,", None,
     "corner dot anchored on its own position", FOCUS),
    ("d12", E, "if (beyond(r, x_start, y_start) || beyond(r, x_end, y_end)) return;",
     "if (beyond(r, x_start, y_start)) return;", None,
     "rectangle: the end corner not checked", FOCUS),
    ("d13", E, "x_centre, y_centre, radius, fill, false);",
     "x_centre, y_centre, radius, fill, true);", None, "circle: the diagonal drawn", FOCUS),
    ("d14", E, "  if (wraps_x) at(x - kPeriod, y);\n", "", None,
     "text: a cell's rows past 65535 lost", FOCUS),
    ("d15", E, "if (std::uint32_t{y} + font.width > r.height) {",
     "if (std::uint32_t{y} + font.width >= r.height) {", None,
     "string: a cell ending on the far edge starts a new line", FOCUS),
    ("d16", E, "      y = y_start;\n", "      y = 0;\n", None,
     "string: a new line starts at 0", FOCUS),
    ("d17", E, "  if (number < 0) magnitude = 0u - magnitude;\n", "", None,
     "number: a negative number's magnitude not taken", FOCUS),
    ("d18", E, "{d + d / 4 + d / 2, ':'}", "{d + d / 2, ':'}", None,
     "time: the first colon's place", FOCUS),
    ("d19", E, "background == kTransparent}", "background == 0}", None,
     "text: black background taken as transparent", FOCUS),
    # the core's walks and pen
    ("r01", H, "x.to + width - 1, y.to + width - 1, color);",
     "x.to + width, y.to + width - 1, color);", None, "pen: a block one pixel too wide", FOCUS),
    ("r02", H, "if (style == 0 && (x_start == x_end || y_start == y_end)) {",
     "if (x_start == x_end || y_start == y_end) {", None,
     "line: a straight dotted line drawn solid", FOCUS),
    ("r03", H, "if (style == 0 || n % 3 == 0)", "if (style == 0 || n % 3 == 1)", None,
     "line: dotted from the first point", FOCUS),
    ("r04", H, "pen.dots(span(x_start, x_end), {y_start, y_end - 1});",
     "pen.dots(span(x_start, x_end), {y_start, y_end});", None,
     "rectangle: the fill includes row y_end", FOCUS),
    ("r06", H, "    pen.dots({xc - b, xc - a}, {yc - a, yc - a});\n", "", None,
     "circle: one run of the fill missing", FOCUS),
    ("r07", H, "        pen.dots({xc + sx, xc + sx}, {yc - a, yc - a});\n", "", None,
     "circle: two of the outline's eight points missing", FOCUS),
    ("r08", H, "d += 2 * (a - b) + 5;", "d += 2 * (a - b) + 3;", None,
     "circle: the midpoint step", FOCUS),
    ("r09", H, "while (b > a || (diagonal && b == a)) {",
     "while (b > a || (!diagonal && b == a)) {", None,
     "circle: the diagonal where the other face wants it", FOCUS),
    ("r10", H, "return a <= b ? Span{a, b} : Span{b, a};", "return Span{a, b};", None,
     "span: ends in the given order", FOCUS),
    ("r11", H, "if (fill != 0 && fill != 1) return;", "if (fill > 2) return;", None,
     "circle: fill 2 draws", FOCUS),
    # the core's pictures
    ("c01", C, "const std::int64_t first_row = std::max<std::int64_t>(0, -row_at);",
     "const std::int64_t first_row = std::max<std::int64_t>(0, row_at);", None,
     "picture: rows skipped at the wrong end", FOCUS),
    ("c02", C, "if (!ink && tones.transparent) continue;",
     "if (!ink || tones.transparent) continue;", None, "picture: paper never drawn", FOCUS),
    ("c03", C, "        put(r, col_pos, row_pos, color);",
     "        put(r, row_pos, col_pos, color);", None, "picture: the canvas's layout transposed", FOCUS),
]
