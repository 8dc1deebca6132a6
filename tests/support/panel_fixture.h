// A simulated board with the panel link brought up, for tests of the panel driver.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "2inch13_epd.h"
#include "epdsim/board.h"
#include "epdsim/decode.h"

class PanelLink : public testing::Test {
 protected:
  void SetUp() override { bring_up({}); }

  // A fresh board with `config`, EPD_GPIO_Init done (its line on stdout swallowed), and the
  // recording mark set after it.
  void bring_up(const epdsim::Config &config) {
    epdsim::reset(config);
    testing::internal::CaptureStdout();
    EPD_GPIO_Init();
    testing::internal::GetCapturedStdout();
    mark();
  }
  void mark() { mark_ = epdsim::recording().size(); }
  // Runs `init` (the panel leaves reset and gets ready), then sets the mark: a refresh sent to
  // a panel still held in reset never starts.
  void ready(void (*init)(void)) {
    init();
    mark();
  }
  // The panel's view of what was sent since the mark.
  std::string sent() const { return epdsim::panel_text(mark_); }
  std::vector<epdsim::Item> items() const { return epdsim::decode(epdsim::recording_since(mark_)); }

  size_t mark_ = 0;
};
