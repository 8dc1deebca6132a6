// epd213.Panel: the panel, opened by its constructor, as a context manager.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings.h"
#include "epd213/canvas.h"
#include "epd213/panel.h"
#include "errors.h"
#include "pictures.h"

namespace epd213::python {

namespace {

// The refresh a mode's name asks for; None: full, or partial for an area.
Refresh refresh_of(const py::object &mode, bool area) {
  // An explicit mode wins over the area: mode="full" with an area stays full. Only None looks at
  // it, so None gives partial with an area and full without one.
  if (mode.is_none()) return area ? Refresh::partial : Refresh::full;
  // The type is tested by hand because pybind11's std::string cast also takes bytes; without this,
  // b"full" would be read as a mode name.
  if (!py::isinstance<py::str>(mode))
    throw py::type_error("mode is \"full\", \"fast\", \"partial\" or None");
  return value_of<Refresh>("mode", mode.cast<std::string>());
}

// Turns the cleanup= keyword into a Refresh. An unknown name (parse() gives nothing) and "partial"
// (which parses, but is refused) end in the same ValueError, which names the two accepted words.
Refresh cleanup_of(const std::string &name) {
  // A clean-up is never partial.
  const std::optional<Refresh> cleanup = parse<Refresh>(name);
  // The optional is tested before it is read, so an unknown name falls through to the error.
  if (cleanup && *cleanup != Refresh::partial) return *cleanup;
  throw py::value_error(std::string("cleanup is \"") + to_string(Refresh::full) + "\" or \"" +
                        to_string(Refresh::fast) + "\", not \"" + name + "\"");
}

// The bytes of a `waveform=` keyword: None, or a bytes-like object.
std::vector<std::uint8_t> waveform_of(const py::object &waveform) {
  // An empty vector stands for "no waveform given", so None and an empty bytes object look the
  // same from here on.
  if (waveform.is_none()) return {};
  // The buffer test comes before PyBytes_FromObject(), which would also accept a list of small
  // integers; a list is thus a TypeError here.
  if (py::isinstance<py::str>(waveform) || !PyObject_CheckBuffer(waveform.ptr()))
    throw py::type_error("waveform is None or bytes (the waveform file's contents)");
  // Makes one contiguous bytes object out of any buffer, a strided one too. It returns a new
  // reference, or null with the Python error already set, which the next line passes on.
  PyObject *copy = PyBytes_FromObject(waveform.ptr());
  if (copy == nullptr) throw py::error_already_set();
  // reinterpret_steal takes over the new reference, so it is dropped when the statement ends. The
  // std::string carries its length, so zero bytes inside the waveform survive.
  const std::string held = py::reinterpret_steal<py::bytes>(copy);
  return {held.begin(), held.end()};
}

// An optional whole-number keyword: -1 for None (the panel's own).
int optional_int(const py::object &value, const char *usage) {
  // -1 lies outside the accepted 0 .. 255, so "not given" can't be mistaken for a given value, 0
  // included.
  if (value.is_none()) return -1;
  // Python's bool is a subclass of int; without the second test True would pass as 1.
  if (!py::isinstance<py::int_>(value) || py::isinstance<py::bool_>(value))
    throw py::type_error(usage);
  const auto v = value.cast<long long>();
  // The range is tested on the wide value, before the narrowing to int. It is the same 0 .. 255
  // for both callers: the narrower choice in x_offset's usage text (0 or 8) is not tested here.
  if (v < 0 || v > 255) throw py::value_error(usage);
  return static_cast<int>(v);
}

// Joins the names of the modes the panel makes with ", ", always in the order full, fast, partial,
// for the repr. A panel with full and partial gives "full, partial".
std::string refresh_names(const PanelInfo &p) {
  std::string out;
  for (const Refresh mode : {Refresh::full, Refresh::fast, Refresh::partial})
    if (p.refreshes(mode)) out += std::string(out.empty() ? "" : ", ") + to_string(mode);
  return out;
}

// The same walk as refresh_names(), but as a tuple for Python. It is gathered in a list first,
// since a tuple's length has to be known when it is made.
py::tuple refresh_tuple(const PanelInfo &p) {
  py::list out;
  for (const Refresh mode : {Refresh::full, Refresh::fast, Refresh::partial})
    if (p.refreshes(mode)) out.append(to_string(mode));
  return py::tuple(out);
}

// Holds the opened Panel for Python and lets threads share it. After the constructor, panel_ is
// touched by the methods only with mutex_ held, and mutex_ is taken only after the GIL is
// released. Keep that order: a thread that waited for mutex_ while holding the GIL would block the
// thread that holds mutex_ and wants the GIL back, and neither would go on. Python objects are
// therefore converted before the lock is taken, and Python errors are raised after it is dropped.
class PyPanel {
 public:
  // Opens the board in a fixed order: keep the waveform, install the stop hook, open with the GIL
  // released, undo the hook on failure, then store the Panel. The config is taken by value because
  // its waveform field is rewritten here.
  PyPanel(PanelConfig config, std::vector<std::uint8_t> waveform)
      : waveform_(std::move(waveform)), rotation_(config.rotation) {
    // Reads the member, not the argument: the argument was moved from in the initialiser list and
    // no longer holds the bytes.
    config.waveform = waveform_;
    stop_hook("opened");  // SIGTERM becomes SystemExit(143) from now on (epd213/_stop.py)
    // Set only once the hook call has returned, so that unhook() makes a "closed" call only for an
    // "opened" one that succeeded.
    hooked_ = true;
    // The lambda limits the GIL's release to Panel::open(). The GIL is held again when it returns,
    // which unhook() below needs because it calls Python.
    Result<Panel> opened = [&] {
      const py::gil_scoped_release release;
      return Panel::open(config);
    }();
    // A constructor that throws never gets its destructor run, so the hook must be undone here,
    // before take() raises the failure; otherwise this panel would stay counted as open.
    if (!opened.ok()) unhook();
    panel_.emplace(take(std::move(opened)));
    // This pointer is still read after panel_ has been reset, by info() and through it by id, size
    // and canvas(). The PanelInfo must therefore outlive the Panel it was taken from.
    info_ = &panel_->info();
  }
  // Each object stands for one "opened" call and one Panel, so it can't be copied.
  PyPanel(const PyPanel &) = delete;
  PyPanel &operator=(const PyPanel &) = delete;
  // ~Panel puts an awake panel to sleep and releases it.
  ~PyPanel() {
    // Destructors are noexcept, so a Python error that left this one would end the process. After
    // close() the hook is already undone and unhook() does nothing.
    try {
      unhook();
    } catch (const py::error_already_set &) {
      // At the interpreter's end the module may be gone; SIGTERM's handler goes with it.
    }
  }

