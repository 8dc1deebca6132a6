// The parts of the extension module, each adding its classes and functions to it.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "epd213/canvas.h"
#include "epd213/geometry.h"

namespace epd213::python {

namespace py = pybind11;

void bind_pictures(py::module_ &module);  // Bitmap, load_picture
void bind_canvas(py::module_ &module);    // Font, font8 .. font40, Canvas
void bind_panel(py::module_ &module);     // Panel, RefreshCounts
void bind_text(py::module_ &module);      // TextFont, TextMetrics, measure_text
// Canvas.draw_text, from the text part.
void add_text_methods(py::class_<Canvas> &canvas);

// Arguments shared by the parts: a colour's name, a rectangle as (x, y, width, height).
Color color_of(const std::string &name);
const char *color_name(Color color);
Rect rect_of(const py::handle &rect, const char *what);
py::tuple rect_tuple(const Rect &rect);

}  // namespace epd213::python
