// Failures of the C++ API on their way to Python: epd213::Error becomes epd213.Error or one of
// its subclasses (BoardError, PanelError, PictureError) with .code and .message, except
// invalid_argument, which is Python's ValueError.
#pragma once

#include <pybind11/pybind11.h>

#include <exception>
#include <string>
#include <utility>

#include "epd213/error.h"

namespace epd213::python {

namespace py = pybind11;

// Thrown by the binding's code; the translator registered by register_errors() raises it in
// Python.
// `kind` names the class where the code alone does not tell (file_not_found of a font is a
// FontError); nullptr: the class of the code.
class Failure : public std::exception {
 public:
  explicit Failure(const Error &error, const char *kind = nullptr) : error_(error), kind_(kind) {}
  const Error &error() const { return error_; }
  const char *kind() const { return kind_; }
  const char *what() const noexcept override { return error_.message(); }

 private:
  Error error_;
  const char *kind_;
};

// Raises `error` unless it is ok().
inline void check(const Error &error, const char *kind = nullptr) {
  if (!error.ok()) throw Failure(error, kind);
}

// The value, or raises its error.
template <typename T>
T take(Result<T> &&result, const char *kind = nullptr) {
  if (!result.ok()) throw Failure(result.error(), kind);
  return std::move(*result);
}

// The name of the Python class an Errc is raised as ("BoardError", ...; "Error" for the rest).
// Font calls raise FontError for all of theirs.
const char *class_name(Errc code);

// A C++ API message in Python's words: "PanelConfig::spi_hz" is Panel()'s keyword "spi_hz".
std::string python_words(std::string message);

// Registers the translator of Failure; the classes live in epd213._errors.
void register_errors(py::module_ &module);

}  // namespace epd213::python