  // Converts each argument while the GIL is held, so a bad one raises before the panel is touched,
  // and then hands the operation to run(). Whether an area was given picks the overload of
  // Panel::refresh().
  void refresh(const py::object &picture, const py::object &area, const py::object &mode,
               const py::object &fit) {
    // Checked before the kind of picture is known: a bad fit= raises for a canvas too, although a
    // canvas is not fitted.
    const Fit how_fitted = fit_of(fit);
    const std::optional<Rect> rect =
        area.is_none() ? std::nullopt : std::optional<Rect>(rect_of(area, "area"));
    // Needs the area first, because mode=None depends on it: area=(0, 0, 64, 32) alone gives a
    // partial refresh, no area a full one.
    const Refresh how = refresh_of(mode, rect.has_value());
    if (py::isinstance<Canvas>(picture)) {
      // A copy: with the GIL released another thread may draw on the caller's canvas.
      // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
      const Canvas canvas = picture.cast<const Canvas &>();
      // The lambda may hold references to locals because run() calls it before returning.
      run([&](Panel &p) { return rect ? p.refresh(canvas, *rect, how) : p.refresh(canvas, how); });
      return;
    }
    // This can call into Python (PIL attributes, a file object's read()), so it has to stay
    // outside run(), which works without the GIL.
    const Frame frame = glass_frame(picture, how_fitted);
    run([&](Panel &p) { return rect ? p.refresh(frame, *rect, how) : p.refresh(frame, how); });
  }

