#include "epdsim/decode.h"

#include <cmath>
#include <cstdio>

namespace epdsim {

std::vector<Item> decode(const std::vector<Call> &calls) {
  std::vector<Item> items;
  bool dc_written = false;  // a write of the data/command line since the last byte
  int dc = 0;
  // Index of the command group that data bytes and waits join, or -1.
  long group = -1;
  auto close_group = [&] { group = -1; };

  for (const Call &call : calls) {
    switch (call.op) {
      case Op::line_write:
        if (call.result < 0) break;
        if (call.arg[0] == kPinDc) {
          dc = call.arg[1] ? 1 : 0;
          dc_written = true;
        } else if (call.arg[0] == kPinRst) {
          close_group();
          Item item;
          item.kind = Item::Kind::reset;
          item.t_ns = call.t_ns;
          item.level = call.arg[1] ? 1 : 0;
          items.push_back(item);
        }
        break;
      case Op::spi_write:
        if (call.result < 0) break;
        for (uint8_t byte : call.bytes) {
          const bool framed = dc_written;
          dc_written = false;
          if (dc == 0) {
            Item item;
            item.kind = Item::Kind::command;
            item.t_ns = call.t_ns;
            item.command = byte;
            item.command_unframed = !framed;
            items.push_back(item);
            group = static_cast<long>(items.size()) - 1;
          } else {
            if (group < 0) {
              if (items.empty() || items.back().kind != Item::Kind::stray) {
                Item item;
                item.kind = Item::Kind::stray;
                item.t_ns = call.t_ns;
                items.push_back(item);
              }
              items.back().data.push_back(byte);
              continue;
            }
            Item &command = items[static_cast<size_t>(group)];
            if (!framed) command.unframed.push_back(command.data.size() + 1);
            command.data.push_back(byte);
          }
        }
        break;
      case Op::line_read: {
        if (call.arg[0] != kPinBusy) break;
        close_group();
        if (items.empty() || items.back().kind != Item::Kind::busy ||
            items.back().end != Item::End::still_busy) {
          Item item;
          item.kind = Item::Kind::busy;
          item.t_ns = call.t_ns;
          items.push_back(item);
        }
        Item &busy = items.back();
        busy.reads += call.repeat;
        busy.duration_ns = call.t_ns + call.repeat * kLineReadNs - busy.t_ns;
        busy.end = call.result == 0  ? Item::End::ready
                   : call.result > 0 ? Item::End::still_busy
                                     : Item::End::read_failed;
        break;
      }
      case Op::sleep: {
        // A wait that polls sleeps between its reads: the sleep belongs to the wait.
        if (group < 0 && !items.empty() && items.back().kind == Item::Kind::busy &&
            items.back().end == Item::End::still_busy)
          break;
        const double ms = call.num[0] * 1000.0;
        if (group >= 0) {
          Item &command = items[static_cast<size_t>(group)];
          command.waits.emplace_back(command.data.size(), ms);
        } else {
          Item item;
          item.kind = Item::Kind::delay;
          item.t_ns = call.t_ns;
          item.ms = ms;
          items.push_back(item);
        }
        break;
      }
      case Op::pause: {
        close_group();
        const double ms = call.arg[0] * static_cast<double>(call.repeat) / 1000.0;
        if (!items.empty() && items.back().kind == Item::Kind::pause) {
          items.back().ms += ms;
        } else {
          Item item;
          item.kind = Item::Kind::pause;
          item.t_ns = call.t_ns;
          item.ms = ms;
          items.push_back(item);
        }
        break;
      }
      default: break;
    }
  }
  return items;
}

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
