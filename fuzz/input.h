// The fuzz input read as a stream of numbers, little-endian; past its end every read gives 0, so
// a target draws as many values as it likes from any input.
#pragma once

#include <cstddef>
#include <cstdint>

struct Input {
  const std::uint8_t *data;
  std::size_t size;
  std::uint8_t u8() {
    if (!size) return 0;
    --size;
    return *data++;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
  std::uint32_t u32() {
    return static_cast<std::uint32_t>(u16() | static_cast<std::uint32_t>(u16()) << 16);
  }
  int i16() { return static_cast<std::int16_t>(u16()); }
};
