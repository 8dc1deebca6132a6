// Update sequences: what each option byte loads and shows, and how long the panel is busy.
#include <string>

#include "link_fixture.h"

using epdsim::Waveform;

namespace {

struct Step {
  uint8_t command;
  std::vector<uint8_t> data;
};

constexpr uint64_t kMs = 1'000'000;

class Updates : public simtest::Link {
 protected:
  void run(const std::vector<Step> &steps) {
    for (const Step &s : steps) {
      command(s.command, s.data);
      if (s.command == 0x20 || s.command == 0x12) {
        ASSERT_TRUE(wait_ready());
      }
    }
  }
  // Starts the option byte's sequence and checks the busy line over its busy period: high up
  // to its last nanosecond, low from its end.
  void activate_and_check_busy(uint8_t option, uint64_t busy_ns) {
    command(0x22, {option});
    command(0x20);
    const auto &periods = epdsim::busy_periods();
    ASSERT_FALSE(periods.empty());
    const uint64_t start = periods.back().first;
    EXPECT_EQ(periods.back().second - start, busy_ns);
    epdsim::advance_ns(start + busy_ns - 1 - epdsim::now_ns());
    EXPECT_EQ(busy(), 1) << "just before the end";
    EXPECT_EQ(busy(), 0) << "at the end";  // the first read cost a line read
  }
};

const Step kInternalSensor{0x18, {0x80}};
const Step kFastPrep[] = {{0x1A, {0x64, 0x00}}, {0x22, {0x91}}, {0x20, {}}};

TEST_F(Updates, OptionByteChoosesWaveformAndBusyTime) {
  const struct {
    const char *label;
    std::vector<Step> before;
    uint8_t option;
    Waveform refresh;  // None: nothing shown
    Waveform loaded;   // the waveform after the sequence
    uint64_t busy_ns;
    size_t driver_errors;
  } cases[] = {
      {"0xF7 full: sensor 25 degC, mode 1",
       {kInternalSensor},
       0xF7,
       Waveform::full,
       Waveform::full,
       3000 * kMs,
       0},
      {"0xFF partial: mode 2",
       {kInternalSensor},
       0xFF,
       Waveform::partial,
       Waveform::partial,
       420 * kMs,
       0},
      {"0xC7 fast after 100 degC and 0x91",
       {kInternalSensor, kFastPrep[0], kFastPrep[1], kFastPrep[2]},
       0xC7,
       Waveform::fast,
       Waveform::fast,
       1500 * kMs,
       0},
      {"0xF7 reloads the sensor over a written 100 degC",
       {kInternalSensor, kFastPrep[0]},
       0xF7,
       Waveform::full,
       Waveform::full,
       3000 * kMs,
       0},
      {"0xB1 loads without display",
       {kInternalSensor},
       0xB1,
       Waveform::none,
       Waveform::full,
       5 * kMs,
       0},
      {"0xC7 with no waveform loaded",
       {kInternalSensor},
       0xC7,
       Waveform::none,
       Waveform::none,
       5 * kMs,
       1},
      {"0x04 display without clock and analog",
       {kInternalSensor, {0x22, {0xB1}}, {0x20, {}}},
       0x04,
       Waveform::none,
       Waveform::full,
       5 * kMs,
       1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    open();
    fill_ram(0xFF);
    run(c.before);
    activate_and_check_busy(c.option, c.busy_ns);
    const auto refreshes = epdsim::refreshes();
    if (c.refresh == Waveform::none) {
      EXPECT_TRUE(refreshes.empty());
    } else {
      ASSERT_EQ(refreshes.size(), 1u);
      EXPECT_EQ(refreshes[0].mode, c.refresh);
      EXPECT_EQ(refreshes[0].option, c.option);
      EXPECT_EQ(refreshes[0].duration_ns, c.busy_ns);
    }
    EXPECT_EQ(epdsim::registers().waveform, c.loaded);
    EXPECT_FALSE(epdsim::registers().clock_on);
    EXPECT_EQ(errors(), c.driver_errors);
  }
}

// Mode 1 gives the fast waveform from 80 degC of the temperature register up.
TEST_F(Updates, TemperatureRegisterPicksFastFromEightyDegrees) {
  const struct {
    const char *label;
    uint8_t high, low;  // 0x1A data: 12-bit two's complement in 1/16 degC, left-aligned
    int16_t sixteenths;
    Waveform shown;
  } cases[] = {
      {"100 degC", 0x64, 0x00, 1600, Waveform::fast},
      {"80 degC", 0x50, 0x00, 1280, Waveform::fast},
      {"79.9375 degC", 0x4F, 0xF0, 1279, Waveform::full},
      {"25 degC", 0x19, 0x00, 400, Waveform::full},
      {"-1 degC", 0xFF, 0x00, -16, Waveform::full},
      {"-128 degC (most negative)", 0x80, 0x00, -2048, Waveform::full},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    open();
    // 0xD7 loads the waveform from the register as written (no 0x20 temperature step).
    run({kInternalSensor, {0x1A, {c.high, c.low}}});
    EXPECT_EQ(epdsim::registers().temperature, c.sixteenths);
    run({{0x22, {0xD7}}, {0x20, {}}});
    const auto refreshes = epdsim::refreshes();
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].mode, c.shown);
  }
}

