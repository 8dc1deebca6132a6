// The wire trace written as the run goes: RST, DC, BUSY, CS, SCLK and MOSI as 1-bit wires at
// 1 ns resolution, one SCLK period per bit at the SPI clock, SPI mode 0.
//
// Changes are written in time order once no later call can add an earlier one: each call
// makes the changes before its own time final. The busy line comes from the panel model's busy
// periods, whose end a reset may still move until the clock has passed it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "epdsim/board.h"
#include "epdsim/error.h"

namespace epdsim {

class PanelModel;
struct BoardState;

class VcdStream {
 public:
  VcdStream() = default;
  VcdStream(const VcdStream &) = delete;
  VcdStream &operator=(const VcdStream &) = delete;
  ~VcdStream();

  // Creates the file and writes the header and the wires' values at time 0 as far as known on
  // board `s`, whose calls it is then given.
  Error open(const std::string &path, const BoardState &s);
  bool is_open() const { return file_ != nullptr; }
  // A recorded call (line reads are not needed).
  void call(const Call &call);
  // Writes what is buffered to the file: complete lines only, so the file is a valid trace.
  void flush();
  // Everything left, the closing timestamp (the later of the last change and end_ns), close.
  Error finish(uint64_t end_ns);

 private:
  enum Wire : uint8_t { kRst, kDc, kBusy, kCs, kSclk, kMosi, kWires };
  struct Change {
    uint64_t t;
    uint8_t wire;
    char value;  // '0', '1' or 'x'
  };

  void add(uint64_t t, uint8_t wire, char value);
  // Writes every change before `before`.
  void emit_before(uint64_t before);
  // The next busy change from the model, if there is one before `before`.
  bool next_busy(uint64_t before, uint64_t &t, char &value) const;
  void take_busy();
  char *stamp(uint64_t t, char *out);
  void append(std::string_view text);

  FILE *file_ = nullptr;
  std::string path_;
  Wiring wiring_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  std::vector<Change> pending_;  // from calls, in the order made
  bool sorted_ = true;
  // The board whose controller model's busy periods the busy line follows (the model may be
  // replaced by one of the panel the driver announces, which keeps the periods).
  const BoardState *board_ = nullptr;
  size_t busy_index_ = 0;      // next busy period of the model, counted from the run's start
  bool busy_started_ = false;  // its start is written
  bool dumped_ = false;        // the values at time 0 are written
  char level_[kWires] = {0, 0, 0, 0, 0, 0};
  char digits_[24] = {};  // the last timestamp written, in decimal
  int digits_len_ = 0;
  uint64_t last_stamp_ = 0;
  uint64_t baud_ = 1;
  uint64_t end_ = 0;
};

}  // namespace epdsim
