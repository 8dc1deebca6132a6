// Stopping panel operations: a request any thread or signal handler may make, and SIGINT and
// SIGTERM turned into that request.
#pragma once

namespace epd213 {

// Asks every panel operation in progress (in any thread, or from a signal handler: it is
// async-signal-safe) to end with Errc::interrupted at its next safe point: after the current
// busy wait, or between two SPI transfers of a frame. The panel is never left busy; sleep()
// and the destructor still work. The request stays until clear_stop().
void request_stop() noexcept;
// Whether request_stop() was called since the last clear_stop().
bool stop_requested() noexcept;
// Withdraws the request: operations started afterwards run again.
void clear_stop() noexcept;

// While a StopSignals lives, SIGINT and SIGTERM stop the panel: the first one calls
// request_stop() and is kept (signal()), a second one ends the program at once (_exit, status
// 128 + the signal). Objects nest, in any threads; the last one to go puts back the handlers it
// replaced (unless another was set meanwhile), withdraws the stop request and forgets the signal.
//
//   epd213::StopSignals signals;
//   epd213::Error e = panel->refresh(frame);          // Errc::interrupted after Ctrl-C
//   if (signals.signal() != 0) return 128 + signals.signal();
class StopSignals {
 public:
  enum class Take {
    both,         // SIGINT and SIGTERM, whatever handles them now
    handled_only  // only a signal that has a handler now, and that handler still runs after
                  // ours; a signal left at its default action, or ignored, keeps it
  };
  explicit StopSignals(Take take = Take::both);
  ~StopSignals();
  StopSignals(const StopSignals &) = delete;
  StopSignals &operator=(const StopSignals &) = delete;

  // The first signal that arrived while this object lived, or 0.
  int signal() const noexcept;
  // The read end of a pipe that becomes readable when a signal arrives (for poll()), or -1
  // when no StopSignals lives or the pipe could not be made.
  static int wake_fd() noexcept;

 private:
  unsigned long first_;  // the count of signals when this object was made
};

}  // namespace epd213
