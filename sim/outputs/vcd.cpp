// The wire trace: the recording and the panel's busy line as a value change dump.
//
// Each wire is its own 1-bit variable (sigrok reads only 1-bit wires). SPI is drawn in mode 0:
// chip select falls when a transfer starts, MOSI changes on the falling (idle) clock edge and
// holds its bit across the rising edge in the middle of the bit period; chip select rises after
// the last bit and stays high for the gap the board keeps between transfers. At one time the
// last change of a wire counts, and only wires whose value changed are written.
#include "vcd_stream.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "board_state.h"
#include "epdsim/outputs.h"
#include "epdsim/simulated_board.h"
#include "panel_model.h"

namespace epdsim {

namespace {

constexpr const char *kNames[] = {"RST", "DC", "BUSY", "CS", "SCLK", "MOSI"};
constexpr char kIds[] = {'r', 'd', 'b', 'c', 'k', 'm'};
constexpr uint64_t kOpen = std::numeric_limits<uint64_t>::max();
constexpr size_t kBufferLimit = size_t{1} << 20;  // written out once this full
constexpr size_t kSlack = 256;                    // room past the limit for one more group

}  // namespace

VcdStream::~VcdStream() {
  if (file_) std::fclose(file_);
}

Error VcdStream::open(const std::string &path, const BoardState &s) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) return Error("cannot write " + path);
  path_ = path;
  buffer_.reset(new char[kBufferLimit + kSlack]);
  used_ = 0;
  append(
      "$comment epd213 simulated board: the panel's wires $end\n$timescale 1 ns $end\n"
      "$scope module epd213 $end\n");
  for (int w = 0; w < kWires; ++w) {
    append("$var wire 1 ");
    append(std::string_view(&kIds[w], 1));
    append(" ");
    append(kNames[w]);
    append(" $end\n");
  }
  append("$upscope $end\n$enddefinitions $end\n");

  add(0, kRst, 'x');
  add(0, kDc, 'x');
  add(0, kCs, '1');
  add(0, kSclk, '0');
  add(0, kMosi, '0');
  wiring_ = s.config.wiring;
  for (const Handle &h : s.handles)  // the panel's SPI opened before the trace began
    if (h.open && h.kind == Kind::spi && h.device == 0 && h.channel == 0)
      baud_ = static_cast<uint64_t>(h.baud);
  if (s.model && s.peer == s.model) {
    board_ = &s;
    add(0, kBusy, controller_info(s.model->panel().controller).busy_low ? '1' : '0');
  } else if (s.config.panel == PanelState::absent || s.config.panel == PanelState::stuck_busy) {
    add(0, kBusy, '1');  // floats high under the pull-up, or held high
  } else {
    add(0, kBusy, 'x');
  }
  return {};
}

void VcdStream::add(uint64_t t, uint8_t wire, char value) {
  if (!pending_.empty() && t < pending_.back().t) sorted_ = false;
  pending_.push_back({t, wire, value});
}

