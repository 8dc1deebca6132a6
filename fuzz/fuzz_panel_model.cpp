// The simulated panel's controller model fed an arbitrary stream of line levels, SPI
// transfers, busy reads and sleeps, on the panel the first byte picks (it also starts the
// stream). It must report misuse and carry on, never crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "epdsim/board.h"
#include "epdsim/panel.h"
#include "lgpio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  epdsim::Config config;
  const auto &panels = epdsim::panel_infos();
  if (size > 0) config.panel_id = panels[data[0] % panels.size()].id;
  epdsim::reset(config);
  const int chip = lgGpiochipOpen(0);
  lgGpioClaimOutput(chip, 0, epdsim::kPinRst, 0);
  lgGpioClaimOutput(chip, 0, epdsim::kPinDc, 0);
  lgGpioClaimInput(chip, LG_SET_PULL_UP, epdsim::kPinBusy);
  const int spi = lgSpiOpen(0, 0, 8000000, 0);
  if (chip < 0 || spi < 0) std::abort();

  size_t i = 0;
  while (i < size) {
    const uint8_t op = data[i++];
    switch (op >> 6) {
      case 0: lgGpioWrite(chip, (op & 1) ? epdsim::kPinDc : epdsim::kPinRst, (op >> 1) & 1); break;
      case 1: {
        const size_t n = (op & 0x3F) + 1;
        const size_t take = n < size - i ? n : size - i;
        lgSpiWrite(spi, reinterpret_cast<const char *>(data + i), static_cast<int>(take));
        i += take;
        break;
      }
      case 2: {
        const int level = lgGpioRead(chip, epdsim::kPinBusy);
        if (level != 0 && level != 1) std::abort();
        break;
      }
      default: lguSleep((op & 0x3F) * 0.1); break;
    }
  }
  epdsim::finish_panel();
  const epdsim::View view = epdsim::glass();
  if (view.white.size() != static_cast<size_t>(view.width) * static_cast<size_t>(view.height))
    std::abort();
  for (const auto &refresh : epdsim::refreshes())
    if (refresh.view.white.size() != view.white.size()) std::abort();
  return 0;
}