TEST_F(Updates, GlassTakesTheBlackWhitePlaneThroughTheRamOption) {
  const struct {
    const char *label;
    uint8_t option;
    bool top_left_white;  // RAM holds black at the top left pixel, white elsewhere
    bool elsewhere_white;
  } cases[] = {
      {"normal", 0x00, false, true},
      {"bypass as 0", 0x04, false, false},
      {"inverse", 0x08, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    open();
    fill_ram(0xFF);
    address({0x03, 15, 15, 0, 0, 15, 0});
    command(0x24, {0xBF});  // source 121 of gate 0: the view's top left pixel
    command(0x21, {c.option, 0x80});
    full_refresh();
    const epdsim::View view = epdsim::glass();
    EXPECT_EQ(view.is_white(0, 0), c.top_left_white);
    EXPECT_EQ(view.is_white(1, 0), c.elsewhere_white);
    EXPECT_EQ(view.is_white(249, 121), c.elsewhere_white);
    EXPECT_EQ(errors(), 0u);
  }
}

TEST_F(Updates, MoreThanFiveFastOrPartialInARowIsOneAdvisoryPerStreak) {
  fill_ram(0xFF);
  command(0x18, {0x80});
  auto refresh = [&](uint8_t option) {
    command(0x22, {option});
    command(0x20);
    ASSERT_TRUE(wait_ready());
  };
  for (int i = 0; i < 5; ++i) refresh(0xFF);
  EXPECT_EQ(epdsim::report_count(epdsim::ReportKind::advisory), 0u) << "five are fine";
  refresh(0xFF);
  refresh(0xFF);
  ASSERT_EQ(epdsim::reports().size(), 1u);
  EXPECT_EQ(epdsim::reports()[0].kind, epdsim::ReportKind::advisory);
  EXPECT_NE(epdsim::reports()[0].text.find("refreshes 1 to 7"), std::string::npos)
      << epdsim::reports()[0].text;
  refresh(0xF7);  // a full refresh ends the streak
  for (int i = 0; i < 5; ++i) refresh(0xFF);
  EXPECT_EQ(epdsim::report_count(epdsim::ReportKind::advisory), 1u);
  EXPECT_EQ(errors(), 0u);
}

}  // namespace

namespace {

// The border after a refresh under each 0x3C setting, from a black one (0x04, LUT0, in a full
// refresh first), and what the model says about a setting that does not match the refresh.
constexpr uint8_t kFull = 0xF7, kFast = 0xC7, kPartial = 0xFF;
constexpr int kNone = -1;

TEST_F(Updates, BorderFollowsItsWaveformAndAMismatchWithTheRefreshIsAnAdvisory) {
  using epdsim::Border;
  using epdsim::ReportKind;
  const struct {
    uint8_t border;
    uint8_t option;
    Border after;
    int report;  // a ReportKind, or kNone
  } cases[] = {
      {0x05, kFull, Border::white, kNone},
      {0x05, kFast, Border::white, kNone},
      {0x80, kPartial, Border::black, kNone},
      {0xC0, kFast, Border::black, kNone},  // the power-on HiZ the demo's fast refreshes keep
      {0xC0, kPartial, Border::black, kNone},
      {0x80, kFull, Border::black, static_cast<int>(ReportKind::advisory)},
      {0x80, kFast, Border::black, static_cast<int>(ReportKind::advisory)},
      {0x05, kPartial, Border::white, static_cast<int>(ReportKind::advisory)},
      {0x06, kFull, Border::black, static_cast<int>(ReportKind::not_modelled)},
      {0x50, kFull, Border::black, static_cast<int>(ReportKind::not_modelled)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("0x3C " + std::to_string(c.border) + ", option " + std::to_string(c.option));
    open();
    fill_ram(0xFF);
    command(0x18, {0x80});
    command(0x3C, {0x04});
    command(0x22, {kFull});
    command(0x20);
    ASSERT_TRUE(wait_ready());
    ASSERT_EQ(epdsim::refreshes().back().border, Border::black);
    if (c.option == kFast) run({kFastPrep[0], kFastPrep[1], kFastPrep[2]});
    const size_t before = epdsim::reports().size();
    command(0x3C, {c.border});
    command(0x22, {c.option});
    command(0x20);
    ASSERT_TRUE(wait_ready());
    EXPECT_EQ(epdsim::refreshes().back().border, c.after);
    const auto &reports = epdsim::reports();
    if (c.report == kNone) {
      EXPECT_EQ(reports.size(), before);
    } else {
      ASSERT_EQ(reports.size(), before + 1);
      EXPECT_EQ(static_cast<int>(reports.back().kind), c.report) << reports.back().text;
      EXPECT_EQ(reports.back().command, 0x3C);
    }
    EXPECT_EQ(errors(), 0u);
  }
}

}  // namespace
