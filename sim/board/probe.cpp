// What the link-time catchers (interpose.cpp) and the kernel door (kernel/) share: the
// board-model probe pipeline, answered from the simulated board's /proc/cpuinfo, and usleep on
// the virtual clock.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "board_state.h"

namespace epdsim {

namespace {

std::set<FILE *> &probe_streams() {
  static std::set<FILE *> streams;
  return streams;
}

}  // namespace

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
      end = end == std::string::npos ? cpuinfo.size() : end + 1;
      const std::string line = cpuinfo.substr(begin, end - begin);
      if (line.find("Pi 5") != std::string::npos) out += line;
      begin = end;
    }
    std::fputs(out.c_str(), stream);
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
  return !sleep_until(s, s.now_ns + useconds * 1000u, false);
}

bool close_probe(FILE *stream) {
  if (!probe_streams().erase(stream)) return false;
  std::fclose(stream);
  return true;
}

}  // namespace epdsim
