// Recorded lgpio calls as text, so that a test reads as the calls it expects:
//
//   EXPECT_THAT(call_texts(epdsim::recording_since(mark)),
//               ElementsAre("lgGpioWrite(0, 25, 0) = 0", "lgSpiWrite(1, [12]) = 1"));
//
// A call shows as the C call it was, its arguments in lgpio's order, then " = " and what it
// returned (nothing for the void lguSleep and for usleep). Bytes are two hex digits each in
// brackets; a refused write keeps none ("<not kept>"). What a read got back follows " -> "; a
// run of identical reads or pauses kept as one record ends in " x N". The virtual time is left
// out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "epdsim/board.h"

namespace call_text_detail {

inline std::string hex_bytes(const std::vector<std::uint8_t> &bytes) {
  std::string out = "[";
  char digits[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
    if (i) out += ' ';
    out += digits;
  }
  return out + "]";
}

// A byte-sized value in hex (0x41); anything outside 0..255 as given, in decimal.
inline std::string byte_value(int v) {
  if (v < 0 || v > 0xFF) return std::to_string(v);
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(v));
  return text;
}

// The shortest text that reads back as exactly `v`.
inline std::string number(double v) {
  char text[32];
  if (v > -1e15 && v < 1e15 && v == static_cast<double>(static_cast<long long>(v))) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    return text;
  }
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return text;
}

inline std::string quoted(const std::string &s) { return "\"" + s + "\""; }

}  // namespace call_text_detail

inline std::string to_text(const epdsim::Call &c) {
  using call_text_detail::byte_value;
  using call_text_detail::hex_bytes;
  using call_text_detail::number;
  using call_text_detail::quoted;
  using epdsim::Op;
  using std::to_string;
  const std::string h = to_string(c.handle);
  const std::string a0 = to_string(c.arg[0]), a1 = to_string(c.arg[1]), a2 = to_string(c.arg[2]),
                    a3 = to_string(c.arg[3]);
  // The bytes sent; a refused call keeps none, and an SPI one shows the count it was given.
  const bool kept = !c.bytes.empty() || c.result >= 0;
  const std::string spi_sent =
      kept || c.arg[0] == 0 ? hex_bytes(c.bytes) : "<" + a0 + " bytes, not kept>";
  const std::string serial_sent = kept ? hex_bytes(c.bytes) : "<not kept>";
  std::string args;
  std::string got;  // what came back besides the result
  bool returns = true;
  switch (c.op) {
    case Op::ChipOpen: args = a0; break;
    case Op::ClaimInput: args = h + ", " + a0 + ", " + a1; break;
    case Op::ClaimOutput: args = h + ", " + a0 + ", " + a1 + ", " + a2; break;
    case Op::LineRead:
    case Op::LineInfo:
    case Op::LineFree: args = h + ", " + a0; break;
    case Op::LineWrite: args = h + ", " + a0 + ", " + a1; break;
    case Op::SpiOpen: args = a0 + ", " + a1 + ", " + a2 + ", " + a3; break;
    case Op::SpiWrite:
    case Op::SpiXfer: args = h + ", " + spi_sent; break;
    case Op::SpiRead:
    case Op::SerialRead:
      args = h + ", " + a0;
      if (!c.bytes.empty()) got = hex_bytes(c.bytes);
      break;
    case Op::Sleep:
      args = number(c.num[0]);
      returns = false;
      break;
    case Op::Pause:
      args = a0;
      returns = false;
      break;
    case Op::Probe: args = quoted(c.text); break;
    case Op::SerialOpen: args = quoted(c.text) + ", " + a0 + ", " + a1; break;
    case Op::SerialWriteByte: args = h + ", " + byte_value(c.arg[0]); break;
    case Op::SerialWrite: args = h + ", " + serial_sent; break;
    case Op::I2cOpen: args = a0 + ", " + byte_value(c.arg[1]) + ", " + a2; break;
    case Op::TxPwm:
      args = h + ", " + a0 + ", " + number(c.num[0]) + ", " + number(c.num[1]) + ", " + a1 + ", " + a2;
      break;
    case Op::ChipInfo:
      args = h;
      if (!c.text.empty()) got = quoted(c.text);
      break;
    case Op::SerialReadByte:
    case Op::ChipClose:
    case Op::SpiClose:
    case Op::SerialClose:
    case Op::SerialDataAvailable:
    case Op::I2cClose: args = h; break;
  }
  std::string out = std::string(epdsim::op_name(c.op)) + "(" + args + ")";
  if (returns) out += " = " + to_string(c.result);
  if (!got.empty()) out += " -> " + got;
  if (c.repeat != 1) out += " x " + to_string(c.repeat);
  return out;
}

inline std::vector<std::string> call_texts(const std::vector<epdsim::Call> &calls) {
  std::vector<std::string> out;
  out.reserve(calls.size());
  for (const epdsim::Call &c : calls) out.push_back(to_text(c));
  return out;
}

// The calls recorded since `mark` (an earlier epdsim::recording().size()) as text.
inline std::vector<std::string> calls_since(std::size_t mark) {
  return call_texts(epdsim::recording_since(mark));
}