  // Panel::show(): only what differs from the glass, in the refresh the policy chooses.
  void show(const py::object &picture, const py::object &fit) {
    // As in refresh(), a bad fit= is refused for a canvas too. There is no mode or area here, so
    // nothing else is left to check.
    const Fit how_fitted = fit_of(fit);
    if (py::isinstance<Canvas>(picture)) {
      // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): as in refresh()
      const Canvas canvas = picture.cast<const Canvas &>();
      run([&](Panel &p) { return p.show(canvas); });
      return;
    }
    const Frame frame = glass_frame(picture, how_fitted);
    run([&](Panel &p) { return p.show(frame); });
  }

  // Goes through run() like every panel operation, so a closed panel raises ValueError. Only
  // close() accepts a panel that is closed already.
  void clear() {
    run([](Panel &p) { return p.clear(); });
  }
  void sleep() {
    run([](Panel &p) { return p.sleep(); });
  }

  // Sleeps and releases; raises what sleep() raises, released all the same.
  void close() {
    // Makes a second close() do nothing. Without the test, sleep() would raise ValueError through
    // run(), as panel_ is empty by then.
    if (closed()) return;
    try {
      sleep();
    } catch (...) {
      // Catches everything, a KeyboardInterrupt raised in run() as well as a panel failure, so
      // that the lines are released on every way out. The bare throw keeps the exception's type,
      // which __exit__ relies on when it catches Failure.
      release();
      throw;
    }
    release();
  }

  Rotation rotation() const { return rotation_; }

  // Releases without a word; ~Panel still puts an awake panel to sleep.
  void release() {
    {
      // The inner block ends before unhook(), which needs the GIL back. Waiting for mutex_ lets an
      // operation running in another thread finish before the Panel is destroyed.
      const py::gil_scoped_release unlocked;
      const std::lock_guard lock(mutex_);
      panel_.reset();
    }
    // Comes after the reset, so SIGTERM is still turned into an exception while ~Panel works. A
    // repeated call is harmless, since unhook() acts once.
    unhook();
  }

  // Takes the same lock as the operations, so reading `closed` during a refresh in another thread
  // waits until that refresh ends. The mutex is also why the method is not const.
  bool closed() {
    const py::gil_scoped_release unlocked;
    const std::lock_guard lock(mutex_);
    return !panel_.has_value();
  }

  // Reads one value from the open panel under the lock and returns it by copy. T must stand on its
  // own: a reference or pointer into the Panel could dangle once the lock is dropped.
  template <typename T, typename Get>
  T query(Get get) {
    std::optional<T> value;
    {
      const py::gil_scoped_release unlocked;
      const std::lock_guard lock(mutex_);
      if (panel_) value = get(*panel_);
    }
    // Tests whether a value is there, not what it is: for T = bool an `asleep` of false is still
    // an answer, and only a closed panel leaves the optional empty.
    if (!value) throw py::value_error("the panel is closed");
    return *value;
  }

  // The panel opened; it stays known after close().
  const PanelInfo &info() const { return *info_; }

 private:
  // Runs a panel operation with the GIL released, one at a time, stopped by Ctrl-C and SIGTERM.
  // Python's own handler only notes a signal for the interpreter to act on later, which would
  // let a refresh run to its end before KeyboardInterrupt; so while the operation runs, a
  // signal that has a handler (Python's, by default SIGINT's) also asks the panel to stop, and a
  // signal left at its default action keeps it. After a signal the panel is put to sleep and
  // Python's handler runs: by default KeyboardInterrupt.
  template <typename Op>
  void run(Op op) {
    // These three carry the outcome out of the locked block, because the Python errors are raised
    // below, when the GIL is held again.
    Error error;
    bool signalled = false;
    bool open = true;
    {
      // Declaration order matters. The GIL is released before the mutex is awaited, and since
      // locals are destroyed in reverse, the mutex is dropped before the GIL is taken back.
      const py::gil_scoped_release unlocked;
      const std::lock_guard lock(mutex_);
      // Tested under the lock, not before it: another thread may have closed the panel while this
      // one waited.
      if (panel_) {
        // Lives just for the operation and the sleep after it. It is gone at the end of this
        // branch, so the signal must be read from it before then.
        const StopSignals signals(StopSignals::Take::handled_only);
        error = op(*panel_);
        signalled = signals.signal() != 0;
        // Either sign is enough. A signal can arrive so late that the operation still ends well,
        // and the panel is put to sleep in that case too.
        if (signalled || error.code() == Errc::interrupted) {
          const Error slept = panel_->sleep();
          static_cast<void>(slept);  // the first failure is the one to report
        }
      } else {
        open = false;
      }
    }
    if (!open) throw py::value_error("the panel is closed");
    // Runs Python's pending handlers, which needs the GIL. If one raises, its exception wins over
    // the operation's own error. If none does (a handler that just returns, or a thread other than
    // the main one), the error is reported by check() below.
    if (signalled && PyErr_CheckSignals() != 0) throw py::error_already_set();
    check(error);
  }

