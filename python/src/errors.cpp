/*
 * Carries failures of the C++ API into Python as exceptions. Binding code throws Failure; the
 * translator installed by register_errors catches it on the way out, picks a class by the
 * failure's kind or else through class_name, and raises it with the code's name and the message.
 */
#include "errors.h"

namespace epd213::python {

// A code without a case here is raised as the base class "Error", so a new Errc needs a line to
// get a more specific class.
const char *class_name(Errc code) {
  switch (code) {
    case Errc::board_unknown:
    case Errc::gpiochip_not_found:
    case Errc::gpiochip_denied:
    case Errc::gpiochip_failed:
    case Errc::line_busy:
    case Errc::line_flags_refused:
    case Errc::line_failed:
    case Errc::spi_not_found:
    case Errc::spi_denied:
    case Errc::spi_failed:
    case Errc::spi_write_failed: return "BoardError";
    case Errc::panel_not_ready:
    case Errc::busy_unreadable:
    case Errc::no_link:
    case Errc::interrupted: return "PanelError";
    case Errc::file_not_found:
    case Errc::file_unreadable:
    case Errc::not_png:
    case Errc::bad_png:
    case Errc::not_jpeg:
    case Errc::bad_jpeg:
    case Errc::not_picture:
    case Errc::picture_too_large:
    case Errc::out_of_memory: return "PictureError";
    case Errc::not_font:
    case Errc::bad_font: return "FontError";
    default: return "Error";
  }
}

void register_errors(py::module_ &module) {
  // The classes are looked up when raised (a dictionary lookup in sys.modules), so that the
  // extension holds no Python objects past the interpreter's end.
  module.attr("_errors") = py::module_::import("epd213._errors");
  // NOLINTNEXTLINE(performance-unnecessary-value-param): the signature pybind11 takes
  py::register_exception_translator([](std::exception_ptr pending) {
    // Rethrowing is how the exception's type is found. An exception other than Failure leaves the
    // lambda, and pybind11 offers it to the next translator.
    try {
      if (pending) std::rethrow_exception(pending);
    } catch (const Failure &failure) {
      const Error &e = failure.error();
      // Tested before the kind, so a bad argument is a ValueError even where the caller named a
      // class.
      if (e.code() == Errc::invalid_argument) {
        PyErr_SetString(PyExc_ValueError, e.message());
        return;
      }
      const char *name = failure.kind() ? failure.kind() : class_name(e.code());
      const py::object cls = py::module_::import("epd213._errors").attr(name);
      // The tuple becomes the constructor's arguments, so each class must accept (code, message).
      const py::tuple args = py::make_tuple(errc_name(e.code()), e.message());
      PyErr_SetObject(cls.ptr(), args.ptr());
    }
  });
}

}  // namespace epd213::python
