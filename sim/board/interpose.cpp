// OS calls the demo makes outside lgpio, caught at link time in simulator builds: usleep
// advances the virtual clock instead of sleeping, and the board-model probe pipeline is
// answered from the simulated board's /proc/cpuinfo. Everything else goes to the C library.
// The board core's monotonic clock (its busy-wait limit) reads the virtual clock here too, and
// the board core hears here of the simulated board's own refusal of every chip.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <lgpio.h>

#include "board_state.h"

using namespace epdsim;

namespace {

template <typename F>
F next_symbol(const char *name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace epd213::detail {
std::uint64_t monotonic_ns();
const char *stand_in_refusal(int code);
void report_stand_in_refusal(const char *words);
}  // namespace epd213::detail

namespace epd213::detail {

// The board layer's clock for time limits, in ns: on the simulated board, its virtual clock.
std::uint64_t monotonic_ns() { return now_ns(); }

// The simulated board refuses every chip when its EPD213_SIM_BOARD names no board; its words
// say which boards there are.
const char *stand_in_refusal(int code) {
  return code == kSimBoardUnknown ? lguErrorText(code) : nullptr;
}
// A program that reports to its user itself gets the refusal as the simulator's own complaint,
// on standard error as its others.
void report_stand_in_refusal(const char *words) {
  std::fprintf(stderr, "epd213 simulator: %s\n", words);
}

}  // namespace epd213::detail

extern "C" {

int usleep(useconds_t useconds) {
  if (pause_us(useconds)) return 0;
  errno = EINTR;
  return -1;
}

FILE *popen(const char *command, const char *modes) {
  if (is_probe_command(command)) return open_probe(command);
  static auto real = next_symbol<FILE *(*)(const char *, const char *)>("popen");
  return real ? real(command, modes) : nullptr;
}

int pclose(FILE *stream) {
  if (close_probe(stream)) return 0;
  static auto real = next_symbol<int (*)(FILE *)>("pclose");
  return real ? real(stream) : -1;
}

}  // extern "C"
