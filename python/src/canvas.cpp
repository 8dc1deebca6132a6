// epd213.Font, the built-in fonts, epd213.Canvas.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>

#include "bindings.h"
#include "epd213/canvas.h"
#include "epd213/fonts.h"
#include "pictures.h"

namespace epd213::python {

// Turns Python arguments into the C++ values that drawing needs, and registers the font and canvas
// classes that use them. A call from Python first passes through converters such as color_of,
// fill_of, rect_of and rotation_of, which raise ValueError or TypeError, and only then reaches the
// C++ Canvas, which holds all the drawing state. Results go back as plain Python values: colour
// names, tuples, degrees or a PIL image. For images, the canvas's number of planes decides whether
// rgb or packed_white reads out the pixels. bind_canvas has to register Font before it casts the
// built-in fonts, because a cast needs a registered type.
Rotation rotation_of(int degrees) {
  switch (degrees) {
    case 0: return Rotation::deg0;
    case 90: return Rotation::deg90;
    case 180: return Rotation::deg180;
    case 270: return Rotation::deg270;
    // Angles are matched exactly, not reduced modulo 360, so 360 and -90 raise ValueError just as
    // 45 does.
    default: throw py::value_error("rotation is 0, 90, 180 or 270 degrees");
  }
}

// The inverse of rotation_of for its four values, used for the rotation property and the repr.
int degrees_of(Rotation rotation) {
  switch (rotation) {
    case Rotation::deg0: break;
    case Rotation::deg90: return 90;
    case Rotation::deg180: return 180;
    case Rotation::deg270: return 270;
  }
  // Reached for deg0, and for a value that is none of the four enumerators, so every path returns
  // a number.
  return 0;
}

namespace {

// "outline" or "solid"; True and False as PIL's habit of fill= for a filled shape.
Fill fill_of(const py::handle &fill) {
  // Only a real bool matches here. The integers 1 and 0 are not bools, so fill=1 goes on to the
  // TypeError below, which names the type "int".
  if (py::isinstance<py::bool_>(fill)) return fill.cast<bool>() ? Fill::solid : Fill::outline;
  if (!py::isinstance<py::str>(fill))
    throw py::type_error(std::string("fill is \"outline\", \"solid\", True or False, not ") +
                         Py_TYPE(fill.ptr())->tp_name);
  // Only strings get this far. An unknown word raises value_of's ValueError, which lists the
  // accepted names.
  return value_of<Fill>("fill", fill.cast<std::string>());
}

LineStyle style_of(const std::string &name) { return value_of<LineStyle>("style", name); }

// Keeps "no colour" apart from every real colour: None becomes nullopt, which tells text() and
// draw() to leave those pixels as they are. Anything else must be a valid colour or color_of
// raises.
std::optional<Color> optional_color(const py::object &color) {
  if (color.is_none()) return std::nullopt;
  return color_of(color);
}

// Rows of packed bits, most significant first, a set bit white: PIL's layout of mode "1".
// The canvas's pixels as RGB bytes, row after row (red pixels 255, 0, 0).
py::bytes rgb(const Canvas &canvas) {
  // These are the sizes in the canvas's own orientation, the one pixel(x, y) also takes, so the
  // image comes out unturned.
  const int w = canvas.width(), h = canvas.height();
  // The cast comes first so that the whole product is computed as std::size_t and not as int. A
  // canvas of 250 x 122 needs 91500 bytes.
  std::string out(static_cast<std::size_t>(w) * h * 3, '\0');
  char *p = out.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, p += 3) {
      const Color c = canvas.pixel(x, y);
      // The red byte is off only for black, and the other two are on only for white. White is
      // therefore 255, 255, 255, black 0, 0, 0, and red, which passes the first test and fails the
      // second, 255, 0, 0.
      p[0] = c == Color::black ? '\0' : static_cast<char>(0xFF);
      p[1] = p[2] = c == Color::white ? static_cast<char>(0xFF) : '\0';
    }
  return py::bytes(out);
}

// Packs the canvas into one bit per pixel, eight to a byte with the leftmost pixel in the highest
// bit, set for white. Any other colour leaves its bit clear, so red would come out as black;
// to_image therefore calls this only for canvases without a second plane.
py::bytes packed_white(const Canvas &canvas) {
  // Each row starts on a new byte, so the width is rounded up: 122 pixels take (122 + 7) / 8 = 16
  // bytes, whose last 6 bits are padding and stay 0, and 250 pixels take 32.
  const int w = canvas.width(), h = canvas.height(), row_bytes = (w + 7) / 8;
  std::string packed(static_cast<std::size_t>(row_bytes) * h, '\0');
  for (int y = 0; y < h; ++y) {
    char *row = packed.data() + static_cast<std::size_t>(y) * row_bytes;
    // Pixel x = 10 lands in byte 10 / 8 = 1 with the mask 0x80 >> 2 = 0x20. The byte goes through
    // unsigned char so that a set top bit is not sign-extended before the OR.
    for (int x = 0; x < w; ++x)
      if (canvas.pixel(x, y) == Color::white)
        row[x / 8] = static_cast<char>(static_cast<unsigned char>(row[x / 8]) | (0x80u >> (x % 8)));
  }
  return py::bytes(packed);
}

}  // namespace

