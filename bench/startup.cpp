// Start-up on the board: one Panel::open() and nothing else. The program ends with the panel
// still open (its destructor does not run), so the run's virtual time, in summary.txt, is the
// time open() took on the board's clock: on the simulated board, or under `epd213-sim run` on
// the emulated kernel with the real lgpio. Most of it is lgpio's 100 ms sleep in each chip
// close of the search for the header's chip. scripts/startup_time.sh runs it on every board.
#include <cstdio>
#include <new>

#include "epd213/panel.h"

int main() {
  epd213::Result<epd213::Panel> opened = epd213::Panel::open();
  if (!opened.ok()) {
    std::fprintf(stderr, "startup: %s\n", opened.error().message());
    return 2;
  }
  // Kept open past exit: no destructor, no close.
  alignas(epd213::Panel) static unsigned char storage[sizeof(epd213::Panel)];
  new (storage) epd213::Panel(std::move(opened).value());
  return 0;
}
