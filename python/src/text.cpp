// epd213.TextFont, epd213.TextMetrics, measure_text, and Canvas.draw_text: text in outline
// fonts (FreeType, HarfBuzz, fontconfig) and the built-in bitmap fonts.
#include "epd213/text.h"

#include <pybind11/pybind11.h>

#include <string>

#include "bindings.h"
#include "errors.h"

namespace epd213::python {

namespace {

// Turns Python arguments into the text engine's types and hands its results back: option names
// become enumerators, paths become strings, boxes become rectangles, and keyword arguments are
// gathered into one TextLayout. Argument mistakes caught here raise before the engine is called,
// while failures the engine reports as results pass through take or check under the error name
// below. bind_text needs Canvas already registered in the module, because it ends by fetching that
// class and giving it the text methods. The drawing and measuring calls share the same layout
// helper, so an option is checked alike in each.
constexpr const char *kFontError = "FontError";

// os.fspath returns a str or bytes unchanged, calls __fspath__ on other objects and raises
// TypeError for the rest. It runs Python code, so the GIL must be held here.
std::string path_string(const py::object &path) {
  const py::object text = py::module_::import("os").attr("fspath")(path);
  // bytes get through os.fspath: b"/a.ttf" comes back as bytes and is refused here rather than
  // reaching the cast.
  if (!py::isinstance<py::str>(text))
    throw py::type_error("a font's path is a str or an os.PathLike of str");
  return text.cast<std::string>();
}

Rendering rendering_of(const std::string &name) { return value_of<Rendering>("rendering", name); }

// Names are looked up first, then max_lines is checked, then the ink, so with several bad
// arguments the earliest of these raises. line_spacing is passed on unchecked, negative values
// included.
TextLayout layout_of(const std::string &anchor, const std::string &align, bool wrap,
                     int line_spacing, int max_lines, const py::object &ink) {
  TextLayout layout;
  layout.anchor = value_of<Anchor>("anchor", anchor);
  layout.align = value_of<Align>("align", align);
  if (max_lines < 0) throw py::value_error("max_lines is 0 (no limit) or more");
  layout.wrap = wrap;
  layout.line_spacing = line_spacing;
  layout.max_lines = max_lines;
  layout.ink = color_of(ink);
  return layout;
}

}  // namespace

void bind_text(py::module_ &module) {
  // Registered before anything whose signature mentions TextFont: pybind11 writes signatures at
  // definition time and would show the C++ name for a type it does not know yet.
  py::class_<TextFont>(
      module, "TextFont",
      R"(A font for draw_text() and measure_text(): an outline font at a size, or a built-in one.

TextFont.load(path, size) opens a font file (TrueType, OpenType, a collection with face_index),
TextFont.find("DejaVu Sans:bold", size) asks fontconfig by family and style; TextFont(font16)
wraps a built-in font, and the text calls take font8 .. font40 as they are. Sizes are pixels per
em, 6 .. 300. Characters the font lacks come from fallback faces (add_fallback(), then the face
fontconfig offers); one no face has shows as the missing-glyph box and is counted in
TextMetrics.missing. Copies share the loaded faces and their glyph caches.)")
      .def(py::init<const Font &>(), py::arg("builtin"), "A built-in bitmap font at its own size.")
      .def_static(
          "load",
          [](const py::object &path, int size, int face_index) {
            // Converted while the GIL is still held; the unlocked block below then touches C++
            // values only.
            const std::string file = path_string(path);
            // The lambda is called at once and exists to bound the release: the GIL is held again
            // when it returns, before take can raise a Python exception. Other Python threads run
            // while the file is opened.
            Result<TextFont> font = [&] {
              const py::gil_scoped_release unlocked;
              return TextFont::load(file, size, face_index);
            }();
            return take(std::move(font), kFontError);
          },
          py::arg("path"), py::arg("size"), py::arg("face_index") = 0,
          "The face `face_index` of a font file at `size` pixels per em. Raises FontError (.code "
          "\"file_not_found\", \"file_unreadable\", \"not_font\", \"bad_font\"), ValueError for "
          "the "
          "size.")
      .def_static(
          "find",
          [](const std::string &pattern, int size) {
            // The same bounded release as in load. pattern is already a C++ string here, so no
            // Python object is used while unlocked.
            Result<TextFont> font = [&] {
              const py::gil_scoped_release unlocked;
              return TextFont::find(pattern, size);
            }();
            return take(std::move(font), kFontError);
          },
          py::arg("pattern"), py::arg("size"),
          "The face fontconfig has for \"FAMILY[:STYLE]\" at `size` pixels per em. Raises "
          "FontError (.code \"file_not_found\" for a family fontconfig does not have).")
      .def(
          "add_fallback",
          [](TextFont &font, const TextFont &other) {
            // Runs with the GIL held, unlike load and find. A built-in font is accepted as `other`
            // too, through the implicit conversion registered below.
            check(font.add_fallback(other), kFontError);
          },
          py::arg("other"),
          "Adds the faces of `other` after this font's own, for the characters they lack.")
      .def("set_system_fallback", &TextFont::set_system_fallback, py::arg("on"),
           "Whether fontconfig is asked for characters none of the faces has (default True).")
      .def(
          "set_rendering",
          [](TextFont &font, const std::string &rendering, int threshold) {
            // Checked for every rendering, before its name is looked up: set_rendering("mono", 0)
            // raises ValueError although the call asks for no threshold mode. Leaving the argument
            // out gives 128, which passes.
            if (threshold < 1 || threshold > 255) throw py::value_error("threshold is 1 .. 255");
            check(font.set_rendering(rendering_of(rendering), threshold), kFontError);
          },
          py::arg("rendering"), py::arg("threshold") = 128,
          "\"mono\" (hinted monochrome, the default: crispest), \"threshold\" (anti-aliased "
          "coverage, ink from `threshold`) or \"dither\" (anti-aliased, ordered dither).")
      .def_property_readonly("builtin", &TextFont::builtin, "Whether it is a built-in bitmap font.")
      .def_property_readonly("size", &TextFont::size,
                             "Pixels per em; a built-in font: its cell height.")
      .def_property_readonly("ascent", &TextFont::ascent, "Pixels above the baseline.")
      .def_property_readonly("descent", &TextFont::descent, "Pixels below the baseline.")
      .def_property_readonly("line_height", &TextFont::line_height,
                             "Pixels from one baseline to the next.")
      .def_property_readonly("family", &TextFont::family,
                             "The face's family, e.g. \"DejaVu Sans\".")
      .def_property_readonly("style", &TextFont::style, "The face's style, e.g. \"Bold\".")
      .def_property_readonly("file", &TextFont::file, "The font file.")
      .def_property_readonly(
          "rendering", [](const TextFont &f) { return to_string(f.rendering()); },
          "\"mono\", \"threshold\" or \"dither\".")
      .def_property_readonly("threshold", &TextFont::threshold, "The coverage threshold, 1 .. 255.")
      .def("__repr__", [](const TextFont &f) {
        // A built-in font is described by its size alone, e.g. "<epd213.TextFont built-in 16 px>";
        // an outline font also shows family and style, e.g. "<epd213.TextFont DejaVu Sans Bold 20
        // px>".
        if (f.builtin()) return "<epd213.TextFont built-in " + std::to_string(f.size()) + " px>";
        return "<epd213.TextFont " + f.family() + " " + f.style() + " " + std::to_string(f.size()) +
               " px>";
      });
  // Lets a built-in Font stand wherever a TextFont argument is expected, by building a temporary
  // through the constructor bound above. It must follow the TextFont registration, which pybind11
  // looks up here. Overloads are first tried without conversions, so a method that has a form
  // taking Font itself prefers that form when the other arguments fit.
  py::implicitly_convertible<Font, TextFont>();

  // No constructor is bound, so Python code only receives these objects from the measuring and
  // drawing calls. The rectangles are handed out as tuples and the other values as read-only
  // attributes.
  py::class_<TextMetrics>(module, "TextMetrics", R"(What a text covers, in the canvas's coordinates.

advance: the line boxes (x, y, width, height), from the first line's top to the last line's
bottom across the widest line; ink: the pixels the glyphs cover ((0, 0, 0, 0) for blank
text); baseline: y of the first baseline; lines: lines laid out; missing: characters no face
has; fits: False when lines were cut (max_lines, the box) or ink lies outside the box or off
the canvas. measure_text without a box measures from the first baseline's start at (0, 0).)")
      .def_property_readonly("advance", [](const TextMetrics &m) { return rect_tuple(m.advance); })
      .def_property_readonly("ink", [](const TextMetrics &m) { return rect_tuple(m.ink); })
      .def_readonly("ascent", &TextMetrics::ascent)
      .def_readonly("descent", &TextMetrics::descent)
      .def_readonly("baseline", &TextMetrics::baseline)
      .def_readonly("lines", &TextMetrics::lines)
      .def_readonly("missing", &TextMetrics::missing)
      .def_readonly("fits", &TextMetrics::fits)
      .def("__repr__", [](const TextMetrics &m) {
        // Writes a rectangle as Python prints a tuple, e.g. "(0, -12, 40, 16)".
        const auto r = [](const Rect &a) {
          return "(" + std::to_string(a.x) + ", " + std::to_string(a.y) + ", " +
                 std::to_string(a.width) + ", " + std::to_string(a.height) + ")";
        };
        // fits is spelled out by hand because std::to_string would print a bool as 1 or 0.
        return "<epd213.TextMetrics advance=" + r(m.advance) + " ink=" + r(m.ink) +
               " lines=" + std::to_string(m.lines) + " missing=" + std::to_string(m.missing) +
               " fits=" + (m.fits ? "True" : "False") + ">";
      });

  module.def(
      "measure_text",
      [](const std::string &text, const TextFont &font, const py::object &box,
         const std::string &anchor, const std::string &align, bool wrap, int line_spacing,
         int max_lines) {
        // Measuring paints nothing, but the shared helper needs a valid colour, hence the fixed
        // black. A bad layout option raises before the box is looked at.
        const TextLayout layout =
            layout_of(anchor, align, wrap, line_spacing, max_lines, py::str("black"));
        // None selects the form measured from a point; anything else must convert to a rectangle,
        // with "box" naming the argument.
        if (box.is_none()) return measure_text(text, font, layout);
        return measure_text(rect_of(box, "box"), text, font, layout);
      },
      py::arg("text"), py::arg("font"), py::arg("box") = py::none(), py::kw_only(),
      py::arg("anchor") = "baseline", py::arg("align") = "left", py::arg("wrap") = false,
      py::arg("line_spacing") = 0, py::arg("max_lines") = 0,
      R"(The size and place of text without drawing it (TextMetrics).

Without a box: one line per "\n", measured from the first baseline's start at (0, 0). With
box=(x, y, width, height): as Canvas.draw_text into that box lays it out.)");
  // On the Canvas now that TextFont and TextMetrics have their Python names.
  py::class_<Canvas> canvas = py::reinterpret_borrow<py::class_<Canvas>>(module.attr("Canvas"));
  // `canvas` is a borrowed reference to the class already registered, so methods are added to it
  // in place; registering Canvas a second time would fail.
  add_text_methods(canvas);
}

// Each name gets a point form and a box form, and def adds them to the existing overloads instead
// of replacing these. text(10, 20, "Hi", font) fits the point form; text((0, 0, 100, 40), "Hi",
// font) fails there because a tuple is no int, and goes on to the box form. Once a form's
// arguments have converted, an exception from its body ends the call and no further overload is
// tried.
void add_text_methods(py::class_<Canvas> &canvas) {
  // Canvas.text: after its built-in font's form (canvas.cpp), the text engine's, as draw_text's
  // but anchored at the top left as PIL's ImageDraw.text is.
  canvas
      .def(
          "text",
          [](Canvas &c, int x, int y, const std::string &text, const TextFont &font,
             const py::object &ink, const py::object &background, const std::string &anchor,
             const std::string &align, int line_spacing) {
            // background is accepted so that passing one gives this message; without the parameter
            // the call would match no overload and get pybind11's general TypeError.
            if (!background.is_none())
              throw py::value_error(
                  "background= is for a built-in font; with a TextFont draw a rectangle first");
            // A point gives no width to break lines to, so wrap is off and max_lines is 0, no
            // limit.
            return draw_text(c, x, y, text, font,
                             layout_of(anchor, align, false, line_spacing, 0, ink));
          },
          py::arg("x"), py::arg("y"), py::arg("text"), py::arg("font"), py::arg("ink") = "black",
          py::arg("background") = py::none(), py::kw_only(), py::arg("anchor") = "top_left",
          py::arg("align") = "left", py::arg("line_spacing") = 0)
      .def(
          "text",
          [](Canvas &c, const py::object &box, const std::string &text, const TextFont &font,
             const py::object &ink, const std::string &align, bool wrap, int line_spacing,
             int max_lines) {
            // The box form has no anchor argument, so a fixed valid name fills the helper's
            // parameter. C++ leaves open which of the two helpers runs first, so with both a bad
            // box and a bad option either error may be raised.
            return draw_text(c, rect_of(box, "box"), text, font,
                             layout_of("baseline", align, wrap, line_spacing, max_lines, ink));
          },
          py::arg("box"), py::arg("text"), py::arg("font"), py::arg("ink") = "black", py::kw_only(),
          py::arg("align") = "left", py::arg("wrap") = false, py::arg("line_spacing") = 0,
          py::arg("max_lines") = 0);
  // Differs from text in its defaults and in taking ink by keyword only: draw_text(10, 30, "Hi",
  // font) puts the baseline at y 30, while text with the same arguments puts the top of the line
  // there.
  canvas
      .def(
          "draw_text",
          [](Canvas &c, int x, int y, const std::string &text, const TextFont &font,
             const std::string &anchor, const std::string &align, int line_spacing,
             const py::object &ink) {
            return draw_text(c, x, y, text, font,
                             layout_of(anchor, align, false, line_spacing, 0, ink));
          },
          py::arg("x"), py::arg("y"), py::arg("text"), py::arg("font"), py::kw_only(),
          py::arg("anchor") = "baseline", py::arg("align") = "left", py::arg("line_spacing") = 0,
          py::arg("ink") = "black",
          R"(Draws text at a point, ink pixels only, in a TextFont or a built-in font.

anchor="baseline": (x, y) is the pen's start on the first line's baseline; "top_left": the top
left of the first line's box. Lines ("\n") are aligned "left", "center" or "right" within the
widest. Text runs along the canvas's +x whatever its rotation. Returns TextMetrics.)")
      .def(
          "draw_text",
          [](Canvas &c, const py::object &box, const std::string &text, const TextFont &font,
             const std::string &align, bool wrap, int line_spacing, int max_lines,
             const py::object &ink) {
            // Wrapping and the line limit exist only in the box form, whose rectangle supplies the
            // width to break to.
            return draw_text(c, rect_of(box, "box"), text, font,
                             layout_of("baseline", align, wrap, line_spacing, max_lines, ink));
          },
          py::arg("box"), py::arg("text"), py::arg("font"), py::kw_only(),
          py::arg("align") = "left", py::arg("wrap") = false, py::arg("line_spacing") = 0,
          py::arg("max_lines") = 0, py::arg("ink") = "black",
          R"(Draws text into box=(x, y, width, height): the first line's top at the box's top.

wrap=True breaks lines at word boundaries to the box's width; max_lines > 0 keeps that many,
the last ending in "…"; what falls outside the box is dropped (TextMetrics.fits is False).)");
}

}  // namespace epd213::python