Color color_of(const std::string &name) { return value_of<Color>("a colour", name); }

// The overload the bindings call with raw Python arguments. Strings go on to the name lookup
// above; bools and integers can only give black or white, so red is reachable by name alone.
Color color_of(const py::handle &color) {
  static constexpr const char *kColours =
      "a colour is \"black\", \"white\", 0 (black), 1 or 255 (white)";
  if (py::isinstance<py::str>(color)) return color_of(color.cast<std::string>());
  if (py::isinstance<py::bool_>(color)) return color.cast<bool>() ? Color::white : Color::black;
  if (!py::isinstance<py::int_>(color))
    throw py::type_error(std::string(kColours) + ", not " + Py_TYPE(color.ptr())->tp_name);
  const long long value = color.cast<long long>();
  // Checked in long long, before anything is narrowed, so a value such as 256 is refused and never
  // wraps to 0.
  if (value != 0 && value != 1 && value != 255)
    throw py::value_error(std::string(kColours) + ", not " + std::to_string(value));
  return value == 0 ? Color::black : Color::white;
}

Rect rect_of(const py::handle &rect, const char *what) {
  const std::string usage = std::string(what) + " is (x, y, width, height) in whole pixels";
  // The order matters: the length is asked only of something known to be a sequence. A string is a
  // sequence too, so "abcd" would pass the length test and has to be excluded by type. Lists pass
  // as well as tuples.
  if (!py::isinstance<py::sequence>(rect) || py::isinstance<py::str>(rect) || py::len(rect) != 4)
    throw py::type_error(usage + ", one tuple; not " + py::repr(rect).cast<std::string>());
  int values[4];
  int i = 0;
  for (const py::handle &value : rect.cast<py::sequence>()) {
    if (!py::isinstance<py::int_>(value)) throw py::type_error(usage);
    // Read as long long so that the range check sees the value as given; the cast to int below
    // comes only once it is known to lie within kMaxCoordinate either way. Negative numbers are
    // accepted for all four values, width and height included.
    const auto v = value.cast<long long>();
    if (v < -kMaxCoordinate || v > kMaxCoordinate)
      throw py::value_error(std::string(what) + " has a value outside -" +
                            std::to_string(kMaxCoordinate) + " .. " +
                            std::to_string(kMaxCoordinate));
    values[i++] = static_cast<int>(v);
  }
  return {values[0], values[1], values[2], values[3]};
}

// The reverse of rect_of: its four numbers stand in the same order, so a returned tuple can be
// passed back as a rect argument.
py::tuple rect_tuple(const Rect &rect) {
  return py::make_tuple(rect.x, rect.y, rect.width, rect.height);
}

