#include "epdsim/decode.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace epdsim {

namespace {

// Turns calls into items one by one. A command item is the open group while its data bytes
// and waits may follow; a reset, a busy wait or a pause closes it.
class Decoder {
 public:
  explicit Decoder(const Cost &cost) : cost_(cost) {}

  void take(const Call &call) {
    switch (call.op) {
      case Op::line_write:
        if (call.result >= 0) line_write(call);
        break;
      case Op::spi_write:
        if (call.result >= 0)
          for (uint8_t byte : call.bytes) spi_byte(call.t_ns, byte);
        break;
      case Op::line_read:
        if (call.arg[0] == wiring().busy) busy_read(call);
        break;
      case Op::sleep: sleep(call); break;
      case Op::pause: pause(call); break;
      default: break;
    }
  }

  std::vector<Item> items() && { return std::move(items_); }

 private:
  Item &add(Item::Kind kind, uint64_t t_ns) {
    Item &item = items_.emplace_back();
    item.kind = kind;
    item.t_ns = t_ns;
    return item;
  }
  bool last_is(Item::Kind kind) const { return !items_.empty() && items_.back().kind == kind; }
  bool in_busy_wait() const {
    return last_is(Item::Kind::busy) && items_.back().end == Item::End::still_busy;
  }
  Item &group() { return items_[static_cast<size_t>(group_)]; }

  void line_write(const Call &call) {
    if (call.arg[0] == wiring().dc) {
      dc_ = call.arg[1] ? 1 : 0;
      dc_written_ = true;
    } else if (call.arg[0] == wiring().reset) {
      group_ = -1;
      add(Item::Kind::reset, call.t_ns).level = call.arg[1] ? 1 : 0;
    }
  }

  void spi_byte(uint64_t t_ns, uint8_t byte) {
    const bool framed = dc_written_;
    dc_written_ = false;
    if (dc_ == 0) {
      Item &command = add(Item::Kind::command, t_ns);
      command.command = byte;
      command.command_unframed = !framed;
      group_ = static_cast<long>(items_.size()) - 1;
    } else if (group_ < 0) {
      if (!last_is(Item::Kind::stray)) add(Item::Kind::stray, t_ns);
      items_.back().data.push_back(byte);
    } else {
      Item &command = group();
      if (!framed) command.unframed.push_back(command.data.size() + 1);
      command.data.push_back(byte);
    }
  }

  // Reads in a row join one busy wait until one of them ends it; each costs the board's read.
  void busy_read(const Call &call) {
    group_ = -1;
    if (!in_busy_wait()) add(Item::Kind::busy, call.t_ns);
    Item &busy = items_.back();
    busy.reads += call.repeat;
    busy.duration_ns = call.t_ns + call.repeat * cost_.line_read_ns - busy.t_ns;
    busy.end = call.result == 0  ? Item::End::ready
               : call.result > 0 ? Item::End::still_busy
                                 : Item::End::read_failed;
  }

  void sleep(const Call &call) {
    // A wait that polls sleeps between its reads: the sleep belongs to the wait.
    if (group_ < 0 && in_busy_wait()) return;
    const double ms = call.num[0] * 1000.0;
    if (group_ >= 0)
      group().waits.emplace_back(group().data.size(), ms);
    else
      add(Item::Kind::delay, call.t_ns).ms = ms;
  }

  void pause(const Call &call) {
    group_ = -1;
    const double ms = call.arg[0] * static_cast<double>(call.repeat) / 1000.0;
    if (last_is(Item::Kind::pause))
      items_.back().ms += ms;
    else
      add(Item::Kind::pause, call.t_ns).ms = ms;
  }

  Cost cost_;
  std::vector<Item> items_;
  bool dc_written_ = false;  // a write of the data/command line since the last byte
  int dc_ = 0;
  long group_ = -1;  // index of the command item that data bytes and waits join, or -1
};

}  // namespace

std::vector<Item> decode(const std::vector<Call> &calls, const Cost &cost) {
  Decoder decoder(cost);
  for (const Call &call : calls) decoder.take(call);
  return std::move(decoder).items();
}

std::vector<Item> decode(const std::vector<Call> &calls) { return decode(calls, epdsim::cost()); }

namespace {

std::string ms_text(double ms) {
  char buf[32];
  if (std::fabs(ms - std::round(ms)) < 1e-9)
    std::snprintf(buf, sizeof buf, "%.0fms", ms);
  else
    std::snprintf(buf, sizeof buf, "%gms", ms);
  return buf;
}

std::string hex(uint8_t byte) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", byte);
  return buf;
}

// Data bytes with runs of more than three equal bytes shortened to "FF*4000".
void append_data(std::string &out, const Item &item) {
  size_t wait = 0;
  size_t unframed = 0;
  const auto &data = item.data;
  size_t i = 0;
  while (i < data.size() || wait < item.waits.size()) {
    while (wait < item.waits.size() && item.waits[wait].first == i) {
      out += ' ' + ms_text(item.waits[wait].second);
      ++wait;
    }
    if (i >= data.size()) break;
    size_t run = 1;
    // A run stops at a wait or an unframed byte so that neither is hidden.
    while (i + run < data.size() && data[i + run] == data[i] &&
           (wait >= item.waits.size() || item.waits[wait].first > i + run) &&
           (unframed >= item.unframed.size() || item.unframed[unframed] > i + run + 1))
      ++run;
    out += ' ';
    if (unframed < item.unframed.size() && item.unframed[unframed] == i + 1) {
      out += '!';
      ++unframed;
    }
    if (run > 3) {
      out += hex(data[i]) + '*' + std::to_string(run);
      i += run;
    } else {
      out += hex(data[i]);
      ++i;
    }
  }
}

}  // namespace

std::string to_text(const std::vector<Item> &items) {
  std::string out;
  bool after_group = false;
  for (const Item &item : items) {
    std::string token;
    const bool group = item.kind == Item::Kind::command;
    switch (item.kind) {
      case Item::Kind::reset: token = item.level ? "RST1" : "RST0"; break;
      case Item::Kind::command:
        token = item.command_unframed ? "!" : "";
        token += hex(item.command);
        append_data(token, item);
        break;
      case Item::Kind::busy:
        token = item.end == Item::End::ready        ? "BUSY"
                : item.end == Item::End::still_busy ? "BUSY!"
                                                    : "BUSY?";
        break;
      case Item::Kind::delay: token = ms_text(item.ms); break;
      case Item::Kind::pause: token = 'P' + ms_text(item.ms); break;
      case Item::Kind::stray:
        token = "data";
        append_data(token, item);
        break;
    }
    if (!out.empty()) out += (group || after_group) ? " | " : " ";
    out += token;
    after_group = group;
  }
  return out;
}

std::string panel_text(size_t mark) { return to_text(decode(recording_since(mark))); }

}  // namespace epdsim
