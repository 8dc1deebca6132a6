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
#include <set>
#include <string>

#include "board_state.h"

using namespace epdsim;

namespace {

std::set<FILE *> &probe_streams() {
  static std::set<FILE *> streams;
  return streams;
}

// What the probe's grep 'Pi 5' prints for the simulated /proc/cpuinfo: its matching lines.
std::string probe_output(const Config &config) {
  std::string cpuinfo = config.cpuinfo;
  if (cpuinfo.empty())
    cpuinfo = std::string("processor\t: 0\nHardware\t: BCM2835\nModel\t\t: ") +
              cpuinfo_model(config.board) + "\n";
  std::string out;
  size_t begin = 0;
  while (begin < cpuinfo.size()) {
    size_t end = cpuinfo.find('\n', begin);
    end = end == std::string::npos ? cpuinfo.size() : end + 1;
    const std::string line = cpuinfo.substr(begin, end - begin);
    if (line.find("Pi 5") != std::string::npos) out += line;
    begin = end;
  }
  return out;
}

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
  BoardState &s = state();
  Call call = started(Op::pause);
  call.arg[0] = static_cast<int>(useconds);
  record(std::move(call));
  // A signal whose handler runs ends the pause early, as it does a real one.
  if (sleep_until(s, s.now_ns + static_cast<uint64_t>(useconds) * 1000u, false)) {
    errno = EINTR;
    return -1;
  }
  return 0;
}

FILE *popen(const char *command, const char *modes) {
  if (command && std::strcmp(command, kProbeCommand) == 0) {
    BoardState &s = state();
    Call call = started(Op::probe);
    call.text = command;
    FILE *stream = nullptr;
    if (!s.config.probe_fails && (stream = std::tmpfile()) != nullptr) {
      std::fputs(probe_output(s.config).c_str(), stream);
      std::rewind(stream);
      probe_streams().insert(stream);
    }
    call.result = stream ? 0 : -1;
    record(std::move(call));
    if (!stream) errno = EMFILE;
    return stream;
  }
  static auto real = next_symbol<FILE *(*)(const char *, const char *)>("popen");
  return real ? real(command, modes) : nullptr;
}

int pclose(FILE *stream) {
  if (probe_streams().erase(stream)) {
    std::fclose(stream);
    return 0;
  }
  static auto real = next_symbol<int (*)(FILE *)>("pclose");
  return real ? real(stream) : -1;
}

}  // extern "C"
