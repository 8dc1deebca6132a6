// OS calls the demo makes outside lgpio, caught at link time in simulator builds: usleep
// advances the virtual clock instead of sleeping, and the board-model probe pipeline is
// answered from the simulated board's /proc/cpuinfo. Everything else goes to the C library.
// The driver's monotonic clock (its busy-wait limit) reads the virtual clock here too.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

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
}

namespace epd213::detail {

// The board layer's clock for time limits, in ns: on the simulated board, its virtual clock.
std::uint64_t monotonic_ns() { return now_ns(); }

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
