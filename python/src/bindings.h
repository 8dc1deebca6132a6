// The parts of the extension module, each adding its classes and functions to it.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "epd213/canvas.h"
#include "epd213/geometry.h"
#include "epd213/names.h"
#include "epd213/panels.h"

namespace epd213::python {

namespace py = pybind11;

void bind_pictures(py::module_ &module);  // Bitmap, load_picture
void bind_canvas(py::module_ &module);    // Font, font8 .. font40, Canvas
void bind_panel(py::module_ &module);     // Panel, PanelInfo, panels, RefreshCounts
void bind_text(py::module_ &module);      // TextFont, TextMetrics, measure_text
// Canvas.draw_text, from the text part.
void add_text_methods(py::class_<Canvas> &canvas);

// The value `name` spells in E's table (epd213/names.h); otherwise ValueError
// '<what> is "a", "b" or "c", not "<name>"'.
template <class E>
E value_of(const char *what, const std::string &name) {
  if (const std::optional<E> value = parse<E>(name)) return *value;
  throw py::value_error(std::string(what) + " is " + choices<E>("\"") + ", not \"" + name + "\"");
}

// Arguments shared by the parts: a colour's name, a rectangle as (x, y, width, height).
Color color_of(const std::string &name);
// A colour as a name, or as PIL's mode "1" means it: 0 and False black, 1, 255 and True white.
Color color_of(const py::handle &color);
// The panel a `panel=` keyword names: None the default panel, an id, an epd213.PanelInfo or an
// epd213.Panel (its .info). ValueError for an unknown id (listing the known ones), TypeError
// for anything else.
const PanelInfo &panel_of(const py::handle &panel);
Rect rect_of(const py::handle &rect, const char *what);
// 0, 90, 180 or 270 degrees as a Rotation; otherwise ValueError.
Rotation rotation_of(int degrees);
int degrees_of(Rotation rotation);
py::tuple rect_tuple(const Rect &rect);

}  // namespace epd213::python