  // A picture (not a canvas) on the glass: fitted into the panel's turned view of it, then
  // turned onto the glass as the panel's rotation says.
  Frame glass_frame(const py::object &picture, Fit fit) const {
    // Unturned panels need no detour: the picture is fitted straight to the glass's shape.
    if (rotation_ == Rotation::deg0) return to_frame(picture, info_->shape, fit);
    // The canvas has the turned size, so 90 and 270 swap the sides: a 250 x 122 glass gives a 122
    // x 250 box. Fitting and dithering happen at that size, and the canvas then only moves
    // finished pixels.
    Canvas glass(info_->shape, rotation_);
    PictureOptions options;
    options.fit_width = glass.width();
    options.fit_height = glass.height();
    options.fit = fit;
    glass.draw(0, 0, to_bitmap(picture, options));
    return glass.frame();
  }

  // Calls a function of the hook module by name. It must run with the GIL held, and it can throw a
  // Python error, which the destructor has to catch.
  static void stop_hook(const char *name) { py::module_::import("epd213._stop").attr(name)(); }
  // Once the panel is released (or was never opened), SIGTERM may go back to its default.
  void unhook() {
    // Both release() and the destructor come here. The flag is cleared before the call, so
    // "closed" is sent at most once, even when that call throws.
    if (!hooked_) return;
    hooked_ = false;
    stop_hook("closed");
  }

