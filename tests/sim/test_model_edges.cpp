// Edges of the controller model: the SPI mode as a whole, the options of display update
// control 1, and the busy period of a deep sleep that a reset ends.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "epdsim/outputs.h"
#include "link.h"

namespace fs = std::filesystem;

namespace {

class ModelEdges : public simtest::Link {};

// lgpio's spiFlags bits 0-1 are the SPI mode; every mode but 0 is reported and its bytes
// ignored, mode 2 (clock idle high, low bit clear) too.
TEST_F(ModelEdges, EverySpiModeButZeroIsReportedAndItsBytesIgnored) {
  const struct {
    int flags;
    bool taken;
  } cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE("spiFlags " + std::to_string(c.flags));
    epdsim::reset();
    chip_ = lgGpiochipOpen(0);
    lgGpioClaimOutput(chip_, 0, epdsim::kPinRst, 1);
    lgGpioClaimOutput(chip_, 0, epdsim::kPinDc, 0);
    spi_ = lgSpiOpen(0, 0, 8'000'000, c.flags);
    ASSERT_GE(spi_, 0);
    command(0x3C, {0x05});
    EXPECT_EQ(epdsim::registers().border == 0x05, c.taken);
    const auto &reports = epdsim::reports();
    if (c.taken) {
      EXPECT_EQ(errors(), 0u);
    } else {
      ASSERT_FALSE(reports.empty());
      EXPECT_EQ(reports[0].kind, epdsim::ReportKind::DriverError);
      EXPECT_NE(reports[0].text.find("mode " + std::to_string(c.flags & 3)), std::string::npos)
          << reports[0].text;
    }
  }
}

// The first byte of 0x21: its low nibble is the black/white RAM option (normal, bypass as 0,
// inverse are drawn), its high nibble the red RAM option, kept only.
TEST_F(ModelEdges, UpdateControlOneOptionsDrawnOrReportedAsNotModelled) {
  const struct {
    uint8_t option;
    size_t not_modelled;
  } cases[] = {{0x00, 0}, {0x04, 0}, {0x08, 0}, {0x40, 1}, {0x01, 1}, {0x0C, 1}, {0x48, 1}};
  for (const auto &c : cases) {
    char label[16];
    std::snprintf(label, sizeof label, "0x%02X", c.option);
    SCOPED_TRACE(label);
    open();
    command(0x21, {c.option, 0x00});
    EXPECT_EQ(epdsim::registers().update_control1[0], c.option);
    EXPECT_EQ(not_modelled(), c.not_modelled);
    EXPECT_EQ(errors(), 0u);
    for (const auto &r : epdsim::reports()) {
      EXPECT_EQ(r.kind, epdsim::ReportKind::NotModelled) << r.text;
      EXPECT_EQ(r.command, 0x21);
    }
  }
}

// A deep sleep keeps the busy line high until a hardware reset wakes the controller: the busy
// period ends at the reset, in busy_periods() and on the wire trace.
TEST_F(ModelEdges, TheBusyPeriodOfADeepSleepEndsAtTheWakingReset) {
  command(0x10, {0x01});
  ASSERT_TRUE(epdsim::registers().asleep);
  const auto asleep = epdsim::busy_periods().back();
  EXPECT_EQ(asleep.second, UINT64_MAX) << "open while asleep";
  epdsim::advance_ns(5'000'000'000);
  const uint64_t woken = epdsim::now_ns();
  reset_pulse();
  EXPECT_EQ(busy(), 0);
  ASSERT_EQ(epdsim::busy_periods().size(), 1u);
  EXPECT_EQ(epdsim::busy_periods().back(), std::make_pair(asleep.first, woken));

  const fs::path dir = fs::path(EPD213_TEST_OUT) / "model-edges";
  fs::create_directories(dir);
  const std::string vcd = (dir / "sleep.vcd").string();
  std::string error;
  ASSERT_TRUE(epdsim::write_vcd(vcd, error)) << error;
  std::ifstream in(vcd);
  std::vector<std::pair<uint64_t, char>> busy;  // (time, value) of each BUSY change
  uint64_t t = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 1 && line[0] == '#') t = std::stoull(line.substr(1));
    if (line.size() == 2 && line[1] == 'b') busy.emplace_back(t, line[0]);
  }
  const std::vector<std::pair<uint64_t, char>> expected = {{0, '0'}, {asleep.first, '1'}, {woken, '0'}};
  EXPECT_EQ(busy, expected);
}

}  // namespace
