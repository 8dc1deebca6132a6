// Ctrl-C (SIGINT) and SIGTERM while the panel works, with the GIL released.
//
// Python's own handler only notes a signal for the interpreter to act on later, which would let
// a refresh run to its end (or a busy wait to its limit) before KeyboardInterrupt. While a
// StopGuard lives, a signal that has a handler (Python's, by default SIGINT's) asks the driver
// to stop at its next safe point (epd213::request_stop) and is passed on to that handler, so
// Python raises KeyboardInterrupt as usual once the caller runs Python again. A second signal
// while the guard lives ends the program at once (_exit, status 128 + the signal). A signal
// left at its default action, or ignored, keeps it.
#pragma once

namespace epd213::python {

class StopGuard {
 public:
  StopGuard();
  ~StopGuard();
  StopGuard(const StopGuard &) = delete;
  StopGuard &operator=(const StopGuard &) = delete;

  // Whether a signal arrived since the guard was made.
  bool signalled() const;

 private:
  unsigned long first_;  // the signal count when the guard was made
};

}  // namespace epd213::python
