// How much faster than each panel the simulated board runs a refresh loop: for every panel of
// the family, a whole frame and a full refresh (the host's waveform where the panel takes
// one), `refreshes` times, with the run's files in a scratch folder and without.
//
//   panel_model_speed [REFRESHES]     (default 50)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "epdsim/board.h"
#include "epdsim/outputs.h"
#include "epdsim/panel.h"
#include "lgpio.h"

namespace {

// lgpio handles shared by send(), wait() and cycle(); main() opens them anew for each run, after
// the board's reset.
int chip = -1, spi = -1;

// Sends one command byte with the DC line low, then its data, if there is any, with DC high. DC is
// set at the start of each call, so it does not matter how the previous call left it.
void send(uint8_t command, const std::vector<uint8_t> &data = {}) {
  lgGpioWrite(chip, epdsim::kPinDc, 0);
  const char c = static_cast<char>(command);
  lgSpiWrite(spi, &c, 1);
  if (data.empty()) return;
  lgGpioWrite(chip, epdsim::kPinDc, 1);
  // A frame can be longer than one SPI write may be, so the data goes out in pieces of at most
  // kSpiBufsiz bytes; DC stays high across them.
  for (size_t at = 0; at < data.size(); at += epdsim::kSpiBufsiz) {
    const size_t n = std::min(data.size() - at, static_cast<size_t>(epdsim::kSpiBufsiz));
    lgSpiWrite(spi, reinterpret_cast<const char *>(data.data() + at), static_cast<int>(n));
  }
}

// Polls the busy line every 10 ms, as the driver does.
void wait(bool busy_low) {
  while (lgGpioRead(chip, epdsim::kPinBusy) == (busy_low ? 0 : 1)) lguSleep(0.01);
}

// One frame and a full refresh on the panel now on the board.
void cycle(const epdsim::PanelInfo &p, int k) {
  const auto &c = epdsim::controller_info(p.controller);
  // Rows are padded to whole bytes: 122 sources take 16 bytes, and with 250 gates the frame is
  // 4000 bytes.
  const size_t bytes = static_cast<size_t>((p.sources + 7) / 8) * static_cast<size_t>(p.gates);
  // The stripes swap with the parity of k, so consecutive refreshes carry different pictures.
  const std::vector<uint8_t> frame(bytes, static_cast<uint8_t>(k % 2 ? 0xF0 : 0x0F));
  const std::vector<uint8_t> plain(bytes, p.red ? 0x00 : 0xFF);
  if (c.busy_low) {
    send(0x04);
    wait(true);
    // The gate count goes high byte first here: 300 is sent as 0x01, 0x2C. The other branch sends
    // the low byte first.
    send(0x61, {static_cast<uint8_t>(p.sources), static_cast<uint8_t>(p.gates >> 8),
                static_cast<uint8_t>(p.gates & 0xFF)});
    send(0x10, frame);
    send(0x13, plain);
    send(0x12);
    wait(true);
    send(0x02);
    wait(true);
    return;
  }
  // These controllers take the last gate's index, not the count: 250 gates give 249, sent as 0xF9,
  // 0x00.
  const int g = p.gates - 1;
  send(0x01, {static_cast<uint8_t>(g & 0xFF), static_cast<uint8_t>(g >> 8), 0x00});
  send(0x11, {0x03});
  send(0x44, {0x00, static_cast<uint8_t>((p.sources + 7) / 8 - 1)});
  send(0x45, {0x00, 0x00, static_cast<uint8_t>(g & 0xFF), static_cast<uint8_t>(g >> 8)});
  send(0x3C, {0x05});
  // Both address counters return to 0 before each plane, so the second starts where the first did.
  for (const uint8_t plane : {0x24, 0x26}) {
    send(0x4E, {0x00});
    send(0x4F, {0x00, 0x00});
    send(plane, plane == 0x24 ? frame : plain);
  }
  if (p.otp) {
    if (c.family == std::string("SSD1680")) send(0x18, {0x80});
    send(0x22, {0xF7});
  } else {
    std::vector<uint8_t> lut(static_cast<size_t>(c.waveform_bytes), 0x00);
    // The table's layout follows its length. With 153 bytes there are 12 groups, so the writes
    // below land at 0 and 24, 12 and 36, then 60 and 61; the other bytes stay zero.
    const size_t groups = c.waveform_bytes == 153 ? 12 : c.waveform_bytes == 70 ? 7 : 10;
    lut[0] = lut[2 * groups] = 0x90;
    lut[groups] = lut[3 * groups] = 0x60;
    lut[5 * groups] = lut[5 * groups + 1] = 20;
    send(0x32, lut);
    send(0x22, {0xC7});
  }
  send(0x20);
  wait(false);
}

}  // namespace

int main(int argc, char **argv) {
  const int refreshes = argc > 1 ? std::atoi(argv[1]) : 50;
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / "epd213-panel-model-speed";
  std::printf("%-20s %12s %14s %14s\n", "panel", "virtual s", "files: x", "no files: x");
  for (const epdsim::PanelInfo &p : epdsim::panel_infos()) {
    double factor[2] = {0, 0};
    double virtual_s = 0;
    for (const bool files : {true, false}) {
      epdsim::Config config;
      config.panel_id = p.id;
      config.keep_recording = false;
      epdsim::reset(config);
      std::filesystem::remove_all(scratch);
      std::filesystem::create_directories(scratch);
      epdsim::OutputConfig out;
      if (files) out.dir = scratch.string();
      if (!epdsim::start_outputs(out).ok()) return 1;
      chip = lgGpiochipOpen(0);
      lgGpioClaimOutput(chip, 0, epdsim::kPinRst, 1);
      lgGpioClaimOutput(chip, 0, epdsim::kPinDc, 0);
      lgGpioClaimInput(chip, LG_SET_PULL_UP, epdsim::kPinBusy);
      spi = lgSpiOpen(0, 0, 8'000'000, 0);
      // Set-up is left out of the timing, while finish_outputs() is inside it, so the cost of
      // finishing the files counts.
      const auto start = std::chrono::steady_clock::now();
      for (int k = 0; k < refreshes; ++k) cycle(p, k);
      (void)epdsim::finish_outputs();
      const double wall =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      virtual_s = static_cast<double>(epdsim::now_ns()) / 1e9;
      // Virtual seconds per real second: 100 virtual seconds run in 0.5 s give 200x.
      factor[files ? 0 : 1] = virtual_s / wall;
    }
    std::printf("%-20s %12.1f %13.0fx %13.0fx\n", p.id, virtual_s, factor[0], factor[1]);
  }
  std::filesystem::remove_all(scratch);
  return 0;
}