void VcdStream::call(const Call &call) {
  if (!file_) return;
  emit_before(call.t_ns);
  end_ = std::max(end_, call.t_ns);
  switch (call.op) {
    case Op::claim_output:
      if (call.result >= 0 && (call.arg[1] == wiring_.reset || call.arg[1] == wiring_.dc))
        add(call.t_ns, call.arg[1] == wiring_.reset ? kRst : kDc, call.arg[2] ? '1' : '0');
      break;
    case Op::line_write:
      if (call.result >= 0 && (call.arg[0] == wiring_.reset || call.arg[0] == wiring_.dc))
        add(call.t_ns, call.arg[0] == wiring_.reset ? kRst : kDc, call.arg[1] ? '1' : '0');
      break;
    case Op::spi_open:
      if (call.result >= 0) baud_ = static_cast<uint64_t>(call.arg[2]);
      break;
    case Op::spi_write: {
      if (call.result < 0 || call.bytes.empty()) break;
      // Half clock period k starts at t + k * 1e9 / (2 * baud) ns.
      auto half = [&](uint64_t k) -> uint64_t {
        return call.t_ns + k * uint64_t{1'000'000'000} / (2 * baud_);
      };
      add(call.t_ns, kCs, '0');
      uint64_t k = 0;
      for (uint8_t byte : call.bytes) {
        for (int bit = 7; bit >= 0; --bit) {
          const uint64_t t = half(k);
          add(t, kSclk, '0');
          add(t, kMosi, (byte >> bit & 1) ? '1' : '0');
          add(half(k + 1), kSclk, '1');
          k += 2;
        }
      }
      add(half(k), kSclk, '0');
      add(half(k), kCs, '1');
      end_ = std::max(end_, half(k) + kSpiGapNs);
      break;
    }
    default: break;
  }
}

bool VcdStream::next_busy(uint64_t before, uint64_t &t, char &value) const {
  const PanelModel *model = board_ ? attached_model(*board_) : nullptr;
  if (!model) return false;
  const BusyPeriod *period = model->busy_periods().at(busy_index_);
  if (!period) return false;
  // The UC8151's busy line is low while busy.
  const bool low = controller_info(model->panel().controller).busy_low;
  if (!busy_started_) {
    t = period->first;
    value = low ? '0' : '1';
  } else {
    if (period->second == kOpen) return false;
    t = period->second;
    value = low ? '1' : '0';
  }
  return t < before;
}

void VcdStream::take_busy() {
  if (!busy_started_) {
    busy_started_ = true;
  } else {
    busy_started_ = false;
    ++busy_index_;
  }
}

void VcdStream::append(std::string_view text) {
  if (used_ + text.size() > kBufferLimit + kSlack) flush();
  std::memcpy(buffer_.get() + used_, text.data(), text.size());
  used_ += text.size();
}

// Writes "#t\n" at `out`: the digits of the last time plus the step since it, which is short.
char *VcdStream::stamp(uint64_t t, char *out) {
  if (digits_len_ == 0 || t < last_stamp_) {
    digits_len_ =
        static_cast<int>(std::to_chars(digits_, digits_ + sizeof digits_, t).ptr - digits_);
  } else {
    uint64_t step = t - last_stamp_;
    int i = digits_len_ - 1;
    unsigned carry = 0;
    while (step > 0 || carry) {
      if (i < 0) {
        // One more digit in front.
        std::memmove(digits_ + 1, digits_, static_cast<size_t>(digits_len_));
        digits_[0] = '0';
        ++digits_len_;
        i = 0;
      }
      const unsigned sum =
          static_cast<unsigned>(digits_[i] - '0') + static_cast<unsigned>(step % 10) + carry;
      digits_[i] = static_cast<char>('0' + sum % 10);
      carry = sum / 10;
      step /= 10;
      --i;
    }
  }
  last_stamp_ = t;
  *out++ = '#';
  std::memcpy(out, digits_, static_cast<size_t>(digits_len_));
  out += digits_len_;
  *out++ = '\n';
  return out;
}

void VcdStream::emit_before(uint64_t before) {
  if (!sorted_) {
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Change &a, const Change &b) { return a.t < b.t; });
    sorted_ = true;
  }
  size_t i = 0;
  const size_t n = pending_.size();
  uint64_t busy_t = 0;
  char busy_value = 0;
  bool busy = next_busy(before, busy_t, busy_value);
  for (;;) {
    const bool from_calls = i < n && pending_[i].t < before;
    if (!busy && !from_calls) break;
    uint64_t t = from_calls ? pending_[i].t : busy_t;
    if (busy && busy_t < t) t = busy_t;

    char next[kWires];
    std::copy(level_, level_ + kWires, next);
    for (; i < n && pending_[i].t == t; ++i) next[pending_[i].wire] = pending_[i].value;
    while (busy && busy_t == t) {
      next[kBusy] = busy_value;
      take_busy();
      busy = next_busy(before, busy_t, busy_value);
    }
    if (!dumped_) {
      // The first time is 0: the values there as $dumpvars.
      append("#0\n$dumpvars\n");
      for (int w = 0; w < kWires; ++w) {
        level_[w] = next[w];
        const char value[3] = {level_[w], kIds[w], '\n'};
        append(std::string_view(value, 3));
      }
      append("$end\n");
      dumped_ = true;
    } else {
      // At most a timestamp and six values: the slack holds them.
      char *out = buffer_.get() + used_;
      bool stamped = false;
      for (int w = 0; w < kWires; ++w) {
        if (next[w] == level_[w]) continue;
        if (!stamped) out = stamp(t, out);
        stamped = true;
        *out++ = next[w];
        *out++ = kIds[w];
        *out++ = '\n';
        level_[w] = next[w];
      }
      used_ = static_cast<size_t>(out - buffer_.get());
    }
    if (used_ >= kBufferLimit) flush();
  }
  if (i == n)
    pending_.clear();
  else
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(i));
}

void VcdStream::flush() {
  if (!file_ || used_ == 0) return;
  std::fwrite(buffer_.get(), 1, used_, file_);
  std::fflush(file_);
  used_ = 0;
}

Error VcdStream::finish(uint64_t end_ns) {
  if (!file_) return {};
  emit_before(kOpen);
  used_ = static_cast<size_t>(stamp(std::max(end_, end_ns), buffer_.get() + used_) - buffer_.get());
  flush();
  const bool ok = !std::ferror(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  board_ = nullptr;
  if (!ok || !closed) return Error("cannot write " + path_);
  return {};
}

Error SimulatedBoard::write_vcd(const std::string &path) const {
  VcdStream vcd;
  if (Error e = vcd.open(path, *state_); !e.ok()) return e;
  for (const Call &call : state_->calls)
    if (call.op != Op::line_read) vcd.call(call);
  return vcd.finish(state_->now_ns);
}

Error write_vcd(const std::string &path) { return current_board().write_vcd(path); }

}  // namespace epdsim
