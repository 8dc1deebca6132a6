// What the link-time catchers (interpose.cpp) and the kernel door (kernel/) share: the
// board-model probe pipeline, answered from the simulated board's /proc/cpuinfo, and usleep and
// nanosleep on the virtual clock.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "board_state.h"
#include "epdsim/simulated_board.h"

namespace epdsim {

namespace {

// Streams handed out by open_probe and not yet closed; close_probe looks here to tell them from
// pipes the C library opened.
std::set<FILE *> &probe_streams() {
  static std::set<FILE *> streams;
  return streams;
}

}  // namespace

// A cpuinfo text set in the config replaces the generated one whole, so the board's model then has
// no effect on it.
std::string cpuinfo_text(const Config &config) {
  if (!config.cpuinfo.empty()) return config.cpuinfo;
  return std::string("processor\t: 0\nHardware\t: BCM2835\nModel\t\t: ") +
         cpuinfo_model(config.board) + "\n";
}

bool is_probe_command(const char *command) {
  return command && std::strcmp(command, kProbeCommand) == 0;
}

FILE *open_probe(const char *command) {
  BoardState &s = state();
  Call call = started(s, Op::probe);
  call.text = command;
  FILE *stream = nullptr;
  if (!s.config.probe_fails && (stream = std::tmpfile()) != nullptr) {
    // What grep 'Pi 5' prints for the simulated /proc/cpuinfo: its matching lines.
    const std::string cpuinfo = cpuinfo_text(s.config);
    std::string out;
    size_t begin = 0;
    while (begin < cpuinfo.size()) {
      size_t end = cpuinfo.find('\n', begin);
      // The end lies past the newline, so a matching line keeps it; a last line without one ends
      // at the text's size. In "a\nPi 5" the lines span 0 to 2 and 2 to 6.
      end = end == std::string::npos ? cpuinfo.size() : end + 1;
      const std::string line = cpuinfo.substr(begin, end - begin);
      if (line.find("Pi 5") != std::string::npos) out += line;
      begin = end;
    }
    std::fputs(out.c_str(), stream);
    // The reader shares this file position, so without the rewind it would start at the end and
    // read nothing.
    std::rewind(stream);
    probe_streams().insert(stream);
  }
  call.result = stream ? 0 : -1;
  record(s, std::move(call));
  if (!stream) errno = EMFILE;
  return stream;
}

bool pause_us(uint64_t useconds) {
  BoardState &s = state();
  Call call = started(s, Op::pause);
  call.arg[0] = static_cast<int>(useconds);
  record(s, std::move(call));
  // sleep_until gives true when a signal's handler cut the sleep short, so false here means
  // interrupted, which usleep turns into EINTR.
  return !sleep_until(s, s.now_ns + useconds * 1000u, false);
}

namespace {
// What the thread's last interrupted sleep_ns had left; 0 when there is nothing to resume.
thread_local uint64_t t_sleep_left_ns = 0;
thread_local bool t_real_sleeps = false;
}  // namespace

uint64_t sleep_ns(uint64_t ns) {
  BoardState &s = state();
  // A call for exactly the time left resumes the interrupted sleep and is not recorded again: 5 ms
  // cut at 2 ms leaves 3 ms, and a following sleep of 3 ms adds no call. Zero also means nothing
  // left, so a sleep of 0 has to be let through explicitly to be recorded.
  if (ns != t_sleep_left_ns || ns == 0) {
    Call call = started(s, Op::sleep);
    call.num[0] = static_cast<double>(ns) / 1e9;
    record(s, std::move(call));
  }
  t_sleep_left_ns = 0;
  const uint64_t end = s.now_ns + ns;
  if (!sleep_until(s, end, false)) return 0;
  t_sleep_left_ns = end > s.now_ns ? end - s.now_ns : 0;
  // A signal due right at the end leaves nothing, yet 0 would tell the caller the sleep completed,
  // so 1 ns is reported.
  return t_sleep_left_ns ? t_sleep_left_ns : 1;
}

uint64_t interrupted_sleep_left_ns() { return t_sleep_left_ns; }
void forget_interrupted_sleep() { t_sleep_left_ns = 0; }

bool real_sleeps() { return t_real_sleeps; }

// Saving the previous value lets scopes nest: an inner one ending leaves the outer one's real
// sleeps on.
RealSleeps::RealSleeps() : previous_(t_real_sleeps) { t_real_sleeps = true; }
RealSleeps::~RealSleeps() { t_real_sleeps = previous_; }

bool close_probe(FILE *stream) {
  // False leaves the stream untouched, and pclose then passes it to the C library.
  if (!probe_streams().erase(stream)) return false;
  std::fclose(stream);
  return true;
}

}  // namespace epdsim