void bind_canvas(py::module_ &module) {
  // No constructor is bound, so Python code cannot make a Font and gets only the objects set on
  // the module below.
  py::class_<Font>(module, "Font",
                   R"(A built-in bitmap font: monospaced cells of width x height pixels.

The fonts are the module's font8, font12, font16, font20, font24 and font40; they cover the
printable ASCII characters, and font40 also the degree sign.)")
      .def_property_readonly(
          "width", [](const Font &f) { return f.width; }, "Cell width in pixels.")
      .def_property_readonly(
          "height", [](const Font &f) { return f.height; }, "Cell height in pixels.")
      .def("__repr__", [](const Font &f) {
        return "<epd213.Font " + std::to_string(f.width) + " x " + std::to_string(f.height) + ">";
      });
  const struct {
    const char *name;
    const Font *font;
  } fonts[] = {{"font8", &font8},   {"font12", &font12}, {"font16", &font16},
               {"font20", &font20}, {"font24", &font24}, {"font40", &font40}};
  // The fonts are C++ objects that Python must not own. The reference policy wraps the address
  // without taking ownership; the default for a pointer would have Python delete the object when
  // its wrapper dies.
  for (const auto &f : fonts)
    module.attr(f.name) = py::cast(f.font, py::return_value_policy::reference);

  py::class_<Canvas> canvas(module, "Canvas",
                            R"(A picture of the whole glass to draw on, then hand to the panel.

Coordinates are pixels in the canvas's own orientation: x to the right, y down, (0, 0) the top
left. The default canvas is the default panel's landscape glass, 250 across and 122 down;
Canvas(panel=...) is another panel's (panel.canvas() the open one's). rotation=90 or 270 makes
it portrait (122 x 250), 180 upside down. The rotation is clockwise, as a screen's
setting is: rotation=90 turns the drawing a quarter turn clockwise onto the glass (its top
along the glass's right edge), as PIL's image.transpose(Image.ROTATE_270) or rotate(-90) does;
PIL's rotate(90) turns the other way. to_image() gives the drawing unturned. Whatever falls off the canvas is dropped.
Colours are "black" and "white", or as PIL's mode "1" has them: 0 (or False) black, 1 or 255
(or True) white; and "red" on a black/white/red panel's canvas (on another one red draws
black, and the panel refuses the canvas).)");
  canvas
      .def(py::init([](int rotation, const py::object &panel) {
             // A wrong panel or angle raises here, before any canvas exists. Only the panel's
             // shape is handed on, so an id, a PanelInfo and a Panel of the same panel give the
             // same kind of canvas.
             return Canvas(panel_of(panel).shape, rotation_of(rotation));
           }),
           py::arg("rotation") = 0, py::kw_only(), py::arg("panel") = py::none(),
           "A white canvas, turned on the glass by 0, 90, 180 or 270 degrees. panel: the glass "
           "of that panel (an id, a PanelInfo or a Panel); None the default panel's.")
      .def_property_readonly("width", &Canvas::width, "Width in the canvas's orientation.")
      .def_property_readonly("height", &Canvas::height, "Height in the canvas's orientation.")
      .def_property(
          "rotation", [](const Canvas &c) { return degrees_of(c.rotation()); },
          [](Canvas &c, int degrees) { c.set_rotation(rotation_of(degrees)); },
          "0, 90, 180 or 270 degrees clockwise on the glass (90: PIL's transpose(ROTATE_270)); "
          "setting it keeps the picture on the glass as it is.")
      .def(
          "clear", [](Canvas &c, const py::object &color) { c.clear(color_of(color)); },
          py::arg("color") = "white", "Fills the whole canvas with one colour.")
      .def(
          "set_pixel",
          [](Canvas &c, int x, int y, const py::object &color) {
            c.set_pixel(x, y, color_of(color));
          },
          py::arg("x"), py::arg("y"), py::arg("color") = "black", "Sets one pixel.")
      .def(
          "pixel", [](const Canvas &c, int x, int y) { return to_string(c.pixel(x, y)); },
          py::arg("x"), py::arg("y"), "The pixel's colour; off the canvas it reads \"white\".")
      .def(
          "point",
          [](Canvas &c, int x, int y, const py::object &color, int size) {
            c.point(x, y, color_of(color), size);
          },
          py::arg("x"), py::arg("y"), py::arg("color") = "black", py::arg("size") = 1,
          "A square dot centred on (x, y), 2 * size - 1 pixels a side (size 1 to 100).")
      .def(
          "line",
          [](Canvas &c, int x0, int y0, int x1, int y1, const py::object &color, int size,
             const std::string &style) {
            // The colour and style are converted before line() is entered, so a misspelt name
            // raises and leaves the canvas untouched. The other drawing methods work the same way.
            c.line(x0, y0, x1, y1, color_of(color), size, style_of(style));
          },
          py::arg("x0"), py::arg("y0"), py::arg("x1"), py::arg("y1"), py::arg("color") = "black",
          py::arg("size") = 1, py::arg("style") = "solid",
          "A line from (x0, y0) to (x1, y1), both ends included; style \"solid\" or \"dotted\".")
      .def(
          "rectangle",
          [](Canvas &c, const py::object &rect, const py::object &color, const py::object &fill,
             int size) {
            // In rectangle(10, 20, 30, 40) the 10 arrives as rect, 20 as color and 30 as fill. C++
            // does not fix the order in which call arguments are evaluated, so with the conversion
            // inside the call below the error might complain about the colour 20 instead of the
            // missing tuple.
            const Rect r = rect_of(rect, "rect");  // first: rectangle(x, y, w, h) is told so
            c.rectangle(r, color_of(color), fill_of(fill), size);
          },
          py::arg("rect"), py::arg("color") = "black", py::arg("fill") = "outline",
          py::arg("size") = 1,
          "The rectangle (x, y, width, height): its border (fill=\"outline\", stroke size) or all "
          "of it (fill=\"solid\").")
      .def(
          "circle",
          [](Canvas &c, int cx, int cy, int radius, const py::object &color, const py::object &fill,
             int size) { c.circle(cx, cy, radius, color_of(color), fill_of(fill), size); },
          py::arg("cx"), py::arg("cy"), py::arg("radius"), py::arg("color") = "black",
          py::arg("fill") = "outline", py::arg("size") = 1,
          "The circle of `radius` pixels around (cx, cy), outlined or solid.")
      .def(
          "text",
          [](Canvas &c, int x, int y, const std::string &text, const Font &font,
             const py::object &ink, const py::object &background) {
            // The ink must be a colour, while the background may be None.
            c.text(x, y, text, font, color_of(ink), optional_color(background));
          },
          py::arg("x"), py::arg("y"), py::arg("text"), py::arg("font"), py::arg("ink") = "black",
          py::arg("background") = py::none(),
          R"(Text in a built-in font or a TextFont, the top left of its first line at (x, y).

With a built-in font each cell's other pixels get `background`, or are left alone with None;
"\n" starts a new line. With a TextFont (or with the keywords anchor=, align=, line_spacing=) it
is draw_text() with anchor="top_left" as its default, and returns TextMetrics; text(box, text,
font, ...) is draw_text() into a box.)")
      .def_static(
          "measure",
          [](const std::string &text, const Font &font) {
            const Size size = Canvas::measure(text, font);
            return py::make_tuple(size.width, size.height);
          },
          py::arg("text"), py::arg("font"),
          "(width, height) that text() covers: the longest line's cells by the lines.")
      .def(
          "draw",
          [](Canvas &c, int x, int y, const py::object &picture, const py::object &ink,
             const py::object &paper) {
            // The local is a value, not a reference, so both branches leave a bitmap that lasts
            // until draw() returns. A ready Bitmap is used as it is; the conversion options apply
            // only to other pictures and are fixed here, so a caller who needs different ones
            // passes a finished Bitmap.
            const Bitmap bitmap =
                py::isinstance<Bitmap>(picture)
                    ? picture.cast<const Bitmap &>()
                    : to_bitmap(picture, picture_options(py::none(), "floyd_steinberg", 128));
            c.draw(x, y, bitmap, color_of(ink), optional_color(paper));
          },
          py::arg("x"), py::arg("y"), py::arg("picture"), py::arg("ink") = "black",
          py::arg("paper") = "white",
          "A picture with its top left at (x, y): an epd213.Bitmap (load_picture), or any picture "
          "load_picture takes, at its own size. Black pixels get `ink`, white ones `paper`, or are "
          "left alone with None.")
      .def(
          "to_glass",
          [](const Canvas &c, const py::object &rect) {
            // The argument is in the canvas's orientation and the result in the glass's, so on a
            // turned canvas the two differ even when nothing is clipped.
            return rect_tuple(c.to_glass(rect_of(rect, "rect")));
          },
          py::arg("rect"),
          "The rectangle in landscape glass coordinates, clipped to the canvas; (0, 0, 0, 0) when "
          "none of it lies on the canvas.")
      .def_property_readonly(
          "colors",
          [](const Canvas &c) {
            return c.shape().planes > 1 ? py::make_tuple("black", "white", "red")
                                        : py::make_tuple("black", "white");
          },
          "The colours the canvas holds: (\"black\", \"white\"), and \"red\" for a "
          "black/white/red panel's.")
      .def(
          "to_image",
          [](const Canvas &c) {
            // PIL is imported when the method runs, so this code does not need it to load the
            // module. frombytes expects exactly width * height * 3 bytes, which is what rgb()
            // produces from the same sizes.
            if (c.shape().planes > 1)
              return py::module_::import("PIL.Image")
                  .attr("frombytes")("RGB", py::make_tuple(c.width(), c.height()), rgb(c));
            // Without a second plane one bit per pixel is enough: 250 x 122 takes 32 * 122 = 3904
            // bytes.
            return pil_image(c.width(), c.height(), packed_white(c));
          },
          "The canvas as a PIL image in the canvas's orientation: of mode \"1\", or \"RGB\" for "
          "a black/white/red panel's canvas.")
      .def(
          "copy", [](const Canvas &c) { return Canvas(c); }, "A copy of the canvas.")
      .def("__copy__", [](const Canvas &c) { return Canvas(c); })
      .def(
          "__deepcopy__", [](const Canvas &c, const py::object &) { return Canvas(c); },
          py::arg("memo"))
      .def("__repr__", [](const Canvas &c) {
        // A default canvas reads <epd213.Canvas 250 x 122, rotation 0>; the colours are named only
        // when there is more than one plane.
        return "<epd213.Canvas " + std::to_string(c.width()) + " x " + std::to_string(c.height()) +
               (c.shape().planes > 1 ? " black/white/red" : "") + ", rotation " +
               std::to_string(degrees_of(c.rotation())) + ">";
      });
}

}  // namespace epd213::python
