// The extension module: epd213._epd213 on this build's backend, and epd213._epd213_sim on the
// simulated board where that backend is the real lgpio. The package epd213 (__init__.py) picks
// one and re-exports it.
#include <pybind11/pybind11.h>

#include "bindings.h"
#include "errors.h"
#if EPD213_PY_SIM
#include <cstdio>
#include <string>

#include "epdsim/outputs.h"
#endif

#ifndef EPD213_PY_MODULE
#error "EPD213_PY_MODULE names the module"
#endif
#ifndef EPD213_PY_BACKEND
#error "EPD213_PY_BACKEND names the backend"
#endif

namespace {

#if EPD213_PY_SIM
// Python ends a program stopped by an uncaught KeyboardInterrupt by killing itself with SIGINT
// after its finalisation, so the C library's atexit handlers, which complete the run files,
// never run. Completing them here, at the end of finalisation, covers every way out.
void finish_run() { epdsim::finish_run(); }
#endif

}  // namespace

PYBIND11_MODULE(EPD213_PY_MODULE, module) {
  namespace ep = epd213::python;
  module.doc() = "The epd213 extension; use it through the package epd213.";
  module.attr("BACKEND") = EPD213_PY_BACKEND;
  module.attr("__version__") = EPD213_VERSION;
  module.attr("GLASS_WIDTH") = epd213::kGlassWidth;
  module.attr("GLASS_HEIGHT") = epd213::kGlassHeight;
  ep::register_errors(module);
  ep::bind_pictures(module);
  ep::bind_canvas(module);
  ep::bind_text(module);
  ep::bind_panel(module);
#if EPD213_PY_SIM
  Py_AtExit(finish_run);
#endif
}
