#include "errors.h"

#include <cstddef>
#include <string>

namespace epd213::python {

const char *class_name(Errc code) {
  switch (category_of(code)) {
    case ErrorCategory::board: return "BoardError";
    case ErrorCategory::panel: return "PanelError";
    case ErrorCategory::file:
    case ErrorCategory::picture:
    case ErrorCategory::memory: return "PictureError";
    case ErrorCategory::font: return "FontError";
    default: return "Error";
  }
}

std::string python_words(std::string message) {
  // Panel()'s keywords are the fields of PanelConfig and RefreshPolicy.
  for (const std::string prefix : {"PanelConfig::", "RefreshPolicy::"})
    for (std::size_t at; (at = message.find(prefix)) != std::string::npos;)
      message.erase(at, prefix.size());
  return message;
}

void register_errors(py::module_ &module) {
  // The classes are looked up when raised (a dictionary lookup in sys.modules), so that the
  // extension holds no Python objects past the interpreter's end.
  module.attr("_errors") = py::module_::import("epd213._errors");
  // NOLINTNEXTLINE(performance-unnecessary-value-param): the signature pybind11 takes
  py::register_exception_translator([](std::exception_ptr pending) {
    try {
      if (pending) std::rethrow_exception(pending);
    } catch (const Failure &failure) {
      const Error &e = failure.error();
      if (e.code() == Errc::invalid_argument) {
        PyErr_SetString(PyExc_ValueError, python_words(e.message()).c_str());
        return;
      }
      const char *name = failure.kind() ? failure.kind() : class_name(e.code());
      const py::object cls = py::module_::import("epd213._errors").attr(name);
      const py::tuple args = py::make_tuple(errc_name(e.code()), e.message());
      PyErr_SetObject(cls.ptr(), args.ptr());
    }
  });
}

}  // namespace epd213::python
