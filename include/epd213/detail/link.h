// Internal: the state of one panel link, shared by the driver core and its two faces.
#pragma once

#include <cstdint>

namespace epd213::detail {

struct Link {
  int chip = -1;  // lgpio handles, -1 when not open
  int spi = -1;
  int reset_pin = 17;
  int dc_pin = 25;
  int busy_pin = 24;
  std::uint32_t busy_timeout_ms = 10'000;

  bool lines_claimed = false;
  bool out_of_reset = false;  // the reset line went high since it was claimed low
  bool asleep = false;        // deep sleep sent, no reset since
  bool initialised = false;   // an initialisation ran since the last reset
  bool fast_loaded = false;   // the fast waveform is loaded (the next 0xC7 is a fast refresh)
  bool ram_known = false;     // both RAM planes hold what the glass shows
  bool failed = false;        // the last operation failed on the link: the panel may be busy
};

}  // namespace epd213::detail
