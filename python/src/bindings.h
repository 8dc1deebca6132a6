// The parts of the extension module, each adding its classes and functions to it.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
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

// An argument's spelling for an enum value; each argument that takes a name has a table of them.
template <class E>
struct Named {
  const char *name;
  E value;
};

// The value `name` spells in `names`; otherwise ValueError
// '<what> is "a", "b" or "c", not "<name>"', listing the names in the table's order.
template <class E, std::size_t N>
E value_of(const char *what, const std::string &name, const Named<E> (&names)[N]) {
  std::string listed;
  for (std::size_t i = 0; i < N; ++i) {
    if (name == names[i].name) return names[i].value;
    listed += (i == 0 ? "\"" : i + 1 == N ? " or \"" : ", \"") + std::string(names[i].name) + "\"";
  }
  throw py::value_error(std::string(what) + " is " + listed + ", not \"" + name + "\"");
}

// The name of `value` in `names` (the first one that spells it).
template <class E, std::size_t N>
const char *name_of(E value, const Named<E> (&names)[N]) {
  for (const Named<E> &named : names)
    if (named.value == value) return named.name;
  return names[0].name;
}

// Arguments shared by the parts: a colour's name, a rectangle as (x, y, width, height).
Color color_of(const std::string &name);
const char *color_name(Color color);
Rect rect_of(const py::handle &rect, const char *what);
py::tuple rect_tuple(const Rect &rect);

}  // namespace epd213::python
