// Edges of the controller model: the SPI mode as a whole, the options of display update
// control 1, and the busy period of a deep sleep that a reset ends.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "epdsim/outputs.h"
#include "link_fixture.h"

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
      EXPECT_EQ(reports[0].kind, epdsim::ReportKind::driver_error);
      EXPECT_NE(reports[0].text.find("mode " + std::to_string(c.flags & 3)), std::string::npos)
          << reports[0].text;
    }
  }
}

// The first byte of 0x21: its low nibble is the black/white RAM option (normal, bypass as 0,
// inverse are drawn), its high nibble the red RAM option, kept only (bypass as 0 is what the
// black/white glass shows anyway).
TEST_F(ModelEdges, UpdateControlOneOptionsDrawnOrReportedAsNotModelled) {
  const struct {
    uint8_t option;
    size_t not_modelled;
  } cases[] = {{0x00, 0}, {0x04, 0}, {0x08, 0}, {0x40, 0}, {0x80, 1},
               {0x01, 1}, {0x0C, 1}, {0x48, 0}, {0x88, 1}};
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
      EXPECT_EQ(r.kind, epdsim::ReportKind::not_modelled) << r.text;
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
  // The controller wakes as the reset line rises; each line write costs board time.
  lgGpioWrite(chip_, epdsim::kPinRst, 0);
  const uint64_t woken = epdsim::now_ns();
  lgGpioWrite(chip_, epdsim::kPinRst, 1);
  EXPECT_EQ(busy(), 0);
  ASSERT_EQ(epdsim::busy_periods().size(), 1u);
  EXPECT_EQ(epdsim::busy_periods().back(), std::make_pair(asleep.first, woken));

  const fs::path dir = fs::path(EPD213_TEST_OUT) / "model-edges";
  fs::create_directories(dir);
  const std::string vcd = (dir / "sleep.vcd").string();
  ASSERT_EQ(epdsim::write_vcd(vcd).message(), "");
  std::ifstream in(vcd);
  std::vector<std::pair<uint64_t, char>> busy;  // (time, value) of each BUSY change
  uint64_t t = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 1 && line[0] == '#') t = std::stoull(line.substr(1));
    if (line.size() == 2 && line[1] == 'b') busy.emplace_back(t, line[0]);
  }
  const std::vector<std::pair<uint64_t, char>> expected = {
      {0, '0'}, {asleep.first, '1'}, {woken, '0'}};
  EXPECT_EQ(busy, expected);
}

// A long run set up without a kept recording (as runs from the environment are) holds only a
// tail of its refreshes, events and busy periods, and no calls, while counting them all.
TEST_F(ModelEdges, WithoutAKeptRecordingOnlyATailIsKept) {
  epdsim::Config config;
  config.keep_recording = false;
  open(config);
  command(0x18, {0x80});
  constexpr size_t refresh_total = 100;
  for (size_t i = 0; i < refresh_total; ++i) {
    command(0x22, {i % 5 ? uint8_t{0xFF} : uint8_t{0xF7}});
    command(0x20);
    ASSERT_TRUE(wait_ready());
  }
  EXPECT_TRUE(epdsim::recording().empty());
  EXPECT_EQ(epdsim::refresh_count(), refresh_total);
  EXPECT_EQ(epdsim::refresh_count(epdsim::Waveform::full), refresh_total / 5);
  EXPECT_EQ(epdsim::refresh_count(epdsim::Waveform::partial), refresh_total - refresh_total / 5);
  const auto tail = epdsim::refreshes();
  ASSERT_FALSE(tail.empty());
  EXPECT_LE(tail.size(), 32u);
  EXPECT_EQ(tail.back().number, static_cast<int>(refresh_total));
  for (size_t i = 1; i < tail.size(); ++i) EXPECT_EQ(tail[i].number, tail[i - 1].number + 1);
  EXPECT_LE(epdsim::panel_events().size(), 32u);
  EXPECT_LE(epdsim::busy_periods().size(), 32u);
  EXPECT_EQ(epdsim::busy_periods().back().second - epdsim::busy_periods().back().first,
            420'000'000u);
}

// A driver that keeps sending different wrong bytes fills the report list; the reports past
// it are counted, not kept.
TEST_F(ModelEdges, ReportsPastTheListAreCountedOnly) {
  const fs::path dir = fs::path(EPD213_TEST_OUT) / "model-edges" / "many-reports";
  fs::remove_all(dir);
  epdsim::OutputConfig config;
  config.dir = dir.string();
  ASSERT_EQ(epdsim::start_outputs(config).message(), "");
  const size_t sent = epdsim::kMaxReports + 5;
  for (size_t i = 0; i < sent; ++i) command(i % 2 ? 0x98 : 0x99);  // never the same twice in a row
  ASSERT_EQ(epdsim::finish_outputs().message(), "");
  EXPECT_EQ(epdsim::reports().size(), epdsim::kMaxReports);
  EXPECT_EQ(not_modelled(), sent);
  EXPECT_EQ(epdsim::reports().back().command, (epdsim::kMaxReports - 1) % 2 ? 0x98 : 0x99);

  std::ifstream in(dir / "reports.txt");
  size_t listed = 0;
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') ++listed;
    last = line;
  }
  EXPECT_EQ(listed, epdsim::kMaxReports);
  EXPECT_EQ(last, "# 5 more reports not listed (the list keeps 10000)");
}

}  // namespace
