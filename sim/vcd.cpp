// The wire trace: the recording and the panel's busy line as a value change dump.
//
// Each wire is its own 1-bit variable (sigrok reads only 1-bit wires). SPI is drawn in mode 0:
// chip select falls when a transfer starts, MOSI changes on the falling (idle) clock edge and
// holds its bit across the rising edge in the middle of the bit period; chip select rises after
// the last bit and stays high for the gap the board keeps between transfers.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

#include "board_state.h"
#include "epdsim/outputs.h"
#include "epdsim/panel.h"
#include "panel_model.h"

namespace epdsim {

namespace {

enum Wire : uint8_t { kRst, kDc, kBusy, kCs, kSclk, kMosi, kWires };
constexpr const char *kNames[kWires] = {"RST", "DC", "BUSY", "CS", "SCLK", "MOSI"};
constexpr char kIds[kWires] = {'r', 'd', 'b', 'c', 'k', 'm'};

struct Change {
  uint64_t t;
  uint8_t wire;
  char value;  // '0', '1' or 'x'
};

void busy_changes(std::vector<Change> &out) {
  const BoardState &s = state();
  if (s.model && s.peer == s.model) {
    out.push_back({0, kBusy, '0'});
    for (const auto &[start, end] : busy_periods()) {
      out.push_back({start, kBusy, '1'});
      if (end != std::numeric_limits<uint64_t>::max()) out.push_back({end, kBusy, '0'});
    }
    return;
  }
  switch (s.config.panel) {
    case PanelState::Absent:     // floats high under the pull-up
    case PanelState::StuckBusy:  // held high
      out.push_back({0, kBusy, '1'});
      break;
    default:
      out.push_back({0, kBusy, 'x'});
      break;
  }
}

}  // namespace

bool write_vcd(const std::string &path, std::string &error) {
  std::vector<Change> changes;
  changes.reserve(1 << 16);
  changes.push_back({0, kRst, 'x'});
  changes.push_back({0, kDc, 'x'});
  changes.push_back({0, kCs, '1'});
  changes.push_back({0, kSclk, '0'});
  changes.push_back({0, kMosi, '0'});
  busy_changes(changes);

  uint64_t baud = 1;
  uint64_t end = 0;
  for (const Call &call : recording()) {
    end = std::max(end, call.t_ns);
    switch (call.op) {
      case Op::ClaimOutput:
        if (call.result >= 0 && (call.arg[1] == kPinRst || call.arg[1] == kPinDc))
          changes.push_back({call.t_ns, static_cast<uint8_t>(call.arg[1] == kPinRst ? kRst : kDc),
                             call.arg[2] ? '1' : '0'});
        break;
      case Op::LineWrite:
        if (call.result >= 0 && (call.arg[0] == kPinRst || call.arg[0] == kPinDc))
          changes.push_back({call.t_ns, static_cast<uint8_t>(call.arg[0] == kPinRst ? kRst : kDc),
                             call.arg[1] ? '1' : '0'});
        break;
      case Op::SpiOpen:
        if (call.result >= 0) baud = static_cast<uint64_t>(call.arg[2]);
        break;
      case Op::SpiWrite: {
        if (call.result < 0 || call.bytes.empty()) break;
        // Half clock period k starts at t + k * 1e9 / (2 * baud) ns.
        auto half = [&](uint64_t k) -> uint64_t {
          return call.t_ns + k * uint64_t{1'000'000'000} / (2 * baud);
        };
        changes.push_back({call.t_ns, kCs, '0'});
        uint64_t k = 0;
        for (uint8_t byte : call.bytes) {
          for (int bit = 7; bit >= 0; --bit) {
            changes.push_back({half(k), kSclk, '0'});
            changes.push_back({half(k), kMosi, (byte >> bit & 1) ? '1' : '0'});
            changes.push_back({half(k + 1), kSclk, '1'});
            k += 2;
          }
        }
        changes.push_back({half(k), kSclk, '0'});
        changes.push_back({half(k), kCs, '1'});
        end = std::max(end, half(k) + kSpiGapNs);
        break;
      }
      default:
        break;
    }
  }
  end = std::max(end, now_ns());
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change &a, const Change &b) { return a.t < b.t; });

  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "w"), std::fclose);
  if (!file) {
    error = "cannot write " + path;
    return false;
  }
  FILE *f = file.get();
  std::fputs("$comment epd213 simulated board: the panel's wires $end\n$timescale 1 ns $end\n"
             "$scope module epd213 $end\n", f);
  for (int w = 0; w < kWires; ++w) std::fprintf(f, "$var wire 1 %c %s $end\n", kIds[w], kNames[w]);
  std::fputs("$upscope $end\n$enddefinitions $end\n", f);

  char level[kWires] = {0, 0, 0, 0, 0, 0};
  size_t i = 0;
  // The values at time 0 as $dumpvars, later changes under their timestamps.
  std::fputs("#0\n$dumpvars\n", f);
  for (; i < changes.size() && changes[i].t == 0; ++i) level[changes[i].wire] = changes[i].value;
  for (int w = 0; w < kWires; ++w) std::fprintf(f, "%c%c\n", level[w], kIds[w]);
  std::fputs("$end\n", f);
  while (i < changes.size()) {
    const uint64_t t = changes[i].t;
    char next[kWires];
    std::copy(level, level + kWires, next);
    for (; i < changes.size() && changes[i].t == t; ++i) next[changes[i].wire] = changes[i].value;
    bool stamped = false;
    for (int w = 0; w < kWires; ++w) {
      if (next[w] == level[w]) continue;
      if (!stamped) std::fprintf(f, "#%llu\n", static_cast<unsigned long long>(t));
      stamped = true;
      std::fprintf(f, "%c%c\n", next[w], kIds[w]);
      level[w] = next[w];
    }
  }
  std::fprintf(f, "#%llu\n", static_cast<unsigned long long>(end));
  if (std::ferror(f)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace epdsim