  // Declared before panel_ on purpose: members are destroyed in reverse order, so the bytes are
  // still there while ~Panel runs.
  std::vector<std::uint8_t> waveform_;  // PanelConfig::waveform's bytes, as long as the Panel
  // Not owned. Set at the end of the constructor and unchanged after it, so it is read without the
  // lock, as rotation_ is.
  const PanelInfo *info_ = nullptr;
  // Guards panel_ and is held for the whole length of an operation, which makes operations from
  // several threads run one after another.
  std::mutex mutex_;
  // Empty means closed. It is filled once, in the constructor, and a closed object is never opened
  // again.
  std::optional<Panel> panel_;
  // Read and written only with the GIL held, which is why it does without the mutex.
  bool hooked_ = false;  // counted in epd213/_stop.py's open panels
  Rotation rotation_;    // PanelConfig::rotation
};

}  // namespace

// Accepts the ways Python may name a panel and returns the PanelInfo itself, never a copy. None
// gives the first of panels() and does not look at EPD213_PANEL, so the Panel constructor tests
// for None itself and doesn't call this.
const PanelInfo &panel_of(const py::handle &panel) {
  if (panel.is_none()) return panels()[0];
  // The pointer cast yields the object the Python wrapper holds, so its address stays the same.
  // PanelInfo's __eq__ compares addresses and depends on that.
  if (py::isinstance<PanelInfo>(panel)) return *panel.cast<const PanelInfo *>();
  // Works for a closed Panel too, since info() does not touch panel_.
  if (py::isinstance<PyPanel>(panel)) return panel.cast<const PyPanel &>().info();
  if (!py::isinstance<py::str>(panel))
    throw py::type_error("panel is None, a panel id (epd213.panels()), a PanelInfo or a Panel");
  const std::string id = panel.cast<std::string>();
  if (const PanelInfo *p = find_panel(id)) return *p;
  // Reached only for an unknown id: gathers the known ones, joined with ", ", so that the error
  // tells the caller what to write.
  std::string known;
  for (const PanelInfo &p : panels()) known += std::string(known.empty() ? "" : ", ") + p.id;
  throw py::value_error("unknown panel \"" + id + "\"; known panels: " + known);
}

// Registers PanelInfo, RefreshCounts and Panel. Most of Panel's keyword defaults are read from a
// default PanelConfig, so a change there reaches Python by itself; cleanup, rotation, panel,
// waveform, x_offset and vcom have theirs written out below.
void bind_panel(py::module_ &module) {
  const PanelConfig defaults;
  py::class_<PanelInfo>(module, "PanelInfo",
                        R"(A panel epd213 knows (epd213.panels()), for Panel(panel=...) and
Canvas(panel=...).

The panels cannot be told apart from the host: `recognise` says what to look for on the board.)")
      .def_property_readonly(
          "id", [](const PanelInfo &p) { return std::string(p.id); },
          "The id, e.g. \"213-ssd1680\" (Panel(panel=...), EPD213_PANEL, epd213 --panel).")
      .def_property_readonly(
          "width", [](const PanelInfo &p) { return p.shape.width; },
          "The glass's width, landscape (the longer side across).")
      .def_property_readonly(
          "height", [](const PanelInfo &p) { return p.shape.height; }, "The glass's height.")
      .def_property_readonly(
          "size", [](const PanelInfo &p) { return py::make_tuple(p.shape.width, p.shape.height); },
          "(width, height) of the glass, landscape.")
      .def_property_readonly(
          "controller", [](const PanelInfo &p) { return std::string(p.controller); },
          "The controller chip, e.g. \"SSD1680\".")
      .def_property_readonly(
          "colors",
          [](const PanelInfo &p) {
            // Just the one tri-colour value is told apart; any other Colors value is reported as
            // black and white.
            return p.colors == Colors::black_white_red ? py::make_tuple("black", "white", "red")
                                                       : py::make_tuple("black", "white");
          },
          "The colours it shows: (\"black\", \"white\") or (\"black\", \"white\", \"red\").")
      .def_property_readonly("refreshes", &refresh_tuple,
                             "The refreshes it makes: \"full\", and \"fast\", \"partial\" where "
                             "it has them.")
      .def_readonly("waveform_bytes", &PanelInfo::waveform_bytes,
                    "The length of the waveform Panel(waveform=...) must give; 0 when the "
                    "controller holds its own. epd213 ships none.")
      .def_property_readonly(
          "recognise", [](const PanelInfo &p) { return std::string(p.recognise); },
          "How to recognise the board: size, label, where known.")
      .def_readonly("default", &PanelInfo::is_default, "Whether it is the default panel.")
      .def("__eq__", [](const PanelInfo &a, const PanelInfo &b) { return &a == &b; })
      .def("__hash__", [](const PanelInfo &p) { return py::hash(py::str(p.id)); })
      .def("__repr__", [](const PanelInfo &p) {
        // The leading std::string turns the chain into string concatenation; a literal plus a char
        // pointer would not compile.
        return "<epd213.PanelInfo " + std::string(p.id) + " " + std::to_string(p.shape.width) +
               "x" + std::to_string(p.shape.height) + " " + p.controller + " " +
               (p.colors == Colors::black_white_red ? "bwr" : "bw") + " " + refresh_names(p) + ">";
      });
  module.def(
      "panels",
      [] {
        // Each entry is wrapped by reference, not copied. Copies would have new addresses and
        // compare unequal to the same panel from Panel.info.
        py::list out;
        for (const PanelInfo &p : panels())
          out.append(py::cast(&p, py::return_value_policy::reference));
        return out;
      },
      "Every panel epd213 knows, the default (213-ssd1680) first: a list of PanelInfo.");
  // Python gets a snapshot: Panel.counts returns a copy, so an object kept from before a refresh
  // does not change with it.
  py::class_<RefreshCounts>(
      module, "RefreshCounts",
      "The panel's refreshes since it was opened, and what the last show() did.")
      .def_readonly("partial_since_cleanup", &RefreshCounts::partial_since_cleanup,
                    "Partial refreshes since the last clean-up refresh.")
      .def_readonly("ms_since_cleanup", &RefreshCounts::ms_since_cleanup,
                    "Milliseconds since the last clean-up refresh (or since opening).")
      .def_readonly("full", &RefreshCounts::full, "Full refreshes.")
      .def_readonly("fast", &RefreshCounts::fast, "Fast refreshes.")
      .def_readonly("partial", &RefreshCounts::partial, "Partial refreshes.")
      .def_readonly("unchanged", &RefreshCounts::unchanged, "show() calls that sent nothing.")
      .def_property_readonly(
          "last_reason", [](const RefreshCounts &c) { return to_string(c.last_reason); },
          "Why the last show() did what it did: \"none\" (no show() yet), \"unchanged\", "
          "\"changed\" (a partial refresh), \"first\", \"count\", \"time\" or \"area\" (a "
          "clean-up).")
      .def_readonly("last_windows", &RefreshCounts::last_windows,
                    "RAM windows the last show() wrote; 0 when it sent nothing.")
      .def_property_readonly(
          "last_area", [](const RefreshCounts &c) { return rect_tuple(c.last_area); },
          "The area the last show() covered, aligned; (0, 0, 0, 0) when none.")
      .def("__repr__", [](const RefreshCounts &c) {
        return "<epd213.RefreshCounts full=" + std::to_string(c.full) +
               " fast=" + std::to_string(c.fast) + " partial=" + std::to_string(c.partial) +
               " unchanged=" + std::to_string(c.unchanged) +
               " last_reason=" + to_string(c.last_reason) + ">";
      });
  py::class_<PyPanel>(
      module, "Panel",
      R"(The panel: a small e-paper panel on the 40-pin header, by default the 2.13-inch 122 x 250
black/white 213-ssd1680 (epd213.panels() lists the others).

Panel(**config) opens the board (the GPIO chip, the three lines, SPI) with the README's wiring
unless the keywords say otherwise; the panel itself wakes with the first refresh. Use it as a
context manager: leaving the block puts the panel into deep sleep and releases the lines and
SPI, also when the block raises.

    with epd213.Panel() as panel:
        panel.refresh(canvas)

Every operation waits for the panel (a full refresh about 3 s, fast 1.5 s, partial 0.4 s) with
the GIL released, so other threads keep running. Ctrl-C during one ends it at its next safe
point, puts the panel to sleep and raises KeyboardInterrupt; a second Ctrl-C ends the program
at once. SIGTERM (systemctl stop, kill) does the same with SystemExit(143) while a panel is
open, unless the program set its own handler: the block's clean-up runs and the program ends
with status 143. Failures raise BoardError or PanelError, with .code and .message.)")
      .def(py::init([](int gpiochip, int reset_pin, int dc_pin, int busy_pin, int spi_device,
                       int spi_channel, int spi_hz, long long busy_timeout_ms, int full_every,
                       int full_after_minutes, double full_share, bool first_full,
                       const std::string &cleanup, int max_windows, int rotation,
                       const py::object &panel, const py::object &waveform,
                       const py::object &x_offset, const py::object &vcom) {
             // Taken as long long so that the test sees the value as given. After narrowing to 32
             // bits, 4294967296 would have become 0 and -1 the longest wait.
             if (busy_timeout_ms < 0 || busy_timeout_ms > 0xFFFFFFFFLL)
               throw py::value_error("busy_timeout_ms is 0 .. 4294967295");
             PanelConfig config;
             config.gpiochip = gpiochip;
             config.reset_pin = reset_pin;
             config.dc_pin = dc_pin;
             config.busy_pin = busy_pin;
             config.spi_device = spi_device;
             config.spi_channel = spi_channel;
             config.spi_hz = spi_hz;
             config.busy_timeout_ms = static_cast<std::uint32_t>(busy_timeout_ms);
             config.policy.full_every = full_every;
             config.policy.full_after_minutes = full_after_minutes;
             config.policy.full_share = full_share;
             config.policy.first_full = first_full;
             config.policy.cleanup = cleanup_of(cleanup);
             config.policy.max_windows = max_windows;
             config.rotation = rotation_of(rotation);
             // None: EPD213_PANEL, else the default panel, as Panel::open() resolves it.
             if (!panel.is_none()) config.panel = panel_of(panel).id;
             // -1 goes into the config when the keyword is None; see optional_int().
             config.x_offset = optional_int(x_offset, "x_offset is None, 0 or 8");
             config.vcom = optional_int(vcom, "vcom is None or 0 .. 255");
             // waveform_of() runs before the PyPanel constructor, as do the checks above, so a bad
             // argument raises before the hook is installed or the board is opened.
             return std::make_unique<PyPanel>(config, waveform_of(waveform));
           }),
           py::kw_only(), py::arg("gpiochip") = defaults.gpiochip,
           py::arg("reset_pin") = defaults.reset_pin, py::arg("dc_pin") = defaults.dc_pin,
           py::arg("busy_pin") = defaults.busy_pin, py::arg("spi_device") = defaults.spi_device,
           py::arg("spi_channel") = defaults.spi_channel, py::arg("spi_hz") = defaults.spi_hz,
           py::arg("busy_timeout_ms") = defaults.busy_timeout_ms,
           py::arg("full_every") = defaults.policy.full_every,
           py::arg("full_after_minutes") = defaults.policy.full_after_minutes,
           py::arg("full_share") = defaults.policy.full_share,
           py::arg("first_full") = defaults.policy.first_full, py::arg("cleanup") = "full",
           py::arg("max_windows") = defaults.policy.max_windows, py::arg("rotation") = 0,
           py::arg("panel") = py::none(), py::arg("waveform") = py::none(),
           py::arg("x_offset") = py::none(), py::arg("vcom") = py::none(),
           R"(Opens the board. panel is the panel's id (epd213.panels(); None: the environment
variable EPD213_PANEL, else "213-ssd1680"). waveform is the bytes of the waveform a panel that
takes it from the host needs (PanelInfo.waveform_bytes long, DC balanced; epd213 ships none:
none has been seen on glass, and a wrong waveform can harm a panel). x_offset (0 or 8) and vcom
(0 .. 255) override the panel's settings for board revisions that need it. gpiochip=-1 finds
the header's chip by its label; the pins are BCM numbers; busy_timeout_ms is the longest wait
for the panel.

The rest is show()'s refresh policy: a clean-up refresh (cleanup="full" or "fast") after
full_every partial ones (0: never), after full_after_minutes (0: never), when the changed area
is more than full_share (0 .. 1) of the glass, and for the first show() unless
first_full=False; changes far apart go out as up to max_windows (1 .. 16) windows.

rotation=90, 180 or 270 says how the panel is mounted, turned clockwise (90: PIL's
transpose(Image.ROTATE_270), or rotate(-90)): pictures are then fitted into the turned glass (a
122 x 250 portrait picture lands pixel for pixel with 90 and 270) and turned onto it, and
canvases are read in their own coordinates and turned the same way (give them the turned
glass's shape: Canvas(rotation=panel's) does); 0 (default): a canvas as its own rotation says.

Raises BoardError (.code "gpiochip_denied", "line_busy", "spi_not_found", ...), ValueError for
a value out of range, an unknown panel, or a waveform missing, of the wrong length or not DC
balanced.)")
      .def("refresh", &PyPanel::refresh, py::arg("picture"), py::arg("area") = py::none(),
           py::arg("mode") = py::none(), py::arg("fit") = "contain",
           R"(Shows a picture: an epd213.Canvas, a Bitmap, a PIL image, a numpy array, a bytes-like
object or a PNG or JPEG file (see load_picture). A canvas must be of the panel's size
(panel.canvas(), Canvas(panel=panel)): another one raises ValueError. A 1-bit picture of the
glass's size (panel.size) lands pixel for pixel; others are fitted into the glass as fit= says
("contain", "cover" or "none", as load_picture) and dithered, on a black/white/red panel to
black, white and red.

area=(x, y, width, height) refreshes only that part (in the canvas's coordinates for a canvas,
else the glass's); it is clipped to the glass and grows to whole 8-pixel bands in y (see
aligned()). mode is "full", "fast" or "partial"; None means full, or partial with an area.
Raises PanelError (.code "panel_not_ready", "no_link", ...) or BoardError.)")
      .def(
          "show", &PyPanel::show, py::arg("picture"), py::arg("fit") = "contain",
          R"(Shows a picture (as refresh() takes it, fit= too), sending only what differs from the glass.

The changed area gets a partial refresh; the policy given to Panel() asks for a clean-up
refresh now and then (see Panel()). A picture the glass shows already sends nothing. counts
tells what it did. Raises as refresh().)")
      .def("clear", &PyPanel::clear, "Makes the whole glass white with a full refresh.")
      .def("sleep", &PyPanel::sleep,
           "Puts the panel into deep sleep; the next refresh wakes it. Nothing when it sleeps.")
      .def("close", &PyPanel::close,
           "Puts the panel to sleep and releases the lines and SPI; closing again does nothing.")
      .def_property_readonly(
          "rotation", [](const PyPanel &p) { return degrees_of(p.rotation()); },
          "How the panel is mounted: 0, 90, 180 or 270 degrees clockwise (Panel(rotation=)); "
          "Canvas(rotation=panel.rotation) has the turned glass's shape.")
      .def_property_readonly("closed", &PyPanel::closed, "Whether close() was called.")
      .def_property_readonly(
          "info", [](const PyPanel &p) { return &p.info(); }, py::return_value_policy::reference,
          "The panel opened, an epd213.PanelInfo.")
      .def_property_readonly(
          "id", [](const PyPanel &p) { return std::string(p.info().id); }, "The panel's id.")
      .def_property_readonly(
          "width", [](const PyPanel &p) { return p.info().shape.width; },
          "The glass's width, landscape.")
      .def_property_readonly(
          "height", [](const PyPanel &p) { return p.info().shape.height; },
          "The glass's height, landscape.")
      .def_property_readonly(
          "size",
          [](const PyPanel &p) {
            return py::make_tuple(p.info().shape.width, p.info().shape.height);
          },
          "(width, height) of the glass, landscape.")
      .def(
          "canvas",
          [](const py::object &self, const py::object &rotation) {
            // None means "as mounted", which differs from 0: on a panel mounted at 90, None gives
            // a canvas turned by 90 and rotation=0 an unturned one.
            const py::object turn = rotation.is_none() ? self.attr("rotation") : rotation;
            // Only the rotation and the id are needed, both known after close(), so a canvas can
            // be made for a closed panel as well.
            return py::module_::import("epd213").attr("Canvas")(
                py::arg("rotation") = turn,
                py::arg("panel") = self.cast<const PyPanel &>().info().id);
          },
          py::arg("rotation") = py::none(),
          "A white canvas of this panel's glass (Canvas(panel=...)), turned as the panel is "
          "mounted "
          "(rotation=None) or by rotation degrees.")
      .def_property_readonly(
          "asleep",
          [](PyPanel &p) { return p.query<bool>([](const Panel &q) { return q.asleep(); }); },
          "Whether the panel is in deep sleep or not woken since it was opened.")
      .def_property_readonly(
          "setup",
          [](PyPanel &p) {
            // Just the pointer is copied out under the lock, so to_string() has to return text
            // that does not belong to the Panel. The std::string is made afterwards.
            return std::string(
                p.query<const char *>([](const Panel &q) { return to_string(q.setup()); }));
          },
          "What the controller is set up for: \"none\" (asleep), \"normal\" or \"fast\".")
      .def_property_readonly(
          "counts",
          [](PyPanel &p) {
            // The whole struct is copied under the lock, so its numbers belong together even when
            // another thread is about to refresh.
            return p.query<RefreshCounts>([](const Panel &q) { return q.counts(); });
          },
          "The refreshes since the panel was opened and what the last show() did.")
      .def_static(
          "aligned",
          [](const py::object &area) { return rect_tuple(Panel::aligned(rect_of(area, "area"))); },
          py::arg("area"),
          "The area a refresh of `area` covers on the default panel: clipped to the glass, grown "
          "to "
          "whole bands in y.")
      .def("__enter__", [](py::object self) { return self; })
      .def(
          "__exit__",
          [](PyPanel &p, const py::object &type, const py::object &, const py::object &) {
            // Without an exception in the block, a failing close() is raised to the caller, who
            // would otherwise not learn that the panel did not go to sleep.
            if (type.is_none()) {
              p.close();
            } else {
              try {
                // Only Failure is dropped. A Python error raised by a signal handler during the
                // sleep, such as KeyboardInterrupt, still goes out.
                p.close();
              } catch (const Failure &) {
                // The exception leaving the block says more; the panel is released all the same.
              }
            }
            // False tells Python not to swallow the block's exception.
            return false;
          },
          py::arg("type"), py::arg("value"), py::arg("traceback"))
      .def("__repr__", [](PyPanel &p) {
        // Asked first because query() raises ValueError on a closed panel, and a repr should not.
        if (p.closed()) return std::string("<epd213.Panel closed>");
        return std::string("<epd213.Panel ") +
               (p.query<bool>([](const Panel &q) { return q.asleep(); }) ? "asleep" : "awake") +
               ">";
      });
}

}  // namespace epd213::python
