// The panel's link as the tests drive it: lgpio calls straight to the simulated board, so
// that each test says in bytes what the controller receives.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "epdsim/board.h"
#include "epdsim/panel.h"
#include "lgpio.h"

namespace simtest {

// The RAM window, counters and data entry mode of one RAM write.
struct Addressing {
  uint8_t entry;
  uint8_t x_start, x_end;
  uint16_t y_start, y_end;
  uint8_t x_counter;
  uint16_t y_counter;
};

class Link : public ::testing::Test {
 public:
  void SetUp() override { open(); }

  // A fresh board with a healthy panel, its lines claimed (reset released) and SPI open.
  void open(const epdsim::Config &config = {}) {
    epdsim::reset(config);
    chip_ = lgGpiochipOpen(0);
    ASSERT_GE(chip_, 0);
    ASSERT_EQ(lgGpioClaimOutput(chip_, 0, epdsim::kPinRst, 1), 0);
    ASSERT_EQ(lgGpioClaimOutput(chip_, 0, epdsim::kPinDc, 0), 0);
    ASSERT_EQ(lgGpioClaimInput(chip_, LG_SET_PULL_UP, epdsim::kPinBusy), 0);
    spi_ = lgSpiOpen(0, 0, 8'000'000, 0);
    ASSERT_GE(spi_, 0);
  }

  void command(uint8_t c, std::initializer_list<uint8_t> data = {}) {
    command(c, std::vector<uint8_t>(data));
  }
  void command(uint8_t c, const std::vector<uint8_t> &data) {
    lgGpioWrite(chip_, epdsim::kPinDc, 0);
    const char byte = static_cast<char>(c);
    lgSpiWrite(spi_, &byte, 1);
    send_data(data);
  }
  // Data bytes in transfers of at most the spidev buffer, as a real board needs them.
  void send_data(const std::vector<uint8_t> &data) {
    if (data.empty()) return;
    lgGpioWrite(chip_, epdsim::kPinDc, 1);
    for (size_t at = 0; at < data.size(); at += epdsim::kSpiBufsiz) {
      const size_t n = std::min(data.size() - at, static_cast<size_t>(epdsim::kSpiBufsiz));
      ASSERT_EQ(
          lgSpiWrite(spi_, reinterpret_cast<const char *>(data.data() + at), static_cast<int>(n)),
          static_cast<int>(n));
    }
  }
  void reset_pulse() {
    lgGpioWrite(chip_, epdsim::kPinRst, 0);
    lgGpioWrite(chip_, epdsim::kPinRst, 1);
  }
  int busy() { return lgGpioRead(chip_, epdsim::kPinBusy); }
  // Reads the busy line until it reads 0 (at most ten virtual seconds); false if it never does.
  bool wait_ready() {
    const uint64_t limit = epdsim::now_ns() + 10'000'000'000ULL;
    while (epdsim::now_ns() < limit)
      if (busy() == 0) return true;
    return false;
  }

  void address(const Addressing &a) {
    command(0x11, {a.entry});
    command(0x44, {a.x_start, a.x_end});
    command(0x45, {static_cast<uint8_t>(a.y_start & 0xFF), static_cast<uint8_t>(a.y_start >> 8),
                   static_cast<uint8_t>(a.y_end & 0xFF), static_cast<uint8_t>(a.y_end >> 8)});
    command(0x4E, {a.x_counter});
    command(0x4F,
            {static_cast<uint8_t>(a.y_counter & 0xFF), static_cast<uint8_t>(a.y_counter >> 8)});
  }
  // Every byte of the black/white plane set to `value` (X counting up, so stored unchanged).
  void fill_ram(uint8_t value) {
    address({0x03, 0x00, 0x15, 0x000, 0x127, 0x00, 0x000});
    command(0x24, std::vector<uint8_t>(epdsim::kRamXBytes * epdsim::kRamRows, value));
  }
  // A full update with the internal sensor (25 degC), waited for.
  void full_refresh() {
    command(0x18, {0x80});
    command(0x22, {0xF7});
    command(0x20);
    ASSERT_TRUE(wait_ready());
  }

  size_t errors() const { return epdsim::report_count(epdsim::ReportKind::driver_error); }
  size_t not_modelled() const { return epdsim::report_count(epdsim::ReportKind::not_modelled); }

 protected:
  int chip_ = -1;
  int spi_ = -1;
};

}  // namespace simtest
